// A user's work is not lost through the window: quitting asks about a new
// job's changes as about a loaded one's; Load Job reads a file whose job is
// in the tree (asking first where that job has changes); Save Job says so
// before it writes over a file the job was not loaded from, or one changed
// since; a half-loaded job is not saved over its file through a link; a
// file that cannot be written is named.
#include "WorkbenchRender/WindowFixture.h"

#include "LathwerkDialog.h"
#include "pqBody.h"
#include "pqBodyTreeView.h"
#include "pqClientMainWindow.h"
#include "pqCmodal.h"
#include "pqUserPrompt.h"
#include "ui_pqClientMainWindow.h"
#include "vtkModelControll.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <unistd.h>

namespace {

class JobKeeping : public WindowTest
{
protected:
    JobKeeping() : WindowTest({"work"}) {}
    // The example of two bars copied to work/bars.xmp.
    QString CopiedBars()
    {
        const QString job = Path("work/bars.xmp");
        QFile::copy(ORVANTIDE_SOURCE_DIR "/examples/two-bars/two_bars.xmp", job);
        QFile::setPermissions(job, QFile::ReadOwner | QFile::WriteOwner);
        return job;
    }
    // The field of the first body of the job at that row of the tree.
    QLineEdit* FirstBodyField(int row, const char* name) const
    {
        QStandardItem* item = Document()->GetRootItem()->child(row);
        for (int depth = 0; depth < 3 && item; ++depth)
            item = item->child(0);
        auto* body = static_cast<pqBody*>(item);
        return body && body->getBodyDlg() ? body->getBodyDlg()->findChild<QLineEdit*>(name) : nullptr;
    }
    // Models > Create Component, Models > Create Block, "3" typed into the
    // block's x length and Tab: the steps of a user building a new job.
    void AddABlockOfLength3()
    {
        ui->actionContact_Component->trigger();
        ui->actionBlock->trigger();
        pqBody* block = Document()->getCurrentBody();
        ASSERT_NE(block, nullptr);
        auto* length = block->getBodyDlg()->findChild<QLineEdit*>("XLength");
        ASSERT_NE(length, nullptr);
        length->setFocus();
        length->selectAll();
        QTest::keyClicks(length, "3");
        QTest::keyClick(length, Qt::Key_Tab);
        ASSERT_EQ(length->text(), "3");
    }
};

} // namespace

// The program starts with a new job: unchanged, File > Exit (Ctrl+Q) asks
// nothing; with a component and a block of x length 3, both Exit and
// closing the window ask first, and No keeps the window and the job.
TEST_F(JobKeeping, QuittingAsksAboutANewJobsChanges)
{
    EXPECT_EQ(ui->actionFileExit->shortcut(), QKeySequence("Ctrl+Q"));
    ui->actionFileExit->trigger();
    EXPECT_TRUE(Prompts("Unsaved changes").empty());

    AddABlockOfLength3();
    prompts.requests.clear();
    prompts.answerButton(QMessageBox::No);
    ui->actionFileExit->trigger();
    prompts.answerButton(QMessageBox::No);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    const auto asked = Prompts("Unsaved changes");
    ASSERT_EQ(asked.size(), 2u);
    for (const pqPromptRequest& r : asked) {
        EXPECT_EQ(r.text, "The job 'Job1' has changes that are not saved.");
        EXPECT_EQ(r.informative, "Quit Orvantide without saving them ?");
        EXPECT_EQ(r.defaultButton, QMessageBox::No);
    }
    EXPECT_EQ(JobNames(), QStringList{"Job1"});

    // Saved, the job quits without the question; Yes closes the window.
    prompts.requests.clear();
    prompts.answerPath(Path("work/made"));
    ui->actionSaveJobAs->trigger();
    ASSERT_EQ(Prompts("Save Model").size(), 1u);
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(Prompts("Unsaved changes").empty());
}

// A job loaded, its file then changed outside the window (as Edit Input
// Data does): Load Job reads the file again in the job's place; Save Job
// keeps the outside change. Where the tree's job has changes of its own,
// Load asks first: No keeps them and leaves the file unread, Yes reads it.
// Save Job over a file changed since the job was loaded says so.
TEST_F(JobKeeping, LoadJobReadsAFileWhoseJobIsInTheTree)
{
    const QString job = CopiedBars();
    LoadJob(job);
    ASSERT_EQ(JobNames(), (QStringList{"Job1", "bars"}));
    ASSERT_EQ(FirstBodyField(1, "x0Edit")->text(), "0.002");

    const QByteArray original = ReadAll(job);
    QByteArray edited = original;
    edited.replace("x0=\"0.002\"", "x0=\"0.003\"")
        .replace("<EndTime value=\"1.0e-5\"/>", "<EndTime value=\"2.0e-5\"/>");
    ASSERT_NE(edited, original);
    WriteText(job, edited);
    prompts.requests.clear();
    LoadJob(job);
    EXPECT_TRUE(Prompts("Load Job").empty());
    EXPECT_EQ(JobNames(), (QStringList{"Job1", "bars"}));
    EXPECT_EQ(FirstBodyField(1, "x0Edit")->text(), "0.003");
    prompts.answerButton(QMessageBox::Yes);
    ui->actionSaveJob->trigger();
    ASSERT_EQ(Prompts("Save Model").size(), 2u);
    EXPECT_EQ(Prompts("Save Model")[0].text, "File 'bars.xmp' exists !");
    EXPECT_TRUE(ReadAll(job).contains("x0=\"0.003\""));
    EXPECT_TRUE(ReadAll(job).contains("<EndTime value=\"2.0e-5\"/>"));

    // Changes in the tree and outside: No keeps the tree's, Yes reads the file's.
    FirstBodyField(1, "x0Edit")->setText("0.001");
    WriteText(job, ReadAll(job).replace("x0=\"0.003\"", "x0=\"0.004\""));
    prompts.requests.clear();
    prompts.answerButton(QMessageBox::No);
    LoadJob(job);
    const auto asked = Prompts("Load Job");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "The job 'bars' in the tree stands for 'bars.xmp' and has changes that are not saved.");
    EXPECT_EQ(asked[0].defaultButton, QMessageBox::No);
    EXPECT_EQ(FirstBodyField(1, "x0Edit")->text(), "0.001");
    EXPECT_EQ(Document()->getCurrentJob(), Document()->GetRootItem()->child(1));

    // Saving now would lose the outside change: the question says so.
    prompts.requests.clear();
    prompts.answerButton(QMessageBox::No);
    ui->actionSaveJob->trigger();
    ASSERT_EQ(Prompts("Save Model").size(), 1u);
    EXPECT_EQ(Prompts("Save Model")[0].text,
              "File 'bars.xmp' has changed since the job 'bars' was loaded or saved: saving replaces those changes !");
    EXPECT_TRUE(ReadAll(job).contains("x0=\"0.004\""));

    prompts.requests.clear();
    prompts.answerButton(QMessageBox::Yes);
    LoadJob(job);
    EXPECT_EQ(Prompts("Load Job").size(), 1u);
    EXPECT_EQ(JobNames(), (QStringList{"Job1", "bars"}));
    EXPECT_EQ(FirstBodyField(1, "x0Edit")->text(), "0.004");
    EXPECT_TRUE(Document()->jobsWithUnsavedEdits().isEmpty());
}

// File > New Job whose Folder and JobName name an existing job file, with a
// component and a block: Load Job on that file asks (the new job has
// changes); No keeps the new job, and Save Job then says the file holds a
// job not loaded into it, and No leaves the file. Yes to the load reads the
// file in the new job's place, and that job saves as a file the checker and
// the solver accept.
TEST_F(JobKeeping, ANewJobNamingAFileIsNotSavedOverItUnasked)
{
    const QString job = CopiedBars();
    const QByteArray original = ReadAll(job);
    ui->actionNew_Job->trigger();
    auto* header = Document()->getCurrentHeader();
    ASSERT_NE(header, nullptr);
    header->findChild<QLineEdit*>("lineEdit")->setText(Path("work"));
    header->findChild<QLineEdit*>("lineEdit_2")->setText("bars");
    ASSERT_EQ(header->GetOutPutPrestysDataFilePath(), job);
    AddABlockOfLength3();

    prompts.requests.clear();
    prompts.answerButton(QMessageBox::No);
    LoadJob(job);
    ASSERT_EQ(Prompts("Load Job").size(), 1u);
    EXPECT_EQ(Prompts("Load Job")[0].text,
              "The job 'bars' in the tree stands for 'bars.xmp' and has changes that are not saved.");
    EXPECT_EQ(JobNames(), (QStringList{"Job1", "bars"}));
    EXPECT_EQ(FirstBodyField(1, "XLength")->text(), "3");

    prompts.requests.clear();
    prompts.answerButton(QMessageBox::No);
    ui->actionSaveJob->trigger();
    ASSERT_EQ(Prompts("Save Model").size(), 1u);
    EXPECT_EQ(Prompts("Save Model")[0].text,
              "File 'bars.xmp' exists and was not loaded into the job 'bars': saving replaces the job it holds !");
    EXPECT_EQ(Prompts("Save Model")[0].defaultButton, QMessageBox::No);
    EXPECT_EQ(ReadAll(job), original);

    prompts.requests.clear();
    prompts.answerButton(QMessageBox::Yes);
    LoadJob(job);
    EXPECT_EQ(JobNames(), (QStringList{"Job1", "bars"}));
    EXPECT_EQ(FirstBodyField(1, "x0Edit")->text(), "0.002");
    EXPECT_EQ(ReadAll(job), original);
    prompts.requests.clear();
    prompts.answerPath(Path("work/bars_copy"));
    ui->actionSaveJobAs->trigger();
    ASSERT_EQ(Prompts("Save Model").size(), 1u);
    EXPECT_EQ(Prompts("Save Model")[0].text, "The job has been saved to file '" + Path("work/bars_copy.xmp") + "'.");
    ExpectCheckedAndRun(Path("work/bars_copy.xmp"));
}

// A job whose loading reported a problem (its point list is missing) is not
// saved over its file through a folder link, nor through a hard link; a
// third name is written.
TEST_F(JobKeeping, AHalfLoadedJobIsNotSavedOverItsFileThroughALink)
{
    QDir(dir.path()).mkpath("e");
    const QString file = Path("e/pjob.xmp");
    WriteText(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide>\n"
                    "  <Header><Name value=\"pjob\"/></Header>\n"
                    "  <Component name=\"c\">\n    <Body name=\"points\" type=\"Point\">\n"
                    "      <Geometry file=\"missing_points.txt\"/>\n    </Body>\n  </Component>\n</Orvantide>\n");
    const QByteArray before = ReadAll(file);
    ASSERT_TRUE(QFile::link(Path("e"), Path("elink")));
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(Path("work/hard.xmp")).constData()), 0);
    LoadJob(file);
    ASSERT_EQ(JobNames().last(), "pjob");

    for (const QString& target : {Path("elink/pjob.xmp"), Path("work/hard.xmp")}) {
        SCOPED_TRACE(target.toStdString());
        prompts.requests.clear();
        prompts.answerPath(target);
        prompts.answerButton(QMessageBox::Yes);
        ui->actionSaveJobAs->trigger();
        ASSERT_EQ(Prompts("Error !").size(), 1u);
        EXPECT_EQ(Prompts("Error !")[0].text,
                  "The job 'pjob' was not loaded whole from 'pjob.xmp', which '" + target +
                      "' names too (its loading reported a problem): saving it there would replace the file with "
                      "the part that was loaded. Save it under another name with Save Job As !");
        EXPECT_TRUE(Prompts("Save Model").empty());
        EXPECT_EQ(ReadAll(file), before);
    }
    prompts.requests.clear();
    prompts.answerPath(Path("work/other"));
    ui->actionSaveJobAs->trigger();
    EXPECT_EQ(Prompts("Save Model").size(), 1u);
    EXPECT_TRUE(QFile::exists(Path("work/other.xmp")));
    EXPECT_EQ(ReadAll(file), before);
}

// A job file that cannot be written (the process may write no file longer
// than a few bytes, as on a full disk): the box names the file and why, and
// the file is left as it was.
TEST_F(JobKeeping, AJobFileThatCannotBeWrittenIsNamed)
{
    const QString job = CopiedBars();
    LoadJob(job);
    const QByteArray before = ReadAll(job);
    FirstBodyField(1, "x0Edit")->setText("0.001");
    prompts.requests.clear();

    ASSERT_NO_FATAL_FAILURE(WithFilesOf64BytesAtMost([&] {
        prompts.answerButton(QMessageBox::Yes); // overwrite
        ui->actionSaveJob->trigger();
    }));

    const auto failed = Prompts("Unable to open file");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].kind, pqPromptRequest::Warning);
    EXPECT_TRUE(failed[0].text.startsWith("The job file '" + job + "' cannot be written: "))
        << failed[0].text.toStdString();
    EXPECT_TRUE(failed[0].text.size() > QString("The job file '" + job + "' cannot be written: ").size());
    EXPECT_EQ(ReadAll(job), before);
    EXPECT_EQ(Document()->jobsWithUnsavedEdits(), QStringList{"bars"});
}

