/*
 * Supplies the sphere's widgets to the shared body dialog, through the Binding filled in the
 * constructor and through the overrides. Each list names the widgets afresh for its own purpose,
 * be it geometry keys, preview numbers or model-state texts, so a change to the form's edits has
 * to be carried into each list that holds them.
 */
#include "LathwerkSphereDialog.h"

#include "ui_LathwerkSphereDialog.h"
#include "vtkSphereActor.h"

LathwerkSphereDialog::LathwerkSphereDialog()
    : LathwerkBodyDialog("Sphere", "Sphere"), ui(std::make_unique<Ui::SphereDialog>())
{
    // Creates the widgets; the pointers in ui are not usable before this call, so placeNewBody and
    // the Binding come after it.
    ui->setupUi(this);
    placeNewBody({ui->lineEdit_3, ui->lineEdit_4, ui->lineEdit_5});
    ui->dpEdit->setText(kNewBodySpacing);
    m_shape = vtkSphereActor::New();
    Binding b;
    b.loads = {"groupBox_2", {"lineEdit_13", "lineEdit_16", "lineEdit_18"},
               {"lineEdit_14", "lineEdit_17", "lineEdit_15"}, "lineEdit_19", "groupBox_9"};
    b.workPlane = ui->workPlaneBox_2;
    b.orthogonalityMessage = "The X-axis is not orthogonal to the Z-axis in the defined Workplane !";
    b.pictures = {{ui->label, ":/Resources/Icons/sphere.PNG"}};
    b.previewFields = {ui->lineEdit_3, ui->lineEdit_4, ui->lineEdit_5, ui->lineEdit_6, ui->angleEdit};
    bind(m_shape, b);
}

// Defined here because the header only forward-declares Ui::SphereDialog, and unique_ptr needs the
// complete type to delete it.
LathwerkSphereDialog::~LathwerkSphereDialog() = default;

QVector<LathwerkBodyDialog::GeometryField> LathwerkSphereDialog::geometryFields() const
{
    return {{"dp", ui->dpEdit},
            {"discretization", ui->discretizationBox},
            {"x0", ui->lineEdit_3},
            {"y0", ui->lineEdit_4},
            {"z0", ui->lineEdit_5},
            {"Outer_Radius", ui->lineEdit_6},
            {"Inner_Radius", ui->lineEdit_7},
            {"angle", ui->angleEdit, "360"},
            {"half", ui->halfBox}};
}

void LathwerkSphereDialog::updatePreviewGeometry()
{
    // The inner radius holds index 4, which is why the angle is read from index 5.
    const QVector<double> v =
        Values({ui->lineEdit_3, ui->lineEdit_4, ui->lineEdit_5, ui->lineEdit_6, ui->lineEdit_7, ui->angleEdit});
    m_shape->SetCenter(v.data());
    m_shape->SetRadius(v[3]);
    m_shape->setAngle(v[5]);
}

QList<QPair<QString, QString>> LathwerkSphereDialog::stateAttributes() const
{
    QList<QPair<QString, QString>> a = {{"CenterX", ui->lineEdit_3->text()},
                                         {"CenterY", ui->lineEdit_4->text()},
                                         {"CenterZ", ui->lineEdit_5->text()},
                                         {"Outer_Radius", ui->lineEdit_6->text()},
                                         {"Inner_Radius", ui->lineEdit_7->text()}};
    return a << loadAndDisplayState();
}
