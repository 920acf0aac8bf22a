// The main window as the workbench starts it: form, title, docks, actions,
// tool bars, settings at start-up and exit, the about dialog.
#include "Workbench/WorkbenchFixtures.h"

#include "ModelInfo.h"
#include "pqBodyTreeView.h"
#include "pqClientAboutDialog.h"
#include "pqClientMainWindow.h"
#include "pqOptionsDialog.h"
#include "pqUserPrompt.h"
#include "ui_pqClientAboutDialog.h"
#include "ui_pqClientMainWindow.h"
#include "ui_pqOptionsDialog.h"
#include "vtkModelControll.h"
#include "LathwerkDialog.h"
#include "pqBody.h"
#include "pqCmodal.h"
#include "CreateNewModel.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QComboBox>
#include <QLineEdit>
#include <QStandardItem>
#include <QDockWidget>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <memory>

namespace {
// What a user sees of an action list: "name" or "-" for a separator,
// "menu:" + object name for a sub-menu.
QStringList entries(const QList<QAction*>& actions)
{
    // A separator is tested for before a sub-menu, so it gives "-" whatever its object name.
    // Hidden actions are listed like shown ones, and since the result is compared whole, order,
    // count and stray separators at either end matter.
    QStringList names;
    for (QAction* a : actions)
        names << (a->isSeparator() ? QString("-") : a->menu() ? "menu:" + a->menu()->objectName() : a->objectName());
    return names;
}

// The caller owns the window, and its destruction at the end of a scope is the program's exit as
// far as the settings are concerned. A test that looks at what exit stores must let the pointer go
// first.
std::unique_ptr<pqClientMainWindow> OpenWindow()
{
    auto window = std::make_unique<pqClientMainWindow>();
    window->show();
    // Show and layout events are delivered here, so that the geometry and visibility the tests
    // read are those of a laid-out window.
    QApplication::processEvents();
    return window;
}
} // namespace

using MainWindow = EmptyStore;

TEST_F(MainWindow, StartsWithTheDefaultJobAndTheSpecifiedState)
{
    auto window = OpenWindow();
    Ui_pqClientMainWindow* ui = window->form();
    EXPECT_EQ(window->objectName(), "pqClientMainWindow");
    // windowTitle() gives the title as it was set, with Qt's "[*]" placeholder for the modified
    // mark still in it. The title on the screen has no such text, so a search by visible title
    // must leave it out.
    EXPECT_EQ(window->windowTitle(), "Job1.xmp[*] - Orvantide");
    EXPECT_FALSE(window->isWindowModified());
    // CurrentJobPath carries no extension: "/Job1" here, while the title says "Job1.xmp".
    EXPECT_TRUE(CurrentJobPath.endsWith("/Job1"));
    EXPECT_TRUE(ui->actionStart->isEnabled());
    EXPECT_FALSE(ui->actionStopCompution->isEnabled());
    EXPECT_FALSE(ui->actionSave_Restart_Files->isEnabled());
    EXPECT_TRUE(ui->animationViewDock->isHidden());
    // The cast adjusts nothing, so this compares bare addresses: it holds only while both pointers
    // refer to the same address.
    EXPECT_EQ(window->centralWidget(), reinterpret_cast<QWidget*>(window->modelController()->View));
    EXPECT_EQ(window->progress()->value(), 0);
    EXPECT_TRUE(window->progress()->isTextVisible());

    // The items are gathered into one list so that a single comparison covers their texts, their
    // number and their order.
    QStringList items;
    for (int i = 0; i < window->monitorBox()->count(); ++i)
        items << window->monitorBox()->itemText(i);
    EXPECT_EQ(items, QStringList({"TotalEnergy", "EngKinetic", "EngInternal", "TotalMomentumX", "TotalMomentumY",
                                  "TotalMomentumZ", "Energy", "Momentum"}));
    EXPECT_EQ(window->monitorBox()->currentIndex(), 0);

    // Job Browser above Job Properties, both floatable and not closable.
    QDockWidget* browser = ui->dockWidget;
    QDockWidget* properties = ui->dockWidget_2;
    EXPECT_EQ(browser->windowTitle(), "Job Browser");
    EXPECT_EQ(properties->windowTitle(), "Job Properties");
    EXPECT_EQ(window->dockWidgetArea(browser), Qt::LeftDockWidgetArea);
    EXPECT_EQ(window->dockWidgetArea(properties), Qt::LeftDockWidgetArea);
    // The strict comparison of bottom edge to top edge means the docks must not overlap or be
    // tabbed over each other; it needs the layout that OpenWindow has let happen.
    EXPECT_LT(browser->geometry().bottom(), properties->geometry().top());
    for (QDockWidget* dock : {browser, properties})
        EXPECT_EQ(dock->features(), QDockWidget::DockWidgetFloatable);
    EXPECT_EQ(browser->widget(), reinterpret_cast<QWidget*>(window->modelController()->TreeView));
}

// The expected menus, texts and tool bars are written out as tables, and loops compare the window
// with them. An action added, moved or renamed in the form needs its row changed here too.
TEST_F(MainWindow, MenusActionsAndToolBarsFollowOneTable)
{
    auto window = OpenWindow();
    struct Row
    {
        const char* menu;
        QStringList entries;
    };
    // The separators at the start or end of a menu are part of what is expected. The recent-file
    // actions are listed although they are invisible at this point, as checked further down.
    const Row menus[] = {
        {"menuFile",
         {"actionNew_Job", "actionOpen_Job", "actionLoad_Job", "actionSaveJob", "actionSaveJobAs", "-",
          "actionRecentFile1", "actionRecentFile2", "actionRecentFile3", "actionRecentFile4", "actionRecentFile5",
          "-", "actionFileSaveScreenshot", "-", "actionFileExit"}},
        {"menuEdit", {"-", "actionDelete", "actionDelete_All", "-", "actionEditSettings"}},
        {"menuView",
         {"menu:menuCamera", "actionBackgroundColor", "-", "actionShowOrientationAxes", "actionShowCenterAxes", "-"}},
        {"menuCamera",
         {"actionResetCamera", "actionPositiveX", "actionNegativeX", "actionPositiveY", "actionNegativeY",
          "actionPositiveZ", "actionNegativeZ"}},
        {"menuModels",
         {"actionMaterial", "-", "actionContact_Component", "-", "actionBlock", "actionCylinder", "actionOgive",
          "actionSphere", "actionUserDefined", "-"}},
        {"menu_Simulation",
         {"actionCheckInputData", "actionEditInputData", "actionStart", "actionStopCompution",
          "actionSave_Restart_Files", "actionRestartComp", "actionLogFile", "actionPostProcessing", "-",
          "actionMonitor", "actionCheckDataFormat"}},
        {"menuBenchrun", {"actionTest_All", "-", "actionTest_Level1", "actionTest_Level2", "actionTest_Level3"}},
        {"menuHelp", {"actionHelpAbout", "actionOrvantide", "actionTolva", "actionTheory", "actionExample", "-"}},
    };
    // Each action of the menu bar must open a menu, for its menu() is dereferenced without a test.
    // Object name and text are joined, as in "menuFile=&File", so that one list pins both,
    // mnemonics included.
    QStringList bar;
    for (QAction* a : window->menuBar()->actions())
        bar << a->menu()->objectName() + "=" + a->text();
    EXPECT_EQ(bar, QStringList({"menuFile=&File", "menuEdit=&Edit", "menuView=&View", "menuModels=Models",
                                "menu_Simulation=&Simulation", "menuBenchrun=Test", "menuHelp=&Help"}));
    for (const Row& row : menus) {
        SCOPED_TRACE(row.menu);
        // findChild searches the whole object tree below the window, which is how menuCamera is
        // found though it is a sub-menu of menuView.
        auto* menu = window->findChild<QMenu*>(row.menu);
        // A fatal check, because the next line dereferences the pointer; it ends the test, and the
        // rows after it are then not looked at.
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(entries(menu->actions()), row.entries);
    }

    // Texts, shortcuts and the tips the form sets.
    struct Text
    {
        const char* action;
        const char* text;
        const char* shortcut;
        const char* property; // a tip or the icon text, or nothing
        const char* value;
    };
    // A row has room for one property, so an action with two of them to check, such as
    // actionEditSettings with its tool tip and icon text, takes two rows. An empty shortcut in a
    // row means the action must have none.
    const Text texts[] = {
        {"actionSaveJobAs", "Save Job As ...", "", nullptr, nullptr},
        {"actionRecentFile1", "1 - recent file", "", nullptr, nullptr},
        {"actionFileExit", "E&xit", "Ctrl+Q", "statusTip", "Exit"},
        {"actionDelete", "&Delete", "", "statusTip", "Delete"},
        {"actionEditSettings", "Settings...", "", "toolTip", "Settings"},
        {"actionEditSettings", "Settings...", "", "iconText", "Settings"},
        {"actionResetCamera", "&Reset", "", "statusTip", "Reset Camera"},
        {"actionResetCamera", "&Reset", "", "iconText", "Reset Camera"},
        {"actionNegativeY", "-Y", "", "whatsThis", "Set view direction to -Y"},
        {"actionPositiveZ", "+Z", "", "toolTip", "Set view direction to +Z"},
        {"actionShowCenterAxes", "Show Center Axes", "", "statusTip", "Show/Hide center of rotation"},
        {"actionCheckInputData", "Check Input Data", "Ctrl+C", nullptr, nullptr},
        {"actionStart", "Start", "", "toolTip", "Start Compute"},
        {"actionStopCompution", "Stop", "", "toolTip", "Stop computation"},
        {"actionSave_Restart_Files", "Save Restart Files", "", "iconText", "Save Restart File"},
        {"actionMonitor", "Real time monitor", "", nullptr, nullptr},
        {"actionTest_All", "Test All Levels", "", nullptr, nullptr},
        {"actionHelpAbout", "About", "", "statusTip", "About"},
        {"actionOrvantide", "Orvantide User's Manual", "", nullptr, nullptr},
        {"actionToolsPythonShell", "Python &Shell", "", nullptr, nullptr},
        {"actionOutput_PreSysDataSet", "Create PreSysDataSet", "", nullptr, nullptr},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.action);
        auto* a = window->findChild<QAction*>(t.action);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text().toStdString(), t.text);
        EXPECT_EQ(a->shortcut().toString().toStdString(), t.shortcut);
        // The property is read by its name through Qt's property system. A name the action does
        // not have gives an invalid value, whose string is empty, and so fails against the text
        // expected.
        if (t.property) {
            EXPECT_EQ(a->property(t.property).toString().toStdString(), t.value) << t.property;
        }
    }
    EXPECT_TRUE(window->form()->actionShowOrientationAxes->isChecked());
    EXPECT_FALSE(window->form()->actionShowOrientationAxes->autoRepeat());
    // The first and the last of the five recent-file actions stand for them all here.
    for (QAction* recent : {window->form()->actionRecentFile1, window->form()->actionRecentFile5})
        EXPECT_FALSE(recent->isVisible());

    // Tool bars, in the order they stand in the top area.
    QStringList toolbars;
    // The order compared is the one in which findChildren meets the tool bars in the window's
    // object tree.
    for (QToolBar* t : window->findChildren<QToolBar*>())
        toolbars << t->objectName() + "=" + t->windowTitle();
    EXPECT_EQ(toolbars, QStringList({"cameraToolbar=Camera Controls", "axesToolbar=Center Axes Controls",
                                     "computeToolBar=toolBar"}));
    EXPECT_EQ(entries(window->form()->cameraToolbar->actions()),
              QStringList({"actionResetCamera", "actionPositiveX", "actionNegativeX", "actionPositiveY",
                           "actionNegativeY", "actionPositiveZ", "actionNegativeZ"}));
    EXPECT_EQ(entries(window->form()->axesToolbar->actions()),
              QStringList({"actionShowOrientationAxes", "actionShowCenterAxes", "actionResetCenter",
                           "actionPickCenter"}));
    // Of the 11 entries the first nine are compared by name; the two after the separator are
    // covered by the count alone.
    QStringList compute = entries(window->form()->computeToolBar->actions());
    ASSERT_EQ(compute.size(), 11);
    EXPECT_EQ(compute.mid(0, 9),
              QStringList({"actionCheckInputData", "actionEditInputData", "actionStart", "actionStopCompution",
                           "actionSave_Restart_Files", "actionRestartComp", "actionLogFile",
                           "actionPostProcessing", "-"}));
    // Both actions are in the axes tool bar's list above, since entries() does not look at
    // visibility; what keeps them from the user is that they are invisible and disabled.
    for (const char* hidden : {"actionResetCenter", "actionPickCenter"}) {
        auto* a = window->findChild<QAction*>(hidden);
        EXPECT_FALSE(a->isVisible());
        EXPECT_FALSE(a->isEnabled());
    }
    for (QToolBar* t : window->findChildren<QToolBar*>())
        EXPECT_EQ(t->iconSize(), QSize(24, 24));
}

TEST_F(MainWindow, DeleteAllDoesNothingAndNewJobHasNoFile)
{
    auto window = OpenWindow();
    pqUserPromptRecorder prompts;
    // The title is copied before the trigger. An unchanged title together with an empty list of
    // prompts shows that Delete All neither switched the job nor asked a question.
    const QString title = window->windowTitle();
    window->form()->actionDelete_All->trigger();
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_TRUE(prompts.requests.empty());

    window->form()->actionNew_Job->trigger();
    EXPECT_EQ(window->windowTitle(), "Job2.xmp[*] - Orvantide");
    // The title already says "Job2.xmp" although no file stands behind it: it is made from the
    // job's name, while currentFile() stays empty.
    EXPECT_EQ(window->currentFile(), "");
    EXPECT_TRUE(CurrentJobPath.endsWith("/Job2"));
}

// The title has one form, the current job's file name and the program's
// name, through start-up, New Job, a rename, Load Job, Open Job and the
// choice of a job in the tree; with no job left, the program's name alone.
TEST_F(MainWindow, TheTitleNamesTheJobsFileInOneForm)
{
    QTemporaryDir dir;
    // The second name has a dot inside it: a title cut at the first dot would read "run.xmp"
    // instead of "run.old.xmp".
    for (const char* name : {"alpha.xmp", "run.old.xmp"}) {
        QFile f(dir.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The header calls the job "x" in both files, so the titles expected further down can only
        // come from the file names.
        f.write("<?xml version=\"1.0\"?>\n<Orvantide><Header><Name value=\"x\"/></Header></Orvantide>\n");
    }
    auto window = OpenWindow();
    pqUserPromptRecorder prompts;
    Ui_pqClientMainWindow* ui = window->form();
    vtkModelControll* controller = window->modelController();
    // The root item is kept for the whole test, through loading, opening and deleting, so these
    // must go on using the same root.
    QStandardItem* root = controller->Cmodal->GetRootItem();
    // A lambda instead of a stored string, so that each check reads the title as it is at that
    // moment.
    auto title = [&] { return window->windowTitle(); };
    EXPECT_EQ(title(), "Job1.xmp[*] - Orvantide");
    ui->actionNew_Job->trigger();
    EXPECT_EQ(title(), "Job2.xmp[*] - Orvantide");
    // Renamed in its header: the title follows as the tree does.
    auto* name = controller->Cmodal->getCurrentHeader()->findChild<QLineEdit*>("lineEdit_2");
    ASSERT_NE(name, nullptr);
    name->setText("renamed");
    // Job1 is row 0 and the job made by New Job is row 1. Setting the text of the field is enough:
    // no Enter or change of focus is needed for the tree and the title to follow.
    EXPECT_EQ(root->child(1)->text(), "renamed");
    EXPECT_EQ(title(), "renamed.xmp[*] - Orvantide");
    window->LoadModelFile(dir.path() + "/alpha.xmp");
    EXPECT_EQ(title(), "alpha.xmp[*] - Orvantide");
    window->OpenJob({dir.path() + "/run.old.xmp"});
    EXPECT_EQ(title(), "run.old.xmp[*] - Orvantide");
    controller->Cmodal->setCurrentJobIndex(root->child(0));
    EXPECT_EQ(title(), "Job1.xmp[*] - Orvantide");
    // Jobs are taken from the last row to the first. With Job1, renamed, alpha and run.old in the
    // tree that is four passes; the loop ends only because each confirmed Delete removes a row.
    while (root->rowCount() > 0) {
        controller->TreeView->setCurrentJobIndex(root->child(root->rowCount() - 1));
        // The answer is queued before the trigger, because the question is asked and answered
        // while trigger() runs.
        prompts.answerButton(QMessageBox::Yes);
        ui->actionDelete->trigger();
        // After the last deletion there is no job file to name, so the pattern is asked for only
        // while rows remain; the bare program name is checked after the loop.
        if (root->rowCount() > 0)
            EXPECT_TRUE(title().endsWith(".xmp[*] - Orvantide")) << title().toStdString();
    }
    EXPECT_EQ(title(), "Orvantide");
}

TEST_F(MainWindow, StartUpReadsTheSwitchesAndWritesNothing)
{
    // The switch is stored before the window exists, since it is start-up that has to read it.
    Store().setValue("bMonitor", true);
    // The lambda is called on the spot, and its file is closed on return, before the window opens.
    // A file that cannot be opened gives an empty array.
    const QByteArray before = [] {
        QFile f(StoreFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    {
        // The window lives in this inner block so that it is destroyed, and its exit settings are
        // written, before the checks after the block.
        auto window = OpenWindow();
        EXPECT_TRUE(window->form()->actionMonitor->isChecked());
        // No value was stored for this switch, so unchecked is its default; the monitor switch
        // above shows a stored one being taken.
        EXPECT_FALSE(window->form()->actionCheckDataFormat->isChecked());
        QFile f(StoreFile());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The comparison is byte for byte, so a key added, dropped or moved at start-up would
        // show, not just a changed value.
        EXPECT_EQ(f.readAll(), before);

        // Toggling goes to the store at once.
        window->form()->actionCheckDataFormat->setChecked(true);
        // The switch is held twice, in the global CheckDataFirst and in the store, and both must
        // follow the action.
        EXPECT_TRUE(CheckDataFirst);
        EXPECT_TRUE(Store().value("checkDataFirst").toBool());
        window->form()->actionMonitor->setChecked(false);
        EXPECT_FALSE(Store().value("bMonitor").toBool());
    }
    // Exit stores the folder of the current job, never saved or not.
    EXPECT_EQ(Store().value("BackgroundColor/Red").toInt(), 82);
    const QString folder = Store().value("workingPath").toString();
    EXPECT_FALSE(folder.isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    // CurrentJobPath outlives the window. Its path() drops the last part, so for a job
    // "<folder>/Job1" the folder is what must have been stored.
    EXPECT_TRUE(QFileInfo(CurrentJobPath).path() == folder);
}

// The dialog can go away in two ways: its Close button hides it and keeps the object with its
// edits, while closing the window itself destroys it. The steps below tell the two apart by the
// pointer and by an edit that was not applied.
TEST_F(MainWindow, SettingsDialogFollowsCloseApplyAndWindowClose)
{
    auto window = OpenWindow();
    window->form()->actionEditSettings->trigger();
    pqOptionsDialog* dialog = window->shownSettingsDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // Without a parent, the dialog is not deleted by Qt's ownership along with the main window, so
    // its life has to be managed separately.
    EXPECT_EQ(dialog->parent(), nullptr);

    // Close hides: reopened, the unapplied edit is still there.
    dialog->form()->textEdit->setText("/usr/bin/nano");
    QTest::mouseClick(dialog->form()->CloseButton, Qt::LeftButton);
    window->form()->actionEditSettings->trigger();
    // The same pointer as before means the hidden dialog is shown again rather than a new one
    // built.
    EXPECT_EQ(window->shownSettingsDialog(), dialog);
    EXPECT_EQ(dialog->form()->textEdit->text(), "/usr/bin/nano");
    EXPECT_TRUE(dialog->form()->ApplyButton->isEnabled());

    // Closing the window discards it: the next one shows the stored values.
    dialog->close();
    QApplication::processEvents();
    // Deferred deletions are not carried out by the plain processEvents() above, so they are sent
    // explicitly. From here on the old pointer dangles; it is used again only after a new dialog
    // has been assigned to it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->shownSettingsDialog(), nullptr);
    window->form()->actionEditSettings->trigger();
    dialog = window->shownSettingsDialog();
    ASSERT_NE(dialog, nullptr);
    // The edit to "/usr/bin/nano" was never applied, so the store has no such value and the new
    // dialog shows an empty field.
    EXPECT_EQ(dialog->form()->textEdit->text(), "");
    EXPECT_FALSE(dialog->form()->ApplyButton->isEnabled());

    // Apply with "Online monitoring" checked checks the action, which stores it again.
    dialog->form()->monitorCheckBox->setChecked(true);
    QTest::mouseClick(dialog->form()->ApplyButton, Qt::LeftButton);
    EXPECT_TRUE(window->form()->actionMonitor->isChecked());
    EXPECT_TRUE(Store().value("bMonitor").toBool());
    // Toggling the action leaves an open dialog as it is, but is stored.
    window->shownSettingsDialog()->show();
    window->form()->actionMonitor->setChecked(false);
    // The open dialog and the store differ on purpose here: the check box still says on while the
    // stored switch is off.
    EXPECT_TRUE(window->shownSettingsDialog()->form()->monitorCheckBox->isChecked());
    EXPECT_FALSE(Store().value("bMonitor").toBool());
    window->shownSettingsDialog()->close();
}

TEST_F(MainWindow, EachAboutIsANewModalDialogOnItsFirstPage)
{
    auto window = OpenWindow();
    // The trigger has to return with the dialog still open. A dialog run in its own nested event
    // loop would hold the test at this line.
    window->form()->actionHelpAbout->trigger();
    QApplication::processEvents();
    auto dialogs = window->findChildren<pqClientAboutDialog*>();
    ASSERT_EQ(dialogs.size(), 1);
    pqClientAboutDialog* first = dialogs[0];
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->isModal());
    EXPECT_EQ(first->windowTitle(), "About Orvantide");
    EXPECT_EQ(first->objectName(), "pqClientAboutDialog");
    Ui_pqClientAboutDialog* ui = first->form();
    EXPECT_EQ(ui->tabWidget_2->currentIndex(), 0);
    EXPECT_EQ(ui->tabWidget_2->tabText(0), QString::fromUtf8("系统简介"));
    EXPECT_EQ(ui->tabWidget_2->tabText(1), QString::fromUtf8("研发团队"));
    EXPECT_EQ(ui->tabWidget_2->tabText(2), QString::fromUtf8("发行日志"));
    EXPECT_TRUE(ui->label_7->text().contains("Orvantide V1.0"));
    EXPECT_TRUE(ui->label_7->text().contains("15 December 2010"));
    EXPECT_TRUE(ui->label_9->text().contains("Velmora"));
    // The overload that returns by value gives a null pixmap when the label has no image, so this
    // shows that the picture was loaded.
    EXPECT_FALSE(ui->label_8->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_FALSE(ui->textEdit_2->isReadOnly());
    EXPECT_FALSE(ui->textEdit->isReadOnly());
    EXPECT_TRUE(ui->VisitLicense->isReadOnly());
    EXPECT_TRUE(ui->VisitLicense->toPlainText().contains("December 2010"));

    // The first dialog is left on its third page, so that finding the next one on page 0 shows it
    // does not take over the page.
    ui->tabWidget_2->setCurrentIndex(2);
    QTest::mouseClick(ui->OK, Qt::LeftButton);
    EXPECT_FALSE(first->isVisible());
    window->form()->actionHelpAbout->trigger();
    QApplication::processEvents();
    dialogs = window->findChildren<pqClientAboutDialog*>();
    // OK hides the first dialog but does not delete it, so it is still a child of the window and
    // is counted along with the second.
    ASSERT_EQ(dialogs.size(), 2);
    // The new dialog is picked as the one that is not the first, without relying on the order of
    // findChildren.
    pqClientAboutDialog* second = dialogs[0] == first ? dialogs[1] : dialogs[0];
    EXPECT_EQ(second->form()->tabWidget_2->currentIndex(), 0);
    EXPECT_TRUE(first->isHidden());
    second->form()->OK->click();
}

// Create Component and Create Block from the menus: each item made becomes
// the current one (selected, its dialog in the dock under its kind's title),
// so that a body can be made at once under the component just made.
TEST_F(MainWindow, CreatedItemsBecomeCurrentAndTheDockNamesThem)
{
    auto window = OpenWindow();
    pqUserPromptRecorder prompts;
    Ui_pqClientMainWindow* ui = window->form();
    vtkModelControll* controller = window->modelController();
    pqBodyTreeView* tree = controller->TreeView;
    auto* job = static_cast<pqBody*>(controller->Cmodal->GetRootItem()->child(0));
    pqBody* set = job->child(0);
    // Selecting the data set gives the first Create Component its place. Later steps select
    // nothing by hand: each relies on the item made before it being current.
    tree->setCurrentJobIndex(set);

    struct Step
    {
        QAction* action;
        const char* made;  // the text of the item made
        const char* title; // the dock's title after it
    };
    // The counter may have moved on in earlier tests of the same program, so the body names are
    // worked out from its present value. Block, sphere and cylinder share it: from 4, they become
    // Block5, Sphere6 and Cylinder7.
    const int base = pqCmodal::bodyCounter();
    // An empty text marks a step that makes a body, whose name comes from the list below. The
    // order matters: the block and the sphere follow component1, the cylinder follows component2,
    // and the row counts at the end rest on that.
    const Step steps[] = {
        {ui->actionContact_Component, "component1", "Component Properties"},
        {ui->actionBlock, "", "Body Properties"},
        {ui->actionSphere, "", "Body Properties"},
        {ui->actionContact_Component, "component2", "Component Properties"},
        {ui->actionCylinder, "", "Body Properties"},
        {ui->actionOutput_PreSysDataSet, "PreDataSet", "PreDataSet Properties"},
    };
    const QStringList bodies = {QString("Block%1").arg(base + 1), QString("Sphere%1").arg(base + 2),
                                QString("Cylinder%1").arg(base + 3)};
    int body = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.action->objectName().toStdString());
        s.action->trigger();
        QApplication::processEvents();
        pqBody* current = controller->Cmodal->getCurrentBody();
        ASSERT_NE(current, nullptr);
        // The index into the body names moves on only in the branch for an empty text, so
        // component steps do not use up a name.
        EXPECT_EQ(current->text(), *s.made ? QString(s.made) : bodies[body++]);
        // The model's current item and the tree's selection are held apart, so both must point to
        // the very same item.
        EXPECT_EQ(tree->GetCurrentSelectBody(), current);
        EXPECT_EQ(ui->dockWidget_2->windowTitle(), s.title);
        ASSERT_NE(current->getBodyDlg(), nullptr);
        // The dock holds the scroll area around the dialog, not the dialog itself.
        EXPECT_EQ(ui->dockWidget_2->widget(), current->getBodyDlg()->getScrollArea());
    }
    // The message after << is evaluated only when the check fails, that is when there is at least
    // one request, so index 0 is not read on an empty list.
    EXPECT_TRUE(prompts.requests.empty()) << prompts.requests[0].text.toStdString();
    ASSERT_EQ(set->rowCount(), 2);
    EXPECT_EQ(set->child(0)->rowCount(), 2);
    EXPECT_EQ(set->child(1)->rowCount(), 1);
    // The job started with one row, its data set; the PreDataSet made last is the second and goes
    // beside the set, not into it.
    EXPECT_EQ(job->rowCount(), 2);
}

// The settings dialog in the dock at the window's default size: a dialog
// wider than the dock scrolls sideways instead of being cut.
TEST_F(MainWindow, TheSettingsDialogFitsTheDock)
{
    auto window = OpenWindow();
    window->resize(1280, 800);
    vtkModelControll* controller = window->modelController();
    auto* job = static_cast<pqBody*>(controller->Cmodal->GetRootItem()->child(0));
    // Both the current job index and the selected body are set to the data set before the dock is
    // asked to show the dialog for it.
    controller->Cmodal->setCurrentJobIndex(job->child(0));
    controller->Cmodal->setCurrentSelectBody(job->child(0));
    controller->setDockModelDialog();
    QApplication::processEvents();
    auto* area = qobject_cast<QScrollArea*>(window->form()->dockWidget_2->widget());
    ASSERT_NE(area, nullptr);
    // With the bar always off, whatever is cut from a wide dialog could not be scrolled to by the
    // bar.
    EXPECT_NE(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    const int needed = area->widget()->minimumSizeHint().width();
    const int shown = area->viewport()->width();
    // The width left over must be within the bar's reach: if the dialog needs 620 and the viewport
    // shows 500, the bar's maximum must be at least 120. A dialog that fits must not be laid out
    // wider than the viewport.
    if (needed > shown)
        EXPECT_GE(area->horizontalScrollBar()->maximum(), needed - shown);
    else
        EXPECT_LE(area->widget()->width(), shown);
}

// Create Component with the job selected, as the workbench starts: the
// component goes into the job's data set; with a bare job (no data set) it
// says what is missing.
TEST_F(MainWindow, CreateComponentWithTheJobSelected)
{
    QTemporaryDir dir;
    auto window = OpenWindow();
    pqUserPromptRecorder prompts;
    Ui_pqClientMainWindow* ui = window->form();
    vtkModelControll* controller = window->modelController();
    auto* job = static_cast<pqBody*>(controller->Cmodal->GetRootItem()->child(0));
    // Nothing has been selected by the test, so this pins the state at start-up on which the rest
    // depends.
    ASSERT_EQ(controller->TreeView->GetCurrentSelectBody(), job);
    pqBody* set = job->child(0);
    ui->actionContact_Component->trigger();
    EXPECT_TRUE(prompts.requests.empty()) << prompts.requests[0].text.toStdString();
    ASSERT_EQ(set->rowCount(), 1);
    EXPECT_EQ(set->child(0)->text(), "component1");
    // The new component must be current, for the Create Block that follows puts its body into the
    // current component.
    EXPECT_EQ(controller->Cmodal->getCurrentBody(), set->child(0));
    // A body goes into it at once.
    ui->actionBlock->trigger();
    EXPECT_TRUE(prompts.requests.empty()) << prompts.requests[0].text.toStdString();
    EXPECT_EQ(set->child(0)->rowCount(), 1);
    // Selected again, the job takes a second component into the same set.
    controller->TreeView->setCurrentJobIndex(job);
    ui->actionContact_Component->trigger();
    EXPECT_EQ(set->rowCount(), 2);
    // The job still has one row: the second component went into the existing data set and no
    // second set was made.
    EXPECT_EQ(job->rowCount(), 1);

    // Open Job makes a job without a data set.
    window->OpenJob({dir.path() + "/bare.xmp"});
    // This job is row 1, after the default one. The test never writes bare.xmp, so the job is
    // opened from a path with no file behind it.
    auto* bare = static_cast<pqBody*>(controller->Cmodal->GetRootItem()->child(1));
    ASSERT_EQ(controller->TreeView->GetCurrentSelectBody(), bare);
    ui->actionContact_Component->trigger();
    EXPECT_EQ(bare->rowCount(), 0);
    // The list has not been cleared since the start and was empty before this trigger, so the one
    // request is the refusal itself.
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].text, "Please specify a data set first !");
}

// Deleting the only job empties the dock; Save then says there is no job.
// Save Job As with a name typed without ".xmp" writes "<name>.xmp".
TEST_F(MainWindow, TheLastJobDeletedAndSaveAsAddsTheExtension)
{
    QTemporaryDir dir;
    auto window = OpenWindow();
    Ui_pqClientMainWindow* ui = window->form();
    vtkModelControll* controller = window->modelController();
    pqUserPromptRecorder prompts;
    controller->TreeView->setCurrentJobIndex(controller->Cmodal->GetRootItem()->child(0));
    prompts.answerButton(QMessageBox::Yes);
    ui->actionDelete->trigger();
    EXPECT_EQ(controller->Cmodal->GetRootItem()->rowCount(), 0);
    // The emptied dock still holds a widget, a placeholder known by its object name, rather than
    // null; the following check dereferences it.
    ASSERT_NE(ui->dockWidget_2->widget(), nullptr);
    EXPECT_EQ(ui->dockWidget_2->widget()->objectName(), "noItemProperties");
    EXPECT_EQ(ui->dockWidget_2->windowTitle(), "Job Properties");
    // The question about the deletion is dropped from the list, so that the count below covers the
    // two save actions alone.
    prompts.requests.clear();
    ui->actionSaveJob->trigger();
    ui->actionSaveJobAs->trigger();
    // One request for each action: Save Job As must refuse at once, without first asking for a
    // path.
    ASSERT_EQ(prompts.requests.size(), 2u);
    for (const pqPromptRequest& r : prompts.requests)
        EXPECT_EQ(r.text, "There is no job to save: create or load a job first !");

    ui->actionNew_Job->trigger();
    EXPECT_NE(ui->dockWidget_2->widget()->objectName(), "noItemProperties");
    prompts.requests.clear();
    prompts.answerPath(dir.path() + "/named");
    ui->actionSaveJobAs->trigger();
    EXPECT_TRUE(QFile::exists(dir.path() + "/named.xmp"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/named"));
    // The path kept for the job has no extension, so it equals the name as typed although the file
    // written is "named.xmp".
    EXPECT_EQ(CurrentJobPath, dir.path() + "/named");
    // Typed again: the completed name exists, so the question comes (No the default).
    prompts.requests.clear();
    // The path chooser is recorded as a request too: it is requests[0], and the question about the
    // existing file is requests[1].
    prompts.answerPath(dir.path() + "/named");
    prompts.answerButton(QMessageBox::No);
    ui->actionSaveJobAs->trigger();
    // At least two, not exactly two: what may be asked after the answer No is left open, and the
    // check guards the index used below.
    ASSERT_GE(prompts.requests.size(), 2u);
    EXPECT_EQ(prompts.requests[1].text, "File 'named.xmp' exists !");
    EXPECT_EQ(prompts.requests[1].defaultButton, QMessageBox::No);
}
