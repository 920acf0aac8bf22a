#include "LathwerkBlockDialog.h"

#include "XML.h"
#include "pqBodyPropertyPass.h"
#include "pqCmodal.h"
#include "ui_LathwerkBlockDialog.h"
#include "vtkCubeActor.h"

namespace {
QString Flag(bool b) { return b ? "1" : "0"; }
} // namespace

LathwerkBlockDialog::LathwerkBlockDialog()
    : LathwerkBodyDialog("Block", "Block"), ui(std::make_unique<Ui::BlockDialog>())
{
    ui->setupUi(this);
    ui->DivX->setText(kNewBodySpacing);
    m_cube = vtkCubeActor::New();
    Binding b;
    b.loads = {"groupBox_10", {"VelX", "VelY", "VelZ"}, {"PreVelX", "PreVelY", "PreVelZ"}, "AdapSplit", "groupBox_9"};
    b.workPlane = ui->workPlaneBox_2;
    b.pictures = {{ui->label_19, ":/Resources/Icons/BlockSize.PNG"}, {ui->label_20, ":/Resources/Icons/BlockDiv.PNG"}};
    b.previewFields = {ui->x0Edit, ui->y0Edit, ui->z0Edit, ui->XLength, ui->YLength, ui->ZLength};
    bind(m_cube, b);

    m_binder = new pqBodyPropertyPass;
    for (QLineEdit* f : {ui->x0Edit, ui->y0Edit, ui->z0Edit})
        m_binder->add(f, kNewBodyPlace);
    for (QLineEdit* f : {ui->XLength, ui->YLength, ui->ZLength})
        m_binder->add(f, 1);
    m_binder->installFilter();
    m_binder->setUpdateEvent(&LathwerkBlockDialog::updateEvent);
    m_binder->setVoid(this);
    m_binder->valueToString();
}

LathwerkBlockDialog::~LathwerkBlockDialog() { delete m_binder; }

void LathwerkBlockDialog::createParameterTable() { m_loads->createParameterTable(); }

QVector<LathwerkBodyDialog::GeometryField> LathwerkBlockDialog::geometryFields() const
{
    return {{"dp", ui->DivX},       {"x0", ui->x0Edit},    {"y0", ui->y0Edit},   {"z0", ui->z0Edit},
            {"lx", ui->XLength},    {"ly", ui->YLength},   {"lz", ui->ZLength}};
}

void LathwerkBlockDialog::updatePreviewGeometry()
{
    const QVector<double> v = Values({ui->x0Edit, ui->y0Edit, ui->z0Edit, ui->XLength, ui->YLength, ui->ZLength});
    m_cube->SetCenter(v.data(), v[3], v[4], v[5]);
    m_cube->SetXLength(v[3]);
    m_cube->SetYLength(v[4]);
    m_cube->SetZLength(v[5]);
}

double LathwerkBlockDialog::GetMass() const
{
    const XML* set = m_modal ? m_modal->GetCurrentXml() : nullptr;
    const CMaterialPtr material = set ? set->GetMaterial(ui->comboBox->currentText()) : CMaterialPtr();
    if (!material)
        return 0.0;
    const QVector<double> v = Values({ui->DivX});
    return pqBodyPropertyPass::toValue(material->DensityValue) * v[0] * v[0] * v[0];
}

QList<QPair<QString, QString>> LathwerkBlockDialog::stateAttributes() const
{
    QList<QPair<QString, QString>> a = {
        {"XLength", ui->XLength->text()}, {"YLength", ui->YLength->text()}, {"ZLength", ui->ZLength->text()},
        {"CenterX", ui->x0Edit->text()}, {"CenterY", ui->y0Edit->text()}, {"CenterZ", ui->z0Edit->text()},
        {"workPlane", ui->workPlaneBox_2->currentText()}};
    a << m_loads->stateAttributes() << QPair<QString, QString>{"Visible", Flag(ui->checkBox_2->isChecked())};
    if (ui->prescribedAccelerationBox->isChecked())
        a << QPair<QString, QString>{"Representation", ui->comboBox_2->currentText()}
          << QPair<QString, QString>{"LineWidth", ui->spinBox->text()}
          << QPair<QString, QString>{"PointRadius", ui->spinBox_2->text()}
          << QPair<QString, QString>{"Material", ui->comboBox->currentText()}
          << QPair<QString, QString>{"dp", ui->DivX->text()};
    return a;
}
