// Body previews drawn in the real 3-D view (Xvfb): a block placed in a work
// plane, and a component's body list refreshed when the tree selects it.
#include "Model/ModelFixtures.h"

#include "LathwerkBodyDialog.h"
#include "vtkCactorView.h"
#include "vtkPlacedModelProp3D.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <vtkRenderer.h>

// Builds a small model through the facade, gives its component a block tied to a work plane, and
// checks the world bounds of the block's preview. The plane's table row is filled before the block
// is created, so that the block's dialog can be pointed at it. A mouse press on the tree then has
// to bring the component's list up to date with the tree.
TEST(BodyPreview, BlockInAWorkPlaneIsDrawnAtThePlanesOrigin)
{
    pqUserPromptRecorder prompts;
    RegisterStandIns();
    QMainWindow window;
    auto* facade = new vtkModelControll;
    window.setCentralWidget(facade->View);
    window.resize(800, 600);
    window.show();
    QApplication::processEvents();
    pqCmodal* modal = facade->Cmodal;
    modal->GetCurrentXml()->addMaterial(ElasticMaterial("m", "2700", "7e10", "0.33"));
    facade->createDefaultJob();
    pqBody* set = static_cast<pqBody*>(modal->GetRootItem()->child(0))->child(0);
    // One work plane: origin (1, 2, 3), its axes the global ones.
    auto* table = modal->getPreDataSet()->findChild<QTableWidget*>("parameterTable");
    table->setRowCount(1);
    // After the name and the origin come two direction triples, (0, 0, 1) and (1, 0, 0); the
    // global y axis is their cross product.
    const QStringList row = {"wp", "1", "2", "3", "0", "0", "1", "1", "0", "0"};
    for (int c = 0; c < row.size(); ++c)
        table->setItem(0, c, new QTableWidgetItem(row[c]));
    modal->getPreDataSet()->findChild<QGroupBox*>("groupBox_10")->setChecked(true);

    facade->TreeView->setCurrentJobIndex(set);
    facade->createComponent();
    pqBody* component = set->child(0);
    facade->TreeView->setCurrentJobIndex(component);
    modal->createBody("Block");
    auto* block = static_cast<LathwerkBodyDialog*>(component->child(0)->getBodyDlg());
    block->findChild<QComboBox*>("workPlaneBox_2")->setCurrentIndex(1);
    // The block's corner at the plane's origin.
    for (const char* origin : {"x0Edit", "y0Edit", "z0Edit"})
        block->findChild<QLineEdit*>(origin)->setText("0");
    block->findChild<QLineEdit*>("XLength")->setText("2");
    modal->updataView();
    QApplication::processEvents();

    double bounds[6];
    block->previewActor()->GetBounds(bounds);
    // Only the x length is set, so y and z rely on the dialog giving 1. The block spans 0..2,
    // 0..1, 0..1 in the plane, and the origin (1, 2, 3) moves that to 1..3, 2..3, 3..4.
    const double expected[6] = {1, 3, 2, 3, 3, 4};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(bounds[i], expected[i], 1e-6) << i;
    EXPECT_TRUE(prompts.requests.empty());

    // Pressing the component refreshes its body list.
    auto* list = component->getBodyDlg()->findChild<QListWidget*>("listWidget");
    // The block is already a child here, so the entry found later comes from the press and not
    // from createBody.
    EXPECT_EQ(list->count(), 0);
    // An item inside a collapsed branch has no visible rectangle, and the press would miss it.
    facade->TreeView->expandAll();
    QApplication::processEvents();
    QTest::mousePress(facade->TreeView->viewport(), Qt::LeftButton, {},
                      facade->TreeView->visualRect(component->index()).center());
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), component->child(0)->text());
}
