/*
 * Collects a new material in the dialog and adds it to the job's set. SetXML supplies the set and
 * the manager, and setInputData builds the fields from a definition; both are needed before Applay
 * can produce a record. Applay checks the input, settles a name clash, fills a fresh record from
 * the widgets and hands it to the set. StoreValue and ReStoreValue save and bring back the
 * contents of the fields without touching the set.
 */
#include "pqNewMaterialDialog.h"

#include "MaterialDefinition.h"
#include "NewBuildXML.h"
#include "XML.h"
#include "pqMaterialComboBox.h"
#include "pqMaterialLineEdit.h"
#include "pqMaterialReference.h"
#include "pqNewBuildApplay.h"
#include "ui_pqMaterialReference.h"
#include "ui_pqNewBuildApplay.h"

#include <QScrollArea>

pqNewMaterialDialog::pqNewMaterialDialog() : pqMaterialDataDialog(8, QSize(450, 600))
{
    m_window->setWindowTitle("Material Data Input");
    m_window->raise();
    connect(m_buttons->form()->pushButton, &QPushButton::pressed, this, &pqNewMaterialDialog::Applay);
    connect(m_buttons->form()->pushButton_2, &QPushButton::pressed, this, &pqNewMaterialDialog::Cancel);
}

void pqNewMaterialDialog::SetXML(XML* set, MaterialDefinition* manager)
{
    holdSet(set);
    m_manager = manager;
}

bool pqNewMaterialDialog::setInputData(void* definition)
{
    // The cast from void* checks nothing, so the caller must pass a NewBuildXML pointer or null.
    auto* reader = static_cast<NewBuildXML*>(definition);
    if (!reader)
        return false;
    // Compared by address: the same reader keeps the fields and whatever was typed, while another
    // one rebuilds them.
    if (reader == m_definition)
        return true;
    m_definition = reader;
    m_name->setName("Name");
    if (const TermList* density = reader->getCurrentParamete("Density", "Density"); density && !density->isEmpty()) {
        const tagSTRUCT& d = *density->first();
        m_density->setName(d.keyword);
        m_density->setValue(d.value);
        m_density->setUnit(d.unit);
        m_density->SetMLT({d.M, d.L, d.T});
        m_density->SetUTM(d.UTM);
    }
    buildChoosers(reader, true);
    if (const TermList* ref = reader->getCurrentParamete("Reference", "Material_Reference"); ref && !ref->isEmpty())
        m_reference->form()->textBrowser->setText(ref->first()->value);
    setSelfLayOut();
    setWidgetHeight();
    // False both here, after a build, and for a null reader above, so the result does not tell
    // success from failure.
    return false;
}

// Covers the same six parts as ReStoreValue; a field added to one of them has to be added to the
// other as well.
void pqNewMaterialDialog::StoreValue()
{
    m_name->StoreValue();
    m_density->StoreValue();
    for (pqMaterialComboBox* c : {m_strength, m_eos, m_failure})
        c->StoreValue();
    m_reference->StoreValue();
}

void pqNewMaterialDialog::ReStoreValue()
{
    m_name->ReStoreValue();
    m_density->ReStoreValue();
    for (pqMaterialComboBox* c : {m_strength, m_eos, m_failure})
        c->ReStoreValue();
    m_reference->ReStoreValue();
}

void pqNewMaterialDialog::SetImageFalse()
{
    m_name->SetImageFalse();
    m_density->SetImageFalse();
    for (pqMaterialComboBox* c : {m_strength, m_eos, m_failure})
        c->SetImageFalse();
}

void pqNewMaterialDialog::Applay()
{
    XML* set = heldSet();
    // Without a set, or when a check fails, nothing is created and the dialog stays open.
    if (!set || !checkParameters() || !checkName())
        return;
    // A material of a name the job has already replaces it only on Yes; No
    // keeps the job's and leaves the dialog open for another name.
    const QString name = enteredName();
    const QString job = m_manager ? m_manager->jobNameOf(set) : QString();
    if (set->GetMaterial(name) && !MaterialDefinition::replacesJobsMaterial(m_window->windowTitle(), job, name, "the new"))
        return;
    // A new record for each Apply, so later typing in the dialog cannot change a material already
    // in the set.
    auto m = CMaterialPtr::create();
    m->Name = m->ListName = name;
    m->DensityKeyword = m_density->Name();
    m->DensityValue = m_density->Value();
    m->DensityUnit = m_density->Unit();
    const QStringList mlt = m_density->GetMLT();
    m->DensityM = mlt.value(0);
    m->DensityL = mlt.value(1);
    m->DensityT = mlt.value(2);
    m->DensityUTM = m_density->GetUTM();
    // Read before the record is added, so in a set of three materials the new one is numbered "3",
    // counting from zero.
    m->Number = QString::number(set->count());
    m->EOSKeyword = m_eos->Value();
    m->StrengthKeyword = m_strength->Value();
    m->FailureKeyword = m_failure->Value();
    SetRows(m->EOSTerms, m_eos);
    SetRows(m->StrengthTerms, m_strength);
    SetRows(m->FailureTerms, m_failure);
    m->Reference = m_reference->form()->textBrowser->text();
    set->addMaterial(m);
    if (m_manager)
        m_manager->updateData();
    m_window->hide();
    emit finished();
}

void pqNewMaterialDialog::Cancel()
{
    m_window->hide();
    emit finished();
}
