/*
 * Ties the cylinder form to the shared body dialog. The constructor creates the point preview and
 * describes the form in a Binding, geometryFields pairs widgets with Geometry attributes, and
 * updatePreviewGeometry turns field texts into the shape's dimensions. The nine fields that shape
 * the preview appear in all three places, so a new one must be added to each; the spacings and the
 * discretization are stored but do not alter the preview.
 */
#include "LathwerkCylinderDialog.h"

#include "ui_LathwerkCylinderDialog.h"
#include "vtkCylinderPointActor.h"

LathwerkCylinderDialog::LathwerkCylinderDialog()
    : LathwerkBodyDialog("Cylinder", "Cylinder"), ui(std::make_unique<Ui::CylinderDialog>())
{
    ui->setupUi(this);
    // A new cylinder starts with its bottom centre at (5, 5, 5) and the same spacing at both ends.
    placeNewBody({ui->lineEdit_3, ui->lineEdit_4, ui->lineEdit_5});
    ui->dpBottomEdit->setText(kNewBodySpacing);
    ui->dpTopEdit->setText(kNewBodySpacing);
    // Must exist before bind, which takes it as the preview, and before updatePreviewGeometry,
    // which uses it unchecked.
    m_shape = vtkCylinderPointActor::New();
    Binding b;
    // These are widget names as text, so the compiler does not notice when the form renames one.
    b.loads = {"groupBox_2", {"lineEdit_13", "lineEdit_16", "lineEdit_18"},
               {"lineEdit_14", "lineEdit_17", "lineEdit_15"}, "lineEdit_25", "groupBox_11"};
    b.workPlane = ui->workPlaneBox;
    b.pictures = {{ui->label_20, ":/Resources/Icons/Cylinder.PNG"}};
    b.previewFields = {ui->lineEdit_3,  ui->lineEdit_4,  ui->lineEdit_5, ui->lineEdit_20, ui->lineEdit_21,
                       ui->lineEdit_22, ui->lineEdit_23, ui->lineEdit_7, ui->angleEdit};
    bind(m_shape, b);
}

LathwerkCylinderDialog::~LathwerkCylinderDialog() = default;

// An absent angle reads as 360, a full turn, so an element without that attribute gives an uncut
// tube; the other line edits become empty when theirs is absent.
QVector<LathwerkBodyDialog::GeometryField> LathwerkCylinderDialog::geometryFields() const
{
    return {{"x0", ui->lineEdit_3},
            {"y0", ui->lineEdit_4},
            {"z0", ui->lineEdit_5},
            {"Bottom_Inner_Radius", ui->lineEdit_20},
            {"Bottom_Outer_Radius", ui->lineEdit_21},
            {"Top_Inner_Radius", ui->lineEdit_22},
            {"Top_Outer_Radius", ui->lineEdit_23},
            {"height", ui->lineEdit_7},
            {"angle", ui->angleEdit, "360"},
            {"dp_bottom", ui->dpBottomEdit},
            {"dp_top", ui->dpTopEdit},
            {"discretization", ui->discretizationBox}};
}

void LathwerkCylinderDialog::updatePreviewGeometry()
{
    // The setters below rely on this order: 0 to 2 are the centre, 3 and 4 the bottom radii, 5 and
    // 6 the top radii, 7 the length and 8 the angle. A field that holds no number counts as 0.
    const QVector<double> v = Values({ui->lineEdit_3, ui->lineEdit_4, ui->lineEdit_5, ui->lineEdit_20,
                                      ui->lineEdit_21, ui->lineEdit_22, ui->lineEdit_23, ui->lineEdit_7,
                                      ui->angleEdit});
    m_shape->SetBottomCenter(v.data());
    m_shape->SetRadiusr1(v[3]);
    m_shape->SetRadiusR1(v[4]);
    m_shape->SetRadiusr2(v[5]);
    m_shape->SetRadiusR2(v[6]);
    m_shape->SetLength(v[7]);
    m_shape->SetAngle(v[8]);
}

QList<QPair<QString, QString>> LathwerkCylinderDialog::stateAttributes() const
{
    // The export uses its own names: bottom becomes Start, top becomes End and height becomes
    // Length. Values go out as typed.
    QList<QPair<QString, QString>> a = {{"CenterX", ui->lineEdit_3->text()},
                                         {"CenterY", ui->lineEdit_4->text()},
                                         {"CenterZ", ui->lineEdit_5->text()},
                                         {"StartInnerRadius", ui->lineEdit_20->text()},
                                         {"StartOuterRadius", ui->lineEdit_21->text()},
                                         {"EndInnerRadius", ui->lineEdit_22->text()},
                                         {"EndOuterRadius", ui->lineEdit_23->text()},
                                         {"Length", ui->lineEdit_7->text()}};
    return a << loadAndDisplayState();
}
