/*
 * Keeps a stack of material-pair rows and writes them out as the Friction section. Each row is
 * given the address of the slot that m_current owns and stores itself there whenever it toggles,
 * so deletion acts on the row toggled last. Material names come from the controller behind the
 * dialog's data modal, so setPreDataSetDialog has to run before rows can offer names or register
 * them on output. m_rows holds the rows in order of creation, which is also their order in the
 * output.
 */
#include "pqCoefficientGroup.h"

#include "LathwerkPreDataSetDialog.h"
#include "LathwerkXmlElement.h"
#include "pqCmodal.h"
#include "pqMatCoefficient.h"
#include "pqVLayOut.h"
#include "ui_Coefficient.h"
#include "ui_Detonation.h"
#include "vtkModelControll.h"

pqCoefficientGroup::pqCoefficientGroup(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::Detonation>()), m_current(std::make_unique<pqMatCoefficient*>(nullptr))
{
    m_ui->setupUi(this);
    m_ui->pushButton_2->hide();
    m_ui->pushButton_3->setGeometry(m_ui->pushButton_2->geometry());
    m_layout = new pqVLayOut(-1);
    m_ui->groupBox->hide();
    m_layout->setOffsetXY(0, m_ui->groupBox->geometry().top());
    setLayout(m_layout);
}

pqCoefficientGroup::~pqCoefficientGroup() = default; // the layout goes with the widget

QStringList pqCoefficientGroup::materialNames() const
{
    pqCmodal* modal = m_dialog ? m_dialog->getDataModal() : nullptr;
    Controller* controller = modal ? modal->getController() : nullptr;
    return controller ? controller->materialList() : QStringList();
}

void pqCoefficientGroup::on_pushButton_clicked()
{
    auto* row = new pqMatCoefficient(this);
    // The slot must be set before addItems: that call toggles the still collapsed row, which opens
    // it and makes it current.
    row->setSelf(m_current.get());
    m_layout->addWidget(row);
    m_rows.append(row);
    row->addItems(materialNames());
    row->show();
}

pqMatCoefficient* pqCoefficientGroup::newCoefficient(const QString& mat1, const QString& mat2, double value,
                                                     bool noMat1, bool noMat2)
{
    on_pushButton_clicked();
    pqMatCoefficient* row = m_rows.last();
    row->setCoefficient(mat1, mat2, value, noMat1, noMat2);
    return row;
}

void pqCoefficientGroup::on_pushButton_3_clicked()
{
    pqMatCoefficient* current = *m_current;
    const int i = m_rows.indexOf(current);
    if (!current || i < 0)
        return;
    m_rows.removeAt(i);
    m_layout->removeWidget(current);
    // The slot still holds the old address after this, so it is cleared at once; a second click
    // then finds null and stops at the check above.
    delete current;
    *m_current = nullptr;
    m_layout->update();
}

void pqCoefficientGroup::updateMaterialList()
{
    const QStringList names = materialNames();
    for (pqMatCoefficient* row : m_rows) {
        QComboBox* combos[2] = {row->form()->comboBox, row->form()->comboBox_2};
        QString kept[2];
        bool chosen[2], filled[2];
        for (int k = 0; k < 2; ++k) {
            filled[k] = combos[k]->count() > 0;
            chosen[k] = combos[k]->currentIndex() >= 0;
            kept[k] = combos[k]->currentText();
        }
        row->addItems(names);
        // addItems has already toggled the row once; this second toggle brings back its former
        // state.
        row->setExpanded(true);
        // A chooser that was empty before keeps the first name, which the refill selected. The
        // others get their choice back by text: when steel, air becomes just air, a row on air
        // moves from index 1 to 0 and a row on steel goes to -1.
        for (int k = 0; k < 2; ++k)
            if (filled[k])
                combos[k]->setCurrentIndex(chosen[k] ? names.indexOf(kept[k]) : -1);
    }
}

void pqCoefficientGroup::renameMaterial(const QString& from, const QString& to)
{
    for (pqMatCoefficient* row : m_rows)
        for (QComboBox* box : {row->form()->comboBox, row->form()->comboBox_2})
            LathwerkDialog::renameEntry(box, from, to);
}

void pqCoefficientGroup::OutPutMaterialCoefficient(LathwerkXmlElement* parent) const
{
    if (m_rows.isEmpty())
        return;
    auto friction = std::make_unique<LathwerkXmlElement>("Friction");
    pqWriteMatHelper* helper = m_dialog ? m_dialog->writeMatHelper() : nullptr;
    for (const pqMatCoefficient* row : m_rows)
        row->OutPutMaterialCoefficient(friction.get(), helper);
    parent->addNestedElement(std::move(friction));
}
