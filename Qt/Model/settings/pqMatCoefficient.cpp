/*
 * Implements one friction row whose height is pinned to what it shows. Changes of the expanded
 * state go through on_pushButton_clicked, which swaps the contents, fixes the height, stores the
 * row in the list's slot and invalidates the parent's layout. addItems ends with such a toggle, so
 * a caller that wants the old state back must toggle again. The choosers have to be filled before
 * setCoefficient, which can only select names they already hold.
 */
#include "pqMatCoefficient.h"

#include "LathwerkXmlElement.h"
#include "XML.h"
#include "pqNumberField.h"
#include "pqXMLUtil.h"
#include "pqUserPrompt.h"
#include "ui_Coefficient.h"

pqMatCoefficient::pqMatCoefficient(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::Coefficient>())
{
    m_ui->setupUi(this);
    pqNumberField::watch(m_ui->lineEdit, "Coefficient", "value");
    m_ui->groupBox->hide();
    m_expanded = false;
    connect(m_ui->pushButton, &QPushButton::toggled, this, &pqMatCoefficient::on_pushButton_clicked);
    fixHeight(m_ui->pushButton->geometry().bottom() + 3);
}

pqMatCoefficient::~pqMatCoefficient() = default;

void pqMatCoefficient::fixHeight(int height)
{
    setMinimumHeight(height);
    setMaximumHeight(height);
    // sizeHint returns the current size, so the resize is what lets a layout see the new height.
    resize(width(), height);
}

void pqMatCoefficient::on_pushButton_clicked(bool)
{
    m_expanded = !m_expanded;
    if (m_expanded) {
        m_ui->pushButton->setText("-");
        m_ui->groupBox->show();
        // The height follows from the lower edge of the group: with top 30 and height 100,
        // bottom() is 129 and the row becomes 132 high.
        fixHeight(m_ui->groupBox->geometry().bottom() + 3);
    } else {
        m_ui->pushButton->setText("+");
        m_ui->groupBox->hide();
        fixHeight(m_ui->pushButton->geometry().bottom() + 3);
    }
    if (m_current)
        *m_current = this;
    if (parentWidget() && parentWidget()->layout())
        parentWidget()->layout()->invalidate();
}

void pqMatCoefficient::setExpanded(bool) { on_pushButton_clicked(false); }

void pqMatCoefficient::addItems(const QStringList& names)
{
    // Clearing loses the current choice, so a caller that wants to keep it must save it first, as
    // updateMaterialList does.
    m_ui->comboBox->clear();
    m_ui->comboBox_2->clear();
    m_ui->comboBox_2->addItems(names);
    m_ui->comboBox->addItems(names);
    on_pushButton_clicked(false);
}

void pqMatCoefficient::setCoefficient(const QString& mat1, const QString& mat2, double value, bool noMat1,
                                      bool noMat2)
{
    // Six significant digits are kept: 0.1234567 is shown as 0.123457, and that text is what the
    // output later writes.
    m_ui->lineEdit->setText(QString::number(value, 'g', 6));
    const auto find = [this](QComboBox* combo, const QString& name, bool absent) {
        if (absent)
            return -1;
        const int i = combo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i < 0)
            pqUserPrompt::warning(this, "Orvantide", QString("Material %1 was not defined.").arg(name));
        return i;
    };
    // Both names are looked up before either is selected, so two unknown names give two warnings.
    // Case counts: Steel does not find steel.
    const int first = find(m_ui->comboBox, mat1, noMat1);
    const int second = find(m_ui->comboBox_2, mat2, noMat2);
    m_ui->comboBox->setCurrentIndex(first);
    m_ui->comboBox_2->setCurrentIndex(second);
}

void pqMatCoefficient::OutPutMaterialCoefficient(LathwerkXmlElement* friction, pqWriteMatHelper* helper) const
{
    // A chooser without a current item yields an empty name. Its attribute is still written, as
    // empty text, but the name is not passed to the helper.
    const QString mat1 = m_ui->comboBox->currentIndex() < 0 ? QString() : m_ui->comboBox->currentText();
    const QString mat2 = m_ui->comboBox_2->currentIndex() < 0 ? QString() : m_ui->comboBox_2->currentText();
    if (helper) {
        int number = 0;
        for (const QString& name : {mat1, mat2})
            if (!name.isEmpty())
                helper->inputMaterialName(name, &number);
    }
    LathwerkXmlElement* e = friction->addNestedElement("Coefficient");
    pqNumberField::write(e, "value", m_ui->lineEdit->text(), "Friction");
    e->setAttribute("mat1", mat1);
    e->setAttribute("mat2", mat2);
}
