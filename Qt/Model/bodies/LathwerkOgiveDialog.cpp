/*
 * Ties the ogive form to the shared body dialog. The constructor builds the widgets and the
 * preview actor and passes both to the base class through bind; the overrides then use the same
 * edits in three roles: under geometry keys, as numbers for the actor and as texts of the model
 * state. One edit can go by different names there: lineEdit_20 is End_Radius among the geometry
 * fields and OuterEndRadius in the state.
 */
#include "LathwerkOgiveDialog.h"

#include "ui_LathwerkOgiveDialog.h"
#include "vtkOgivePointActor.h"

LathwerkOgiveDialog::LathwerkOgiveDialog()
    : LathwerkBodyDialog("Ogive", "Ogive"), ui(std::make_unique<Ui::OgiveDialog>())
{
    ui->setupUi(this);
    placeNewBody({ui->lineEdit_3, ui->lineEdit_4, ui->lineEdit_5});
    ui->dpBottomEdit->setText(kNewBodySpacing);
    ui->dpTopEdit->setText(kNewBodySpacing);
    m_shape = vtkOgivePointActor::New();
    Binding b;
    // The names are matched by position: velocity group, initial terms, prescribed terms, split
    // field, harmonic group.
    b.loads = {"groupBox_2", {"lineEdit_13", "lineEdit_16", "lineEdit_18"},
               {"lineEdit_14", "lineEdit_17", "lineEdit_15"}, "lineEdit_25", "groupBox_11"};
    b.workPlane = ui->workPlaneBox;
    b.pictures = {{ui->label_20, ":/Resources/Icons/OgiveSize.PNG"}};
    b.previewFields = {ui->lineEdit_3, ui->lineEdit_4, ui->lineEdit_5, ui->lineEdit_20, ui->lineEdit_21, ui->angleEdit};
    b.followsComponentVisibility = false;
    bind(m_shape, b);
}

LathwerkOgiveDialog::~LathwerkOgiveDialog() = default;

QVector<LathwerkBodyDialog::GeometryField> LathwerkOgiveDialog::geometryFields() const
{
    return {{"x0", ui->lineEdit_3},
            {"y0", ui->lineEdit_4},
            {"z0", ui->lineEdit_5},
            {"dp_bottom", ui->dpBottomEdit},
            {"dp_top", ui->dpTopEdit},
            {"discretization", ui->discretizationBox},
            {"End_Radius", ui->lineEdit_20},
            {"Ogive_Radius", ui->lineEdit_21},
            {"angle", ui->angleEdit, "360"}};
}

void LathwerkOgiveDialog::updatePreviewGeometry()
{
    // The setters below index this list: 0 to 2 are the centre, 3 the end radius, 4 the ogive
    // radius and 5 the angle, so a reordered list needs new indices.
    const QVector<double> v =
        Values({ui->lineEdit_3, ui->lineEdit_4, ui->lineEdit_5, ui->lineEdit_20, ui->lineEdit_21, ui->angleEdit});
    m_shape->SetCenter(v.data());
    m_shape->SetRadiusr1(v[3]);
    m_shape->SetRadiusR1(v[4]);
    m_shape->SetrotateTheta(v[5]);
}

QList<QPair<QString, QString>> LathwerkOgiveDialog::stateAttributes() const
{
    QList<QPair<QString, QString>> a = {{"CenterX", ui->lineEdit_3->text()},
                                         {"CenterY", ui->lineEdit_4->text()},
                                         {"CenterZ", ui->lineEdit_5->text()},
                                         {"PrincipalDirection", ui->comboBox_2->currentText()},
                                         {"OuterEndRadius", ui->lineEdit_20->text()},
                                         {"OuterOuterRadius", ui->lineEdit_21->text()}};
    return a << loadAndDisplayState();
}
