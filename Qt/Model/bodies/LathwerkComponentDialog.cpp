/*
 * Backs the panel of a component row. The display slots push a visibility, point colour or point
 * size through m_body and then redraw, while the Fill button hands a material and its values down
 * in one call. The slots that push to the component convert m_body themselves, so without an item,
 * or with one that is no component, the push is skipped. The weight stays in its widgets until the
 * writer asks for it. A restore reads the name and weight, then pushes the Fill tab's current
 * values.
 */
#include "LathwerkComponentDialog.h"

#include "LathwerkXmlElement.h"
#include "pqBody.h"
#include "pqCmodal.h"
#include "pqUserPrompt.h"
#include "ui_LathwerkComponentDialog.h"
#include "vtkModelControll.h"

#include <QTextStream>

LathwerkComponentDialog::LathwerkComponentDialog() : LathwerkDialog(nullptr), ui(std::make_unique<Ui::ComponentDialog>())
{
    // The widget pointers are valid only after this call. Since the connections follow it, the
    // form's initial values trigger none of these slots.
    ui->setupUi(this);
    connect(ui->comboBox_2, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &LathwerkComponentDialog::VisibilityType);
    connect(ui->pushButton_2, &QPushButton::pressed, this, &LathwerkComponentDialog::SetBodySurfaceColor);
    connect(ui->pushButton_3, &QPushButton::pressed, this, &LathwerkComponentDialog::SetBodyEdgeColor);
    connect(ui->pushButton_6, &QPushButton::pressed, this, &LathwerkComponentDialog::SetBodyPointColor);
    connect(ui->spinBox_2, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &LathwerkComponentDialog::SetBodyPointSize);
    connect(ui->spinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &LathwerkComponentDialog::SetBodyLineWidth);
    connect(ui->pushButton, &QPushButton::pressed, this, &LathwerkDialog::SetZoomToData);
    connect(ui->checkBox_2, &QCheckBox::stateChanged, this, &LathwerkComponentDialog::VisibilityEnable);
    connect(ui->pushButton_8, &QPushButton::pressed, this, &LathwerkComponentDialog::SetBackground);
    // Connected to clicked, unlike the other buttons: Fill acts on release, so dragging off the
    // button cancels it.
    connect(ui->pushButton_4, &QPushButton::clicked, this, &LathwerkComponentDialog::applyFill);
}

// Defined here because unique_ptr needs the complete Ui::ComponentDialog to delete it, and the
// header only declares that type.
LathwerkComponentDialog::~LathwerkComponentDialog() = default;

namespace {
// Gives null for a null item as well as for one of another type, so callers need a single test.
pqComponent* Component(pqBody* item) { return dynamic_cast<pqComponent*>(item); }
} // namespace

QString LathwerkComponentDialog::OutPutComponentWeight() const
{
    return ui->checkBox->isChecked() ? ui->lineEdit_21->text() : QString();
}

void LathwerkComponentDialog::OutPutPrestysDataFile(QTextStream& out) { out << OutPutComponentWeight(); }

void LathwerkComponentDialog::UpDateBody()
{
    ui->listWidget->clear();
    // The list is already cleared, so a dialog without an item shows no stale rows.
    if (!m_body)
        return;
    QStringList names;
    for (int i = 0; i < m_body->rowCount(); ++i)
        names << m_body->child(i)->text();
    ui->listWidget->addItems(names);
}

void LathwerkComponentDialog::setMaterialList()
{
    const QString previous = ui->comboBox->currentText();
    const bool hadList = ui->comboBox->count() > 0;
    ui->comboBox->clear();
    ui->comboBox->addItems(m_modal && m_modal->getController() ? m_modal->getController()->materialList()
                                                               : QStringList());
    // findText gives -1 for a material that is gone, which leaves nothing chosen. With B chosen
    // from A and B, a refill holding only A shows a blank instead of silently switching to A.
    if (hadList)
        ui->comboBox->setCurrentIndex(ui->comboBox->findText(previous, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void LathwerkComponentDialog::renameMaterial(const QString& from, const QString& to)
{
    renameEntry(ui->comboBox, from, to);
}

void LathwerkComponentDialog::VisibilityEnable(int state)
{
    // The state is a Qt::CheckState, so checked arrives as 2, not 1.
    if (pqComponent* c = Component(m_body))
        c->VisibilityEnable(state, true);
    redraw();
}

void LathwerkComponentDialog::SetBodyPointColor()
{
    const QColor color = pqUserPrompt::color(this, QString(), Qt::green);
    // An invalid colour ends the slot before anything is pushed or redrawn.
    if (!color.isValid())
        return;
    // Channels run from 0 to 255 in QColor and from 0 to 1 here: 51 becomes 0.2.
    double rgb[3] = {color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0};
    if (pqComponent* c = Component(m_body))
        c->SetBodyPointColor(rgb, true);
    redraw();
}

void LathwerkComponentDialog::SetBackground()
{
    const QColor color = pqUserPrompt::color(this, QString(), Qt::green);
    if (!color.isValid())
        return;
    // The background belongs to m_modal rather than to the component, so this works without an
    // item.
    if (m_modal)
        m_modal->SetBackground(color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0);
    redraw();
}

void LathwerkComponentDialog::SetBodyPointSize(int size)
{
    if (pqComponent* c = Component(m_body))
        c->SetBodyPointSize(size, true);
    redraw();
}

void LathwerkComponentDialog::applyFill()
{
    // PassVandMaterial receives these by position, as unparsed text with the material first. The
    // widget numbers do not follow that order, so keep the sequence when editing the form.
    const QStringList values = {ui->comboBox->currentText(), ui->lineEdit_27->text(), ui->lineEdit_30->text(),
                                ui->lineEdit_32->text(),     ui->lineEdit_28->text(), ui->lineEdit_31->text(),
                                ui->lineEdit_29->text(),     ui->lineEdit_19->text()};
    const QVector<bool> flags = {ui->groupBox_2->isChecked(), ui->radioButton_5->isChecked(),
                                 ui->radioButton_6->isChecked(), ui->checkBox_3->isChecked()};
    if (pqComponent* c = Component(m_body))
        c->PassVandMaterial(values, flags);
}

void LathwerkComponentDialog::UnSerialModelState(LathwerkXmlElement* component)
{
    if (!component)
        return;
    const std::optional<QString> weight = component->attribute("normal_vector_weight");
    // Presence alone decides the check: an empty attribute still checks the box. When it is absent
    // the old text stays in the field, but OutPutComponentWeight returns an empty string.
    ui->checkBox->setChecked(weight.has_value());
    if (weight)
        ui->lineEdit_21->setText(*weight);
    SetItemName(component->attribute("name").value_or(QString()));
    applyFill();
}

void LathwerkComponentDialog::SerialModelState(LathwerkXmlElement* state)
{
    // The state must not be null. UnSerialModelState does not read these display attributes back,
    // so the two methods are no round trip.
    state->setName(pqXmlName(GetItemName()));
    state->setAttribute("Visible", ui->checkBox_2->isChecked() ? "1" : "0");
    state->setAttribute("Representation", ui->comboBox_2->currentText());
    state->setAttribute("LineWidth", ui->spinBox->text());
    state->setAttribute("PointRadius", ui->spinBox_2->text());
}
