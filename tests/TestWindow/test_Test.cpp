// The in-process test window: folders, search, properties, a real run of the
// database's cases through the solver library, stop, and the diff view.
#include "../testdb/TestDbUtil.h"

#include "Multicompute.h"
#include "Test.h"
#include "TestLayout.h"
#include "WayfrontShared.h"
#include "pqUserPrompt.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QThread>

#include <memory>

using namespace testdbtest;

namespace {

// QSettings cannot be copied, so this relies on the returned temporary being built directly in the
// caller. Every call opens the same store, which main has moved to a temporary folder through
// XDG_CONFIG_HOME.
QSettings Store() { return QSettings(QStringLiteral("Velmora"), QStringLiteral("Orvantide")); }

// Copies a folder tree.
void CopyTree(const QString& from, const QString& to)
{
    // Only files are visited, so empty folders are not copied. The part of the path after the
    // source folder keeps its leading slash: from "/a", the file "/a/L/x.xmp" goes to the target
    // plus "/L/x.xmp".
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString target = to + f.mid(from.size());
        // QFile::copy neither creates folders nor overwrites a file, so the folder is made first
        // and an existing target fails the test. The assertion leaves only this function; the
        // caller goes on.
        QDir().mkpath(QFileInfo(target).path());
        ASSERT_TRUE(QFile::copy(f, target)) << target.toStdString();
    }
}

// Waits, handling events, until done() or the time is up.
template <class F>
bool WaitFor(F done, int ms = 120000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        // Signals queued by the worker thread reach the window only while this thread handles
        // events; sleeping alone would leave the marks unchanged.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // One more round delivers what was posted just before done() became true, such as slots queued
    // for the end of the thread.
    QApplication::processEvents();
    return true;
}

// None means that the cell has no icon at all; Other means an icon that matches none of the three
// known pictures.
enum class Mark { None, Wait, Same, Error, Other };

// QIcon has no comparison, so the cell's icon and each resource are drawn at 16 by 16 and compared
// pixel by pixel. The item must not be null.
Mark MarkOf(const QTableWidgetItem* item)
{
    const QIcon icon = item->icon();
    if (icon.isNull())
        return Mark::None;
    const QImage shown = icon.pixmap(16, 16).toImage();
    const struct
    {
        const char* path;
        Mark mark;
    } marks[] = {{":/pqWidgets/Icons/waitRed.png", Mark::Wait},
                 {":/pqWidgets/Icons/checkmark.png", Mark::Same},
                 {":/pqWidgets/Icons/errorRed.png", Mark::Error}};
    for (const auto& m : marks)
        if (QIcon(QLatin1String(m.path)).pixmap(16, 16).toImage() == shown)
            return m.mark;
    return Mark::Other;
}

// A test window over an installation of its own (ORVANTIDE_ROOT) holding a
// copy of the test database; the store starts empty.
class TestWindow : public ::testing::Test
{
protected:
    // The root variable is set before any window exists, so the windows of this test look for
    // their database in the scratch copy. The store and the diff tool outlive a test and are
    // therefore reset both here and in TearDown.
    void SetUp() override
    {
        Store().clear();
        DiffTool.clear();
        root = ScratchFolder();
        db = root + "/data/TestDatabase";
        out = root + "/out";
        CopyTree(QStringLiteral(TESTDB_BUILD), db);
        qputenv("ORVANTIDE_ROOT", root.toLocal8Bit());
    }
    void TearDown() override
    {
        // The window goes first, so nothing it might still store can survive the clearing.
        window.reset();
        Store().clear();
        DiffTool.clear();
    }

    // The folder is given relative to the data folder: "TestDatabase/Level-1" opens db +
    // "/Level-1". The output folder is typed in after construction and so replaces any stored or
    // default one.
    void open(const QString& folder)
    {
        window = std::make_unique<::Test>(folder);
        window->show();
        edit("outputEdit")->setText(out);
    }
    QLineEdit* edit(const char* name) { return window->findChild<QLineEdit*>(QLatin1String(name)); }
    QPushButton* button(const char* name) { return window->findChild<QPushButton*>(QLatin1String(name)); }
    QTableWidget* table(const char* name) { return window->findChild<QTableWidget*>(QLatin1String(name)); }
    QTableWidget* files() { return table("filesTable"); }

    // Returns the texts in row order; every row must have an item in that column.
    QStringList column(int c)
    {
        QStringList values;
        for (int r = 0; r < files()->rowCount(); ++r)
            values << files()->item(r, c)->text();
        return values;
    }
    // Gives -1 for a name that is not listed, so mark() may be called only for listed cases.
    // Column 4 holds the status icon.
    int row(const QString& name) { return column(0).indexOf(name); }
    Mark mark(const QString& name) { return MarkOf(files()->item(row(name), 4)); }

    void runAndWait()
    {
        button("computeButton")->click();
        // This thread() is the worker of the latest run: it is null until a run starts and can
        // still be asked after it has finished. Without the check, a refused run would end in a
        // null access below.
        ASSERT_TRUE(window->thread());
        ASSERT_TRUE(WaitFor([this] { return window->thread()->isFinished(); }));
    }

    QString root, db, out;
    std::unique_ptr<::Test> window;
};

} // namespace

TEST_F(TestWindow, OpensOnTheGivenLevelOrTheRootAndTakesStoredFolders)
{
    open(QStringLiteral("TestDatabase/Level-2"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Benchrun"));
    EXPECT_EQ(window->size(), QSize(896, 540));
    EXPECT_EQ(edit("inputEdit")->text(), db + "/Level-2");
    window.reset();

    // With the level's folder gone, the window falls back to the database root. It is built
    // directly here, since open() would overwrite the default output folder checked below.
    QDir(db + "/Level-2").removeRecursively();
    window = std::make_unique<::Test>(QStringLiteral("TestDatabase/Level-2"));
    EXPECT_EQ(edit("inputEdit")->text(), db);
    EXPECT_EQ(edit("outputEdit")->text(), QDir::tempPath());
    window.reset();

    // "&Close" stores both folders; a window opened on a level lists that
    // level (with the stored output folder), one opened on no folder starts
    // in the stored one.
    open(QStringLiteral("TestDatabase/Level-1"));
    button("pushButton")->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(Store().value("Test Directory").toString(), db + "/Level-1");
    EXPECT_EQ(Store().value("Output Directory").toString(), out);
    window = std::make_unique<::Test>(QStringLiteral("TestDatabase/Level-3"));
    EXPECT_EQ(edit("inputEdit")->text(), db + "/Level-3");
    EXPECT_EQ(edit("outputEdit")->text(), out);
    window = std::make_unique<::Test>(QString());
    EXPECT_EQ(edit("inputEdit")->text(), db + "/Level-1");
}

TEST_F(TestWindow, SearchListsTheCasesCheckedAndAPressShowsTheirProperties)
{
    open(QStringLiteral("TestDatabase"));
    button("findButton")->click();
    EXPECT_EQ(column(0), (QStringList{"block_impact", "free_flight", "jc_steel", "two_bars", "mixed_bodies",
                                      "restart_run"}));
    EXPECT_EQ(column(1), (QStringList{"1", "1", "2", "2", "3", "3"}));
    EXPECT_EQ(column(2)[3], QStringLiteral("Contact"));
    EXPECT_EQ(column(3)[0], db + "/Level-1/block_impact");
    for (int r = 0; r < files()->rowCount(); ++r)
        EXPECT_EQ(files()->item(r, 0)->checkState(), Qt::Checked);

    // The signal is emitted directly in place of a mouse press. Column 2 is used to show that the
    // properties follow the row, not just its name cell.
    emit files()->itemPressed(files()->item(row("two_bars"), 2));
    QTableWidget* info = table("infoTableWidget");
    EXPECT_EQ(info->item(0, 0)->text(), QStringLiteral("CreateTime:"));
    EXPECT_EQ(info->item(14, 0)->text(), QStringLiteral("Contact:"));
    EXPECT_EQ(info->item(3, 1)->text(), QStringLiteral("Two bars in contact"));
    EXPECT_EQ(info->item(14, 1)->text(), QStringLiteral("Grid contact (type 0)"));

    // A broken descriptor: the warning, and the listing stops there.
    WriteFile(db + "/Level-2/jc_steel/jc_steel.xml", "<sampledatabase>\n<level value=\"2\">\n");
    pqUserPromptRecorder prompts;
    button("findButton")->click();
    EXPECT_EQ(column(0), (QStringList{"block_impact", "free_flight"}));
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].title, QStringLiteral("QXmlStream Infomation"));
    EXPECT_TRUE(prompts.requests[0].text.startsWith("Parse error in file " + db + "/Level-2/jc_steel/jc_steel.xml at line "));
}

TEST_F(TestWindow, ARunInProcessWritesTheConsoleSolversListingsAndMarksAChangedReference)
{
    // The references were made by the console solver; one is changed here.
    QByteArray ref = ReadFile(db + "/Level-2/jc_steel/jc_steel.sta");
    // The character before the last "e" is the final mantissa digit of the last number: 1.2345e+01
    // becomes 1.2349e+01. A 9 turns into 8, so the text differs whatever the digit was.
    ref[ref.lastIndexOf("e") - 1] = ref[ref.lastIndexOf("e") - 1] == '9' ? '8' : '9';
    WriteFile(db + "/Level-2/jc_steel/jc_steel.sta", ref);

    open(QStringLiteral("TestDatabase"));
    button("findButton")->click();
    // A stale listing from an earlier run must not be compared.
    WriteFile(out + "/Level-1/free_flight/free_flight.sta", ReadFile(db + "/Level-1/free_flight/free_flight.sta"));
    // The outdated input shows that inputs are copied afresh: after the run this file must equal
    // the one in the database.
    WriteFile(out + "/Level-1/free_flight/free_flight.xmp", "stale");
    runAndWait();
    EXPECT_TRUE(button("computeButton")->isEnabled());
    for (const QString& name : column(0)) {
        SCOPED_TRACE(name.toStdString());
        // Only the case with the altered reference may differ; all others must match the console
        // solver's listings.
        EXPECT_EQ(mark(name), name == "jc_steel" ? Mark::Error : Mark::Same);
    }
    EXPECT_EQ(ReadFile(out + "/Level-1/free_flight/free_flight.xmp"),
              ReadFile(db + "/Level-1/free_flight/free_flight.xmp"));
    // The case's log holds what the console solver prints under Benchrun:
    // the banner, the grid set-up, the step lines and the closing times.
    const QByteArray log = ReadFile(out + "/Level-1/free_flight/free_flight.log");
    for (const char* line : {"VTKData support", "Disable contact method.", "step=", "Solution time B: "})
        EXPECT_TRUE(log.contains(line)) << line;
    // Nothing was written into the database.
    EXPECT_FALSE(QFileInfo::exists(db + "/Level-1/block_impact/block_impact.out"));
}

TEST_F(TestWindow, AFailingCaseIsMarkedAndTheNextOneRuns)
{
    // The elements are never closed, so the input cannot be parsed and the case fails before it
    // has anything to compare.
    WriteFile(db + "/Level-1/block_impact/block_impact.xmp", "<Orvantide><Header>");
    open(QStringLiteral("TestDatabase/Level-1"));
    button("findButton")->click();
    runAndWait();
    EXPECT_EQ(mark("block_impact"), Mark::Error);
    EXPECT_EQ(mark("free_flight"), Mark::Same);

    // Unchecked rows are not run; their earlier marks stay.
    QFile::remove(out + "/free_flight/free_flight.sta");
    files()->item(row("free_flight"), 0)->setCheckState(Qt::Unchecked);
    runAndWait();
    EXPECT_FALSE(QFileInfo::exists(out + "/free_flight/free_flight.sta"));
    EXPECT_EQ(mark("free_flight"), Mark::Same);
}

TEST_F(TestWindow, StopEndsTheRunningCaseAndRunsNoFurtherCase)
{
    // A case that would run for a long time (a body at rest, without
    // gravity, for a million steps), then a short one.
    QByteArray input = ReadFile(db + "/Level-1/free_flight/free_flight.xmp");
    // replace() does nothing when the text is not found, so these strings must match the case's
    // input exactly. Otherwise the case would keep its short run and be over before the stop.
    input.replace("<EndTime value=\"0.1\"/>", "<EndTime value=\"1000\"/>");
    input.replace("<Gravity ax=\"0\" ay=\"0\" az=\"-9.8\"/>", "");
    input.replace("vz=\"2\"", "vz=\"0\"");
    WriteFile(db + "/Level-1/free_flight/free_flight.xmp", input);
    QDir(db + "/Level-1/block_impact").removeRecursively();
    // The zz_ prefix sorts the short case after free_flight, so it is the one still waiting when
    // the stop comes. Its input and descriptor are renamed too, because a case's files carry the
    // name of its folder.
    CopyTree(QStringLiteral(TESTDB_BUILD) + "/Level-1/block_impact", db + "/Level-1/zz_block_impact");
    QFile::rename(db + "/Level-1/zz_block_impact/block_impact.xmp", db + "/Level-1/zz_block_impact/zz_block_impact.xmp");
    QFile::rename(db + "/Level-1/zz_block_impact/block_impact.xml", db + "/Level-1/zz_block_impact/zz_block_impact.xml");

    open(QStringLiteral("TestDatabase/Level-1"));
    button("findButton")->click();
    ASSERT_EQ(column(0), (QStringList{"free_flight", "zz_block_impact"}));
    button("computeButton")->click();
    EXPECT_FALSE(button("computeButton")->isEnabled()) << "no second run while one runs";
    ASSERT_TRUE(WaitFor([this] { return mark("free_flight") == Mark::Wait; }));
    // The condition is never true, so this is just a pause of one second with events handled; the
    // false result is expected and ignored.
    WaitFor([] { return false; }, 1000); // well inside its time loop
    button("stopButton")->click();
    ASSERT_TRUE(WaitFor([this] { return window->thread()->isFinished(); }, 120000));
    // A stopped case keeps its waiting mark, since it has no complete listing to compare. The next
    // case gets no mark and no listing, yet its input is in the output folder: inputs are copied
    // before the cases run.
    EXPECT_EQ(mark("free_flight"), Mark::Wait);
    EXPECT_EQ(mark("zz_block_impact"), Mark::None);
    EXPECT_FALSE(QFileInfo::exists(out + "/zz_block_impact/zz_block_impact.sta"));
    EXPECT_TRUE(QFileInfo::exists(out + "/zz_block_impact/zz_block_impact.xmp"));

    // A stop right after the start, while the first case is being set up.
    button("computeButton")->click();
    // No events are handled between the two clicks, so the stop arrives before the window has
    // received any queued signal from the new run. It must still count for that run.
    button("stopButton")->click();
    ASSERT_TRUE(WaitFor([this] { return window->thread()->isFinished(); }, 120000));
    EXPECT_FALSE(QFileInfo::exists(out + "/zz_block_impact/zz_block_impact.sta"));
    EXPECT_TRUE(button("computeButton")->isEnabled());
}

TEST_F(TestWindow, AnOutputFolderInsideTheTestFolderOrTheDatabaseIsRefused)
{
    open(QStringLiteral("TestDatabase/Level-1"));
    button("findButton")->click();
    // The three folders are the input folder itself, a new one below it, and the database root
    // above it. The last is not inside the opened level, but results written there would still
    // land in the database.
    for (const QString& output : {db + "/Level-1", db + "/Level-1/new", db}) {
        SCOPED_TRACE(output.toStdString());
        edit("outputEdit")->setText(output);
        pqUserPromptRecorder prompts;
        button("computeButton")->click();
        // No worker was created, so the refusal comes before the run starts.
        EXPECT_FALSE(window->thread());
        ASSERT_EQ(prompts.requests.size(), 1u);
        EXPECT_EQ(prompts.requests[0].kind, pqPromptRequest::ErrorMessage);
        EXPECT_EQ(prompts.requests[0].title, QStringLiteral("Error !"));
        EXPECT_TRUE(prompts.requests[0].text.startsWith("*** Error *** Output root (" + output + ") lies inside the test root ("))
            << prompts.requests[0].text.toStdString();
    }
    // Refusing must leave no trace: neither the new folder nor a case folder directly under the
    // database root may appear.
    EXPECT_FALSE(QFileInfo::exists(db + "/Level-1/new"));
    EXPECT_FALSE(QFileInfo::exists(db + "/block_impact"));
}

TEST_F(TestWindow, ADoubleClickOnStatusStartsTheDiffToolOnBothListings)
{
    const QString tool = root + "/fakediff";
    WriteFile(tool, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n");
    QFile::setPermissions(tool, QFile::permissions(tool) | QFile::ExeOwner);

    open(QStringLiteral("TestDatabase/Level-1"));
    button("findButton")->click();
    const int r = row("free_flight");

    // No diff tool: the error window says so and where to choose one.
    {
        pqUserPromptRecorder prompts;
        // Without a tool the message comes even for column 0, whereas with a tool set a
        // double-click there does nothing, as checked further down.
        emit files()->itemDoubleClicked(files()->item(r, 0));
        ASSERT_EQ(prompts.requests.size(), 1u);
        EXPECT_EQ(prompts.requests[0].text,
                  "No program is set for the diff tool. Choose the program in Edit > Settings.");
    }
    DiffTool = tool;
    {
        // Before any run the new listing is missing.
        pqUserPromptRecorder prompts;
        emit files()->itemDoubleClicked(files()->item(r, 4));
        ASSERT_EQ(prompts.requests.size(), 1u);
        EXPECT_EQ(prompts.requests[0].text.toStdString(),
                  ("State file <b>'free_flight.sta'</b> does not exist in directory '" + out + "/free_flight' !")
                      .toStdString());
    }
    files()->item(row("block_impact"), 0)->setCheckState(Qt::Unchecked);
    runAndWait();
    pqUserPromptRecorder prompts;
    emit files()->itemDoubleClicked(files()->item(r, 0));
    // Here the wait has to time out: 300 ms without the arguments file is taken as proof that no
    // tool was started.
    EXPECT_FALSE(WaitFor([&] { return QFileInfo::exists(tool + ".args"); }, 300)) << "Model Name starts nothing";
    emit files()->itemDoubleClicked(files()->item(r, 4));
    // The shell creates the file before printf has filled it, so the test waits for both lines and
    // not merely for the file. The reference comes first, the new listing second.
    ASSERT_TRUE(WaitFor([&] { return ReadFile(tool + ".args").count('\n') == 2; }, 120000));
    EXPECT_EQ(ReadFile(tool + ".args").toStdString(),
              (db + "/Level-1/free_flight/free_flight.sta\n" + out + "/free_flight/free_flight.sta\n").toStdString());
    EXPECT_TRUE(prompts.requests.empty());
}
