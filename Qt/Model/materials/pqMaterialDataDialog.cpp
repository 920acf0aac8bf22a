/*
 * Moves a material's parameters between a NewBuildXML definition, the rows on screen and term
 * lists. buildChoosers() gives each chooser the definition's models and setNewMaterial() fills
 * their rows; SetRows() goes the other way and turns the chosen model's rows into a TermList.
 * checkName() and checkParameters() put up a message and return false when the input is
 * incomplete. The dialog sits as a widget inside the scroll area m_window, so it is shown and
 * hidden through that window, and a modelToggled() from a chooser or the reference leads to
 * setWidgetHeight().
 */
#include "pqMaterialDataDialog.h"

#include "NewBuildXML.h"
#include "pqMaterialComboBox.h"
#include "pqMaterialLineEdit.h"
#include "pqMaterialList.h"
#include "pqMaterialReference.h"
#include "pqNewBuildApplay.h"
#include "pqUserPrompt.h"
#include "pqVLayOut.h"
#include "XML.h"

#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>

pqMaterialDataDialog::pqMaterialDataDialog(int nameOffset, const QSize& windowSize)
    : QDialog(nullptr), m_layout(new pqVLayOut(-1)), m_window(new QScrollArea)
{
    // An accepted close() deletes the dialog, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    m_layout->setExCount(7);
    m_layout->setValue(0, nameOffset);
    m_layout->setValue(1, 8);
    m_name = new pqMaterialLineEdit(this);
    m_density = new pqMaterialLineEdit(this);
    m_strength = new pqMaterialComboBox(this);
    m_eos = new pqMaterialComboBox(this);
    m_failure = new pqMaterialComboBox(this);
    m_reference = new pqMaterialReference(this);
    m_buttons = new pqNewBuildApplay(this);
    m_name->setName("Name");
    setSelfLayOut();

    // The parts must be laid out before this call, because a scroll area does not show a widget
    // whose layout is added later. The scroll area also becomes the dialog's owner, which the
    // destructor has to undo.
    m_window->setWidget(this);
    m_window->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_window->setFixedSize(windowSize);

    for (pqMaterialComboBox* c : {m_strength, m_eos, m_failure})
        connect(c, &pqMaterialComboBox::modelToggled, this, &pqMaterialDataDialog::setWidgetHeight);
    connect(m_reference, &pqMaterialReference::modelToggled, this, &pqMaterialDataDialog::setWidgetHeight);
    setWidgetHeight();
}

pqMaterialDataDialog::~pqMaterialDataDialog()
{
    // The window holds the dialog; take it back before the window goes.
    if (m_window->widget() == this)
        m_window->takeWidget();
    delete m_window;
}

// Leaving early for the same set avoids a second connection, and the old set is disconnected so
// that its end no longer hides this window. m_set is a QPointer and turns null when the set is
// destroyed, so a dead set is never passed to disconnect(). Null lets go of the set.
void pqMaterialDataDialog::holdSet(XML* set)
{
    if (m_set == set)
        return;
    if (m_set)
        disconnect(m_set, &QObject::destroyed, this, &pqMaterialDataDialog::closeWhenSetGone);
    m_set = set;
    if (set)
        connect(set, &QObject::destroyed, this, &pqMaterialDataDialog::closeWhenSetGone);
}

XML* pqMaterialDataDialog::heldSet() const { return m_set; }

// Runs while the set is being destroyed, so the set must not be used here. The dialog and its rows
// stay alive; only the window disappears.
void pqMaterialDataDialog::closeWhenSetGone()
{
    // What was typed belonged to a job that is no longer open.
    m_window->hide();
}

void pqMaterialDataDialog::ScrollAreaShow() { m_window->show(); }

void pqMaterialDataDialog::setSelfLayOut()
{
    // Deleting a layout item leaves its widget alive, so the same parts can be added again below
    // and the method may be called repeatedly.
    while (m_layout->count() > 0)
        delete m_layout->takeAt(0);
    for (QWidget* w : std::initializer_list<QWidget*>{m_name, m_density, m_strength, m_eos, m_failure, m_reference,
                                                      m_buttons})
        m_layout->addWidget(w);
    if (layout() != m_layout)
        setLayout(m_layout);
}

// Compares with the choosers' labels, not the definition's category names: "EOS" is found,
// "EquationOfState" gives null.
pqMaterialComboBox* pqMaterialDataDialog::GetTermCombox(const QString& category) const
{
    if (category == QLatin1String("Strength"))
        return m_strength;
    if (category == QLatin1String("EOS"))
        return m_eos;
    if (category == QLatin1String("Failure"))
        return m_failure;
    return nullptr;
}

// Fixes the height to the sum of the parts, so that the scroll area scrolls instead of squeezing
// them. If the six size hints add up to 600 and the button bar is 40 high, h is 600 + 39 + 41 =
// 680.
void pqMaterialDataDialog::setWidgetHeight()
{
    const int h = m_name->sizeHint().height() + m_density->sizeHint().height() + m_strength->sizeHint().height() +
                  m_eos->sizeHint().height() + m_failure->sizeHint().height() + m_reference->sizeHint().height() +
                  (m_buttons->height() - 1) + 41;
    setMinimumHeight(h);
    setMaximumHeight(h);
    resize(width(), h);
}

// QDialog's own handler is not called, since it would reject the dialog on Escape and press the
// default button on Return. An ignored event travels on to the parent widget, an accepted one ends
// here.
void pqMaterialDataDialog::keyPressEvent(QKeyEvent* event)
{
    // Neither Escape nor Return closes the dialog or presses a button.
    if (event->key() == Qt::Key_Escape)
        event->ignore();
    else
        event->accept();
}

std::vector<pqMaterialDataDialog::Category> pqMaterialDataDialog::categories() const
{
    return {{"StrengthModel", "Strength", m_strength},
            {"EquationOfState", "EOS", m_eos},
            {"FailureModel", "Failure", m_failure}};
}

void pqMaterialDataDialog::buildChoosers(NewBuildXML* definition, bool always)
{
    for (const Category& c : categories()) {
        QStringList models;
        const int n = definition->getCurrentSpinList(c.name, models);
        // The spare entry keeps the array non-empty for a category without models.
        std::vector<int> counts(static_cast<size_t>(n) + 1, 0);
        definition->getCurrentTermArray(c.name, counts.data());
        pqMaterialList* list = c.chooser->getMaterialList();
        // The rows are reused only if the model names agree in order and each model has the same
        // number of rows. With 3 and 5 rows held and 3 and 6 defined, the second model differs and
        // the chooser is rebuilt; otherwise setNewMaterial() would write past its fifth row.
        bool same = !always && list->getList() == models;
        for (int m = 0; same && m < n; ++m) {
            int held = 0;
            list->getMaterialLineEditPointer(m, &held);
            same = held == counts[static_cast<size_t>(m)];
        }
        if (!same)
            c.chooser->init(n, counts.data(), n, models);
        c.chooser->setName(c.label);
        // The row table is fetched only now, because a rebuilt list has a new one.
        setNewMaterial(definition, n, counts.data(), c.name, models, list->getMaterialLineEdits());
    }
}

// Fills the hidden models' rows as well, so choosing another model later needs no further reading.
// Rows and parameters are paired by position, and the loops stop at the shorter side; a model
// without parameters in the definition is passed over.
void pqMaterialDataDialog::setNewMaterial(NewBuildXML* definition, int n, const int* counts, const QString& category,
                                          const QStringList& models, pqMaterialLineEdit*** rows)
{
    for (int m = 0; m < n && m < models.size(); ++m) {
        const TermList* params = definition->getCurrentParamete(category, models[m]);
        for (int p = 0; params && p < counts[m] && p < params->size(); ++p) {
            const tagSTRUCT& d = *params->at(p);
            pqMaterialLineEdit* row = rows[m][p];
            row->setName(d.keyword);
            if (!d.displayname.isEmpty())
                row->setToolTip(d.displayname);
            row->setValue(d.value);
            row->setUnit(d.unit);
            row->SetMLT({d.M, d.L, d.T});
            row->SetUTM(d.UTM);
            row->SetMaxMin({d.max, d.min});
            row->SetDataType(d.datatype);
        }
    }
}

// Term 0 carries just the model keyword and term i + 1 carries row i, so a model with 4 rows gives
// 5 terms. Without current rows the model term stands alone.
void pqMaterialDataDialog::SetRows(TermList& terms, pqMaterialComboBox* chooser)
{
    terms.clear();
    auto term = tagSTRUCTPtr::create();
    term->keyword = chooser->Value();
    terms << term;
    pqMaterialLineEdit** rows = chooser->GetCurrentMaterialLineEdit();
    for (int i = 0; rows && i < chooser->GetCurrentNum(); ++i) {
        const pqMaterialLineEdit* r = rows[i];
        auto row = tagSTRUCTPtr::create();
        row->keyword = r->Name();
        row->value = r->Value();
        row->unit = r->Unit();
        const QStringList mlt = r->GetMLT();
        // value() gives an empty string for a missing entry, so a row whose exponents or bounds
        // were not set is still written.
        row->M = mlt.value(0);
        row->L = mlt.value(1);
        row->T = mlt.value(2);
        row->UTM = r->GetUTM();
        const QStringList bounds = r->GetMaxMin();
        row->max = bounds.value(0);
        row->min = bounds.value(1);
        row->datatype = r->GetDataType();
        terms << row;
    }
}

QString pqMaterialDataDialog::enteredName() const { return m_name->Value().trimmed(); }

// A name made of blanks counts as missing, because the trimmed text is tested.
bool pqMaterialDataDialog::checkName()
{
    if (!enteredName().isEmpty())
        return true;
    pqUserPrompt::errorMessage(nullptr, "Error !", "The material has no name !");
    return false;
}

// Tests the chosen models only, and stops at the first failure so that one message appears. Empty
// rows are looked for in all three choosers before any range is tested, because an empty text
// counts as 0 there and could be reported as out of range.
bool pqMaterialDataDialog::checkParameters()
{
    for (pqMaterialComboBox* c : {m_eos, m_strength, m_failure})
        if (c->CurrentMaterialLineEditIsEmpty()) {
            pqUserPrompt::errorMessage(nullptr, "Error !", "Some parameters have not been specified !");
            return false;
        }
    for (pqMaterialComboBox* c : {m_eos, m_strength, m_failure})
        if (!c->CurrentMaterialLineEditInRange()) {
            pqUserPrompt::errorMessage(nullptr, "Error !", "Some parameters are out of range !");
            return false;
        }
    return true;
}
