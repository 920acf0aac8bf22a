// The Test menu opens regression-test windows on the test database below the
// installation root; each window opened so far searches again.
#include "Workbench/WorkbenchFixtures.h"

#include "Test.h"
#include "pqClientMainWindow.h"
#include "ui_pqClientMainWindow.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <memory>

namespace {

// Walks the application's top-level widgets, hidden ones included, so a window that was closed but
// not yet deleted still counts. The list is a fresh copy on each call.
QList<Test*> TestWindows()
{
    QList<Test*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<Test*>(w))
            windows << t;
    return windows;
}

// Returns void because the ASSERT macros need it; a failed one leaves only this function, and the
// calling test goes on. Both files are closed, and so flushed, on return, before a menu action
// searches for them.
void WriteCase(const QString& folder, const QString& name, const char* level)
{
    QDir().mkpath(folder);
    QFile input(folder + "/" + name + ".xmp");
    ASSERT_TRUE(input.open(QIODevice::WriteOnly));
    input.write("<Orvantide/>\n");
    QFile descriptor(folder + "/" + name + ".xml");
    ASSERT_TRUE(descriptor.open(QIODevice::WriteOnly));
    descriptor.write(QByteArray("<sampledatabase><CreatedTime value=\"t\"/><version value=\"1\"/><level value=\"") +
                     level + "\"/></sampledatabase>\n");
}

} // namespace

using TestMenu = EmptyStore;

TEST_F(TestMenu, OpensAWindowOnTheLevelAndEveryWindowSearchesAgain)
{
    // ORVANTIDE_ROOT must be set by now: the tree under this path is written here and removed
    // whole at the end.
    const QString db = QString::fromLocal8Bit(qgetenv("ORVANTIDE_ROOT")) + "/data/TestDatabase";
    WriteCase(db + "/Level-1/a", "a", "1");
    WriteCase(db + "/Level-2/b", "b", "2");

    auto window = std::make_unique<pqClientMainWindow>();
    window->form()->actionTest_Level2->trigger();
    // The leading :: is needed because inside a TEST_F body plain Test names the GoogleTest base
    // class.
    QList<::Test*> tests = TestWindows();
    ASSERT_EQ(tests.size(), 1);
    ::Test* level2 = tests[0];
    EXPECT_TRUE(level2->isVisible());
    EXPECT_EQ(level2->findChild<QLineEdit*>("inputEdit")->text(), QDir(db + "/Level-2").absolutePath());
    auto* files = level2->findChild<QTableWidget*>("filesTable");
    ASSERT_EQ(files->rowCount(), 1);
    EXPECT_EQ(files->item(0, 0)->text(), "b");

    // A case added later shows in the first window when the next one opens.
    WriteCase(db + "/Level-2/c", "c", "2");
    window->form()->actionTest_All->trigger();
    EXPECT_EQ(TestWindows().size(), 2);
    // The table belongs to the first window: b alone gave 1 row, b and c give 2, and a stays out
    // as a Level-1 case.
    EXPECT_EQ(files->rowCount(), 2);
    // Windows left alive would add to the counts of the next test.
    qDeleteAll(TestWindows());
    QDir(db).removeRecursively();
}

// A window closed with its Close button on Level 1 stores that folder; Test
// Level 2 still lists the Level-2 cases.
TEST_F(TestMenu, TheMenusLevelWinsOverTheStoredFolder)
{
    const QString db = QString::fromLocal8Bit(qgetenv("ORVANTIDE_ROOT")) + "/data/TestDatabase";
    WriteCase(db + "/Level-1/a", "a", "1");
    WriteCase(db + "/Level-2/b", "b", "2");

    auto window = std::make_unique<pqClientMainWindow>();
    window->form()->actionTest_Level1->trigger();
    ASSERT_EQ(TestWindows().size(), 1);
    TestWindows()[0]->findChild<QPushButton*>("pushButton")->click();
    // Shows that Level-1 really is stored, so that the Level-2 window below has a competing folder
    // to override.
    EXPECT_EQ(Store().value("Test Directory").toString(), QDir(db + "/Level-1").absolutePath());
    qDeleteAll(TestWindows());

    window->form()->actionTest_Level2->trigger();
    ASSERT_EQ(TestWindows().size(), 1);
    ::Test* level2 = TestWindows()[0];
    EXPECT_EQ(level2->findChild<QLineEdit*>("inputEdit")->text(), QDir(db + "/Level-2").absolutePath());
    auto* files = level2->findChild<QTableWidget*>("filesTable");
    ASSERT_EQ(files->rowCount(), 1);
    // Level-1 holds only a, so b proves which folder was searched.
    EXPECT_EQ(files->item(0, 0)->text(), "b");
    qDeleteAll(TestWindows());
    QDir(db).removeRecursively();
}
