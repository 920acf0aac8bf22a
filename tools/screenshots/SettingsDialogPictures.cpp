// Pictures of the data set's settings dialog: each tab of a new dialog, and
// the Contact, Detonation, Solution and Output tabs filled in with expanded
// rows (the Solution tab with its End time cleared, as marked).
#include "Screenshots.h"

#include "LathwerkPreDataSetDialog.h"
#include "CMaterial.h"
#include "XML.h"
#include "pqCmodal.h"
#include "pqCoefficientGroup.h"
#include "pqDetonation.h"
#include "pqPointPlane.h"
#include "ui_PointPlane.h"
#include "ui_PreDataSetDialog.h"
#include "vtkModelControll.h"

#include <QScrollArea>
#include <memory>

namespace {
CMaterialPtr Material(const QString& name)
{
    auto m = CMaterialPtr::create();
    m->Name = m->ListName = name;
    return m;
}

bool DrawTab(const QString& path, int tab, bool filled)
{
    auto modal = std::make_unique<pqCmodal>();
    auto* dialog = new LathwerkPreDataSetDialog;
    dialog->setDataModal(modal.get());
    Ui::PreDataSetDialog& ui = *dialog->form();
    if (filled && tab == 2) {
        modal->GetCurrentXml()->addMaterial(Material("steel"));
        modal->GetCurrentXml()->addMaterial(Material("aluminium"));
        ui.groupBox_9->setChecked(true);
        ui.checkBox_9->setChecked(true);
        ui.distaceTypeBox->setCurrentIndex(1);
        ui.minDistanceEidt->setText("0.01");
        ui.groupBox_11->setChecked(true);
        ui.widget_2->newCoefficient("steel", "aluminium", 0.3);
        ui.widget_2->newCoefficient("steel", "steel", 0.1);
    } else if (filled && tab == 3) {
        pqPointPlane* point = ui.widget->CreatePointPlane();
        point->form()->lineEdit_2->setText("0.2");
        point->form()->lineEdit_5->setText("0.2");
        point->on_pushButton_clicked(false);
        pqPointPlane* plane = ui.widget->CreatePointPlane();
        plane->form()->comboBox->setCurrentIndex(1);
        plane->form()->comboBox_2->setCurrentIndex(2);
        plane->form()->lineEdit_13->setText("1e-6");
        plane->on_pushButton_clicked(false);
        ui.widget->CreatePointPlane();
    } else if (filled && tab == 4) {
        // The End time cleared (marked "is blank") and Gravity ticked.
        ui.lineEdit->clear();
        ui.groupBox_12->setChecked(true);
    } else if (filled && tab == 5) {
        ui.lineEdit_4->setText("1e-4");
        ui.checkBox_7->setChecked(true);
        ui.groupBox_16->setChecked(true);
        ui.checkBox_16->setChecked(true);
        ui.groupBox_17->setChecked(true);
        ui.listWidget_2->item(6)->setCheckState(Qt::Checked);
        ui.listWidget_2->item(17)->setCheckState(Qt::Checked);
        dialog->addRow_2();
        dialog->addRow_2();
        // The first point given, the second still blank (its cells marked).
        for (int c = 0; c < 3; ++c)
            ui.parameterTable_2->item(0, c)->setText("0.5");
        ui.checkBox_10->setChecked(true);
        ui.lineEdit_5->setText("1e-4");
        ui.listWidget->item(18)->setCheckState(Qt::Checked);
    }
    ui.tabWidget->setCurrentIndex(tab);
    // As the dock shows it: inside the dialog's scroll area.
    QScrollArea* area = dialog->getScrollArea();
    area->resize(qMax(500, dialog->minimumSizeHint().width() + 24), tab == 5 ? 1240 : tab == 4 ? 1040 : 760);
    const bool ok = SaveWidget(area, path);
    dialog->release();
    return ok;
}
} // namespace

void AddSettingsDialogPictures(PictureList& pictures)
{
    const char* tabs[6] = {"workplane", "grid", "contact", "detonation", "solution", "output"};
    for (int i = 0; i < 6; ++i)
        pictures.push_back({QString("settings-") + tabs[i], [i](const QString& p) { return DrawTab(p, i, false); }});
    for (int i : {2, 3, 4, 5})
        pictures.push_back(
            {QString("settings-") + tabs[i] + "-filled", [i](const QString& p) { return DrawTab(p, i, true); }});
}
