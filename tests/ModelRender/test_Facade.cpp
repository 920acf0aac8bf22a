// The controller facade with its real 3-D view and a dock (Xvfb).
#include "Model/ModelFixtures.h"

#include "vtkCactorView.h"

#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <vtkRenderer.h>

TEST(Facade, JobsDockAndPaths)
{
    pqUserPromptRecorder prompts;
    RegisterStandIns();
    QMainWindow window;
    QDockWidget dock("Properties", &window);
    window.addDockWidget(Qt::RightDockWidgetArea, &dock);
    auto* facade = new vtkModelControll;
    facade->setDockWidget(&dock);
    window.setCentralWidget(facade->View);
    window.resize(900, 600);
    window.show();
    QApplication::processEvents();

    EXPECT_EQ(facade->GetOutPutPrestysDataFilePath(), "");
    QSignalSpy changed(facade, &vtkModelControll::JobChanged);
    facade->createDefaultJob();
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0][0], changed[1][0]);
    const QString jobPath = facade->Cmodal->getCurrentHeader()->getFilePath();
    EXPECT_EQ(changed[0][0].toString(), jobPath);
    EXPECT_FALSE(jobPath.endsWith(".xmp"));

    // The dock shows the current item's dialog.
    EXPECT_EQ(dock.widget(), facade->Cmodal->getCurrentModelDialog()->getScrollArea());

    pqBody* set = static_cast<pqBody*>(facade->Cmodal->GetRootItem()->child(0))->child(0);
    facade->TreeView->setCurrentJobIndex(set);
    facade->createComponent();
    pqBody* component = set->child(0);
    facade->TreeView->setCurrentJobIndex(component);
    facade->createUserDefined();
    ASSERT_EQ(component->rowCount(), 1);
    EXPECT_TRUE(component->child(0)->text().startsWith("UserDefined"));

    // With a body current, the input-file path is still the job's.
    EXPECT_EQ(facade->Cmodal->getCurrentBody(), component->child(0));
    EXPECT_EQ(facade->GetOutPutPrestysDataFilePath(), jobPath + ".xmp");

    // Pressing a component names the dock after it.
    facade->TreeView->expandAll();
    QApplication::processEvents();
    QTest::mousePress(facade->TreeView->viewport(), Qt::LeftButton, {},
                      facade->TreeView->visualRect(component->index()).center());
    EXPECT_EQ(dock.windowTitle(), "Component Properties");
    EXPECT_EQ(dock.widget(), component->getBodyDlg()->getScrollArea());

    facade->SetBackground(0.2, 0.3, 0.4);
    double rgb[3];
    facade->View->getRenderer()->GetBackground(rgb);
    EXPECT_DOUBLE_EQ(rgb[1], 0.3);

    // The facade goes before its window, as the workbench's main window does it.
    delete facade;
    EXPECT_EQ(dock.widget(), nullptr);
}
