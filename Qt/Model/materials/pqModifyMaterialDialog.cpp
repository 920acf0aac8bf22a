/*
 * Edits one record of a job's material set in place. setModifyData asks notEditable first: a
 * record that the definition cannot show goes to setMaterialData and is locked, and any other gets
 * the definition's choosers with its stored values laid over them. What is typed stays in the
 * widgets until newApplay copies it into the record, so Cancle has nothing to undo and Reset reads
 * the record again. The three categories are matched by index throughout, and in each term list
 * the first entry is the model and the rest are its parameters.
 */
#include "pqModifyMaterialDialog.h"

#include "MaterialDefinition.h"
#include "NewBuildXML.h"
#include "XML.h"
#include "pqMaterialComboBox.h"
#include "pqMaterialLineEdit.h"
#include "pqMaterialList.h"
#include "pqMaterialReference.h"
#include "pqNewBuildApplay.h"
#include "pqSolverDefaults.h"
#include "ui_pqMaterialReference.h"
#include "ui_pqNewBuildApplay.h"

#include <QScrollArea>

namespace {
// Category 0 is strength, 1 is equation of state and any other number is failure. kCategories and
// the result of categories() are indexed with the same numbers, so a change of order has to be
// made in all three.
const TermList& TermsOf(const CMaterial& m, int category)
{
    return category == 0 ? m.StrengthTerms : category == 1 ? m.EOSTerms : m.FailureTerms;
}

// The model of a term list; an empty model term is written as no model.
QString ModelOf(const TermList& terms)
{
    // The list must not be empty, since first() needs an element; callers skip empty lists.
    const QString model = terms.first()->keyword;
    return model.isEmpty() ? QStringLiteral("None") : model;
}

// The definition's category and what a message calls it, in the order of TermsOf.
const struct
{
    const char* category;
    const char* text;
} kCategories[3] = {{"StrengthModel", "strength model"},
                    {"EquationOfState", "equation of state"},
                    {"FailureModel", "failure model"}};
} // namespace

// Checks each category in two steps, first the model and then its parameters, and reports only the
// first obstacle it meets.
QString pqModifyMaterialDialog::notEditable(const CMaterial& record, NewBuildXML* definition)
{
    // With no definition there is nothing to compare, so no objection is reported; setModifyData
    // has turned a null definition away before it asks.
    if (!definition)
        return QString();
    const QString material = "The material '" + record.ListName + "' ";
    for (int k = 0; k < 3; ++k) {
        const TermList& terms = TermsOf(record, k);
        // A category without terms has no model that could be lost, so it is no obstacle.
        if (terms.isEmpty())
            continue;
        const QString model = ModelOf(terms);
        QStringList models;
        definition->getCurrentSpinList(kCategories[k].category, models);
        if (!models.contains(model))
            return material + "has the " + kCategories[k].text + " '" + model +
                   "', which the material editor does not list: Apply would turn it into another model.";
        const TermList* rows = definition->getCurrentParamete(kCategories[k].category, model);
        // Starts at 1 because entry 0 is the model. If the definition returns no rows, the first
        // stored parameter is reported as having none, while a record with just the model term
        // still passes.
        for (int j = 1; j < terms.size(); ++j) {
            bool found = false;
            for (int r = 0; rows && r < rows->size() && !found; ++r)
                found = rows->at(r)->keyword == terms[j]->keyword;
            if (!found)
                return material + "holds the parameter '" + terms[j]->keyword + "' of its " + kCategories[k].text +
                       " '" + model + "', which the material editor has no row for: Apply would drop it.";
        }
    }
    return QString();
}

pqModifyMaterialDialog::pqModifyMaterialDialog(QWidget*) : pqMaterialDataDialog(0, QSize(450, 650))
{
    connect(m_buttons->form()->pushButton, &QPushButton::pressed, this, &pqModifyMaterialDialog::newApplay);
    connect(m_buttons->form()->pushButton_2, &QPushButton::pressed, this, &pqModifyMaterialDialog::Cancle);
    connect(m_buttons->form()->pushButton_3, &QPushButton::pressed, this, &pqModifyMaterialDialog::Reset);
}

// Walks the rows of the chooser, not the terms of the record, so that rows the record says nothing
// about can be given the solver's value. The terms must not be empty. If a keyword occurs twice in
// them, the first one is shown.
void pqModifyMaterialDialog::overlay(pqMaterialComboBox* chooser, int model, const TermList& terms,
                                     const char* category)
{
    int count = 0;
    pqMaterialLineEdit** rows = chooser->getMaterialList()->getMaterialLineEditPointer(model, &count);
    // The raw keyword, not ModelOf: an empty model term is looked up in the solver as empty, not
    // as "None".
    const QString type = terms.first()->keyword;
    for (int p = 0; rows && p < count; ++p) {
        const tagSTRUCT* stored = nullptr;
        for (int j = 1; j < terms.size() && !stored; ++j)
            if (rows[p]->Name() == terms[j]->keyword)
                stored = terms[j].data();
        if (stored) {
            rows[p]->setValue(stored->value);
            rows[p]->setUnit(stored->unit);
            continue;
        }
        // A parameter the record leaves out has the value the solver gives it;
        // one in the job's units (none is so far but 0) would need them.
        const QString solver = pqSolverDefault(category, type, rows[p]->Name());
        // value() gives an empty string past the end and toInt() gives 0 for it, so a row with no
        // unit data counts as unitless.
        const QStringList mlt = rows[p]->GetMLT();
        const bool unitless = rows[p]->GetUTM().toInt() == 0 && mlt.value(0).toInt() == 0 &&
                              mlt.value(1).toInt() == 0 && mlt.value(2).toInt() == 0;
        // Zero is the same in every unit system and can be shown without a conversion. With mlt 1,
        // -1, -2 a solver value of 0 is shown, but one of 5 leaves the row as it was.
        if (!solver.isEmpty() && (unitless || solver.toDouble() == 0.0))
            rows[p]->setValue(solver);
    }
}

// Used both for the first display and for Reset, so it works from m_record alone and expects the
// choosers to be built already.
void pqModifyMaterialDialog::showStoredModels()
{
    const std::vector<Category> cats = categories();
    for (size_t k = 0; k < cats.size(); ++k) {
        const TermList& terms = TermsOf(*m_record, static_cast<int>(k));
        if (terms.isEmpty())
            continue;
        // Searches with the same name that notEditable checks, "None" for an empty model term; -1
        // means that the chooser does not offer it, and its selection is left alone.
        const int model = cats[k].chooser->getMaterialList()->getList().indexOf(ModelOf(terms));
        if (model < 0)
            continue;
        cats[k].chooser->setCurrentMaterial(model);
        overlay(cats[k].chooser, model, terms, cats[k].name);
    }
}

void pqModifyMaterialDialog::showNameAndDensity(const CMaterialPtr& record)
{
    m_record = record;
    m_name->setName("Name");
    m_name->setValue(record->ListName);
    m_density->setName("Density");
    m_density->setValue(record->DensityValue);
    m_density->setUnit(record->DensityUnit);
}

void pqModifyMaterialDialog::setModifyData(const CMaterialPtr& record, NewBuildXML* definition)
{
    if (!record || !definition)
        return;
    // Asked before any chooser is built, because choosers built from the definition could not show
    // such a record unchanged.
    if (!notEditable(*record, definition).isEmpty()) {
        setMaterialData(record);
        // Has to follow setMaterialData, which clears the lock, and precede setViewOnly, which
        // reads it.
        m_locked = true;
        setViewOnly(true);
        return;
    }
    m_locked = false;
    m_definition = definition;
    // Sets m_record, which showStoredModels dereferences further down.
    showNameAndDensity(record);
    // Built once; built again when the definition's models or row counts changed.
    buildChoosers(definition, !m_built);
    showStoredModels();
    m_built = true;
    m_reference->form()->textBrowser->setText(record->Reference);
    m_window->setWindowTitle(record->ListName);
    setWidgetHeight();
}

// Builds each chooser from the record itself, with its own model as the single choice and exactly
// as many rows as it has parameters, so nothing stored is hidden or added.
void pqModifyMaterialDialog::setMaterialData(const CMaterialPtr& record)
{
    if (!record)
        return;
    m_definition = nullptr;
    m_locked = false;
    showNameAndDensity(record);
    const std::vector<Category> cats = categories();
    for (size_t k = 0; k < cats.size(); ++k) {
        const TermList& terms = TermsOf(*record, static_cast<int>(k));
        const QString model = terms.isEmpty() ? QString() : terms.first()->keyword;
        // The model term is not a row: four terms give 3 rows, and terms 1 to 3 go into rows 0 to
        // 2. An empty list gives a chooser with an empty model name and no rows.
        const int count = terms.isEmpty() ? 0 : terms.size() - 1;
        cats[k].chooser->init(1, &count, 1, {model});
        cats[k].chooser->setName(cats[k].label);
        int n = 0;
        pqMaterialLineEdit** rows = cats[k].chooser->getMaterialList()->getMaterialLineEditPointer(0, &n);
        for (int j = 1; j < terms.size(); ++j) {
            rows[j - 1]->setName(terms[j]->keyword);
            rows[j - 1]->setValue(terms[j]->value);
            rows[j - 1]->setUnit(terms[j]->unit);
        }
    }
    m_built = false; // the next definition builds the choosers again
    m_reference->form()->textBrowser->setText(record->Reference);
    m_window->setWindowTitle(record->ListName);
    setWidgetHeight();
}

void pqModifyMaterialDialog::setViewOnly(bool viewOnly)
{
    // A lock outweighs the argument, so setViewOnly(false) cannot make a locked record editable.
    viewOnly = viewOnly || m_locked;
    for (QWidget* w : std::initializer_list<QWidget*>{m_name, m_density, m_strength, m_eos, m_failure, m_reference,
                                                      m_buttons->form()->pushButton,
                                                      m_buttons->form()->pushButton_3})
        w->setEnabled(!viewOnly);
    // The cancel button stays usable in the read-only view, so that the dialog can still be closed
    // from its button bar.
    m_buttons->form()->pushButton_2->setEnabled(true);
}

void pqModifyMaterialDialog::newApplay()
{
    // All checks come before the first write, so a refused Apply leaves the record as it was and
    // the dialog open.
    if (!m_record || m_locked || !checkParameters() || !checkName())
        return;
    // A name another material of the job has replaces that one only on Yes;
    // No keeps both as they are and leaves the dialog open.
    const QString name = enteredName();
    XML* set = heldSet();
    const CMaterialPtr other = set ? set->GetMaterial(name) : CMaterialPtr();
    // Finding the edited record itself is the normal case of an unchanged name and needs no
    // question.
    if (other && other != m_record) {
        const QString job = m_manager ? m_manager->jobNameOf(set) : QString();
        if (!MaterialDefinition::replacesJobsMaterial(m_window->windowTitle(), job, name, "the renamed"))
            return;
        // Comes before the record takes the name, so that the set does not end up with two
        // materials called the same.
        set->deleteMaterial(name, m_record);
    }
    // Kept because the next line overwrites the name, and the manager is told both the old and the
    // new one.
    const QString previous = m_record->Name;
    m_record->ListName = m_record->Name = name;
    m_record->DensityValue = m_density->Value();
    m_record->EOSKeyword = m_eos->Value();
    m_record->StrengthKeyword = m_strength->Value();
    m_record->FailureKeyword = m_failure->Value();
    SetRows(m_record->StrengthTerms, m_strength);
    SetRows(m_record->EOSTerms, m_eos);
    SetRows(m_record->FailureTerms, m_failure);
    m_record->Reference = m_reference->form()->textBrowser->text();
    if (m_manager && previous != name)
        m_manager->materialRenamed(set, previous, name);
    if (m_manager)
        m_manager->updateData();
    m_window->setWindowTitle(m_record->ListName);
    m_window->hide();
    emit finished();
}

void pqModifyMaterialDialog::Cancle()
{
    m_window->hide();
    emit finished();
}

// Returns to the values last applied, not to those of the first display, since each Apply changes
// the record it reads.
void pqModifyMaterialDialog::Reset()
{
    if (!m_record || m_locked)
        return;
    m_name->setValue(m_record->ListName);
    m_density->setValue(m_record->DensityValue);
    m_density->setUnit(m_record->DensityUnit);
    showStoredModels();
}
