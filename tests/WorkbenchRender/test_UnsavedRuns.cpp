// Start and Check read the job's file: where the job has changes not saved,
// each asks first. Yes saves the job and then runs or checks it, No runs or
// checks the file as it is on disk and says so in the status bar, Cancel
// does nothing.
#include "Workbench/JobFixtures.h"
#include "WorkbenchRender/WindowFixture.h"

#include "Compute.h"
#include "LathwerkXmlElement.h"
#include "LathwerkDialog.h"
#include "pqBody.h"

#include <QLineEdit>
#include <QStatusBar>
#include <QTest>

namespace {

class UnsavedRuns : public WindowTest
{
protected:
    UnsavedRuns() : WindowTest({"work", "a"}) {}
    // The job file written anew and loaded through File > Load Job, then
    // its End time typed as 3e-6 (the file says 2e-6).
    void LoadedAndEdited()
    {
        window.reset();
        OpenWindow();
        ASSERT_TRUE(WriteJob(Job()));
        LoadJob(Job());
        ASSERT_EQ(JobNames(), (QStringList{"Job1", "job"}));
        ASSERT_NO_FATAL_FAILURE(TypeEndTime(1));
        ASSERT_EQ(Document()->jobsWithUnsavedEdits(), QStringList{"job"});
        prompts.requests.clear();
    }
    QString Job() const { return Path("work/job.xmp"); }
    // The file's end time is the one typed.
    bool FileHasTheEdit() const
    {
        const auto root = LathwerkXmlParser::parseFile(Job());
        const LathwerkXmlElement* solution = root ? root->findNestedElementByName("Solution") : nullptr;
        const LathwerkXmlElement* end = solution ? solution->findNestedElementByName("EndTime") : nullptr;
        return end && end->attribute("value").value_or(QString()).toDouble() == 3e-6;
    }
    QString Shown() const { return ui->statusbar->currentMessage(); }
    // The current job's Folder field set as the user types it.
    void SetFolder(const QString& folder)
    {
        auto* field = Document()->getCurrentHeader()->findChild<QLineEdit*>("lineEdit");
        ASSERT_NE(field, nullptr);
        field->setText(folder);
    }
    // The End time of the job-th job's data set typed as 3e-6, as the user
    // types it: selected, typed over, left with Tab.
    void TypeEndTime(int job)
    {
        auto* set = static_cast<pqBody*>(Document()->GetRootItem()->child(job)->child(0));
        auto* end = set->getBodyDlg()->findChild<QLineEdit*>("lineEdit");
        ASSERT_NE(end, nullptr);
        end->setFocus();
        end->selectAll();
        QTest::keyClicks(end, "3e-6");
        QTest::keyClick(end, Qt::Key_Tab);
    }
    // The End time of the first job's data set typed as 3e-6.
    void EditFirstJob()
    {
        ASSERT_NO_FATAL_FAILURE(TypeEndTime(0));
        ASSERT_EQ(Document()->jobsWithUnsavedEdits(), QStringList{"Job1"});
    }
    static QString Absolute(const QString& path) { return QFileInfo(path).absoluteFilePath(); }
};

struct Action
{
    const char* name;  // the action and the question's title
    const char* reads; // what it does with the file
};
const Action kActions[] = {{"Start", "runs"}, {"Check Input Data", "checks"}};

QAction* ActionNamed(Ui_pqClientMainWindow* ui, const QString& name)
{
    return name == "Start" ? ui->actionStart : ui->actionCheckInputData;
}

} // namespace

TEST_F(UnsavedRuns, StartAndCheckAskToSaveTheJobsChangesFirst)
{
    for (const Action& a : kActions) {
        const QString name = a.name, reads = a.reads;
        const bool start = name == "Start";
        SCOPED_TRACE(a.name);

        // Cancel: nothing runs, nothing is checked, the file stays.
        LoadedAndEdited();
        prompts.answerButton(QMessageBox::Cancel);
        ActionNamed(ui, name)->trigger();
        const auto asked = Prompts(name);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].kind, pqPromptRequest::Question);
        EXPECT_EQ(asked[0].text, "The job 'job' has changes that are not saved: " + name + " " + reads +
                                     " its file 'job.xmp' as it is on disk.");
        EXPECT_EQ(asked[0].informative, "Save the job first ? Yes saves it, then " + name + " " + reads + " it; No " +
                                            reads + " the file without the changes.");
        EXPECT_EQ(asked[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(asked[0].defaultButton, QMessageBox::Yes);
        EXPECT_EQ(prompts.requests.size(), 1u);
        EXPECT_EQ(window->job(), nullptr);
        EXPECT_FALSE(FileHasTheEdit());
        EXPECT_EQ(Shown(), QString());

        // No: the file as it is on disk, and the status bar says so.
        LoadedAndEdited();
        prompts.answerButton(QMessageBox::No);
        ActionNamed(ui, name)->trigger();
        EXPECT_EQ(Prompts(name).size(), 1u);
        EXPECT_FALSE(FileHasTheEdit());
        EXPECT_EQ(Shown(), name + " " + reads + " 'job.xmp' as it is on disk, without the job's unsaved changes.");
        if (start) {
            ASSERT_NE(window->job(), nullptr);
            EXPECT_EQ(QFileInfo(window->job()->file()).absoluteFilePath(), QFileInfo(Job()).absoluteFilePath());
        } else {
            EXPECT_EQ(Prompts("Congratulations !").size(), 1u);
        }
        EXPECT_EQ(Document()->jobsWithUnsavedEdits(), QStringList{"job"});

        // Yes: saved (the job's own file, unchanged since it was loaded: no
        // second question), then run or checked.
        LoadedAndEdited();
        prompts.answerButton(QMessageBox::Yes);
        ActionNamed(ui, name)->trigger();
        EXPECT_EQ(Prompts(name).size(), 1u);
        ASSERT_EQ(Prompts("Save Model").size(), 1u);
        EXPECT_EQ(Prompts("Save Model")[0].kind, pqPromptRequest::Information);
        EXPECT_TRUE(FileHasTheEdit());
        EXPECT_EQ(Shown(), QString());
        EXPECT_EQ(Document()->jobsWithUnsavedEdits(), QStringList());
        if (start)
            ASSERT_NE(window->job(), nullptr);
        else
            EXPECT_EQ(Prompts("Congratulations !").size(), 1u);

        // Saved, the job runs or is checked without the question.
        if (!start) {
            prompts.requests.clear();
            ActionNamed(ui, name)->trigger();
            EXPECT_TRUE(Prompts(name).empty());
            EXPECT_EQ(Prompts("Congratulations !").size(), 1u);
        }
    }
}

// The file changed outside the window since the job was loaded: Yes still
// asks before Save writes over it, and No to that runs nothing.
TEST_F(UnsavedRuns, YesStillAsksBeforeWritingOverAFileChangedSince)
{
    LoadedAndEdited();
    WriteText(Job(), ReadAll(Job()).replace("<EndTime value=\"2e-06\"/>", "<EndTime value=\"4e-06\"/>"));
    prompts.answerButton(QMessageBox::Yes);
    prompts.answerButton(QMessageBox::No);
    ui->actionStart->trigger();
    ASSERT_EQ(Prompts("Save Model").size(), 1u);
    EXPECT_EQ(Prompts("Save Model")[0].text,
              "File 'job.xmp' has changed since the job 'job' was loaded or saved: saving replaces those changes !");
    EXPECT_EQ(window->job(), nullptr);
    EXPECT_TRUE(ReadAll(Job()).contains("4e-06"));
}

// A job never saved has no file of its own: a file of its name left in its
// folder is neither run nor checked. Untouched or edited, Start and Check ask
// to save the job first, and Cancel reads nothing.
TEST_F(UnsavedRuns, AJobNeverSavedIsAskedToBeSavedAndNoFileOfItsNameIsRead)
{
    for (const Action& a : kActions)
        for (const bool fileOfItsName : {true, false})
            for (const bool edited : {false, true}) {
                const QString name = a.name, reads = a.reads;
                SCOPED_TRACE(name.toStdString() + (fileOfItsName ? ", a file of its name" : ", no file") +
                             (edited ? ", edited" : ", untouched"));
                window.reset();
                OpenWindow();
                QFile::remove(Path("work/Job1.xmp"));
                if (fileOfItsName) {
                    ASSERT_TRUE(WriteJob(Path("work/Job1.xmp")));
                }
                const QByteArray before = ReadAll(Path("work/Job1.xmp"));
                SetFolder(Path("work"));
                if (edited)
                    EditFirstJob();
                prompts.requests.clear();
                prompts.answers.clear();
                prompts.answerButton(QMessageBox::Cancel);
                ActionNamed(ui, name)->trigger();
                ASSERT_EQ(prompts.requests.size(), 1u) << prompts.requests.back().title.toStdString();
                const pqPromptRequest& asked = prompts.requests[0];
                EXPECT_EQ(asked.title, name);
                EXPECT_EQ(asked.text, "The job 'Job1' has never been saved: " + name + " " + reads +
                                          " the job's own file, and it has none yet.");
                EXPECT_EQ(asked.informative, "Save the job first ? Yes saves it, then " + name + " " + reads + " it.");
                EXPECT_EQ(asked.buttons, QMessageBox::Yes | QMessageBox::Cancel);
                EXPECT_EQ(window->job(), nullptr);
                EXPECT_EQ(ReadAll(Path("work/Job1.xmp")), before);
                EXPECT_FALSE(QFile::exists(Path("work/Job1.err")));
            }
}

// Yes saves the never-saved job first, over a file of its name only when
// the user says so again (No there reads nothing), and then reads the file
// just saved.
TEST_F(UnsavedRuns, YesSavesAJobNeverSavedAndReadsTheFileSaved)
{
    for (const Action& a : kActions) {
        const QString name = a.name;
        SCOPED_TRACE(a.name);
        window.reset();
        OpenWindow();
        ASSERT_TRUE(WriteJob(Path("work/Job1.xmp")));
        const QByteArray other = ReadAll(Path("work/Job1.xmp"));
        SetFolder(Path("work"));
        prompts.requests.clear();
        prompts.answers.clear();
        prompts.answerButton(QMessageBox::Yes);
        prompts.answerButton(QMessageBox::No);
        ActionNamed(ui, name)->trigger();
        ASSERT_EQ(Prompts("Save Model").size(), 1u);
        EXPECT_EQ(Prompts("Save Model")[0].text,
                  "File 'Job1.xmp' exists and was not loaded into the job 'Job1': saving replaces the job it holds !");
        EXPECT_EQ(prompts.requests.size(), 2u);
        EXPECT_EQ(window->job(), nullptr);
        EXPECT_EQ(ReadAll(Path("work/Job1.xmp")), other);

        ASSERT_TRUE(QFile::remove(Path("work/Job1.xmp")));
        prompts.requests.clear();
        prompts.answerButton(QMessageBox::Yes);
        ActionNamed(ui, name)->trigger();
        // The job has no body yet: it is saved incomplete, and says so.
        ASSERT_EQ(Prompts("Save Model").size(), 1u);
        EXPECT_TRUE(Prompts("Save Model")[0].text.startsWith("The job has been saved incomplete to file '" +
                                                             Absolute(Path("work/Job1.xmp")) + "'"));
        EXPECT_NE(ReadAll(Path("work/Job1.xmp")), "missing");
        EXPECT_EQ(Document()->jobsWithUnsavedEdits(), QStringList());
        if (name == "Start") {
            ASSERT_NE(window->job(), nullptr);
            EXPECT_EQ(Absolute(window->job()->file()), Absolute(Path("work/Job1.xmp")));
        } else {
            // The checker ran on the file saved: its report lies beside it.
            EXPECT_TRUE(QFile::exists(Path("work/Job1.err")));
        }
    }
}

// A new Folder is an edit. Start and Check ask first: No reads the job's own
// file in its old folder, never a file of its name in the new one; Yes saves
// the job into the new folder (over a file there only when the user says so
// again) and reads it there.
TEST_F(UnsavedRuns, ANewFolderIsAnEditAndOnlyTheJobsOwnFileIsRead)
{
    for (const Action& a : kActions)
        for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes})
            for (const bool fileOfItsName : {false, true}) {
                const QString name = a.name, reads = a.reads;
                const bool start = name == "Start";
                SCOPED_TRACE(name.toStdString() + (answer == QMessageBox::Yes ? ", Yes" : ", No") +
                             (fileOfItsName ? ", a file of its name there" : ", no file there"));
                window.reset();
                OpenWindow();
                ASSERT_TRUE(WriteJob(Job()));
                LoadJob(Job());
                QFile::remove(Path("a/job.xmp"));
                QFile::remove(Path("work/job.err"));
                QFile::remove(Path("a/job.err"));
                if (fileOfItsName)
                    WriteText(Path("a/job.xmp"), "<Orvantide/>\n");
                const QByteArray there = ReadAll(Path("a/job.xmp"));
                SetFolder(Path("a"));
                EXPECT_EQ(Document()->jobsWithUnsavedEdits(), QStringList{"job"});
                prompts.requests.clear();
                prompts.answers.clear();
                prompts.answerButton(answer);
                prompts.answerButton(QMessageBox::No); // writing over the file there
                ActionNamed(ui, name)->trigger();
                ASSERT_EQ(Prompts(name).size(), 1u);
                EXPECT_EQ(Prompts(name)[0].text, "The job 'job' has changes that are not saved: " + name + " " + reads +
                                                     " its file '" + Absolute(Job()) + "' as it is on disk.");
                QString read; // the file run or checked
                if (start && window->job())
                    read = Absolute(window->job()->file());
                else if (!start && QFile::exists(Path("work/job.err")))
                    read = Absolute(Job());
                else if (!start && QFile::exists(Path("a/job.err")))
                    read = Absolute(Path("a/job.xmp"));
                if (answer == QMessageBox::No) {
                    EXPECT_EQ(read, Absolute(Job()));
                    EXPECT_EQ(ReadAll(Path("a/job.xmp")), there);
                } else if (fileOfItsName) {
                    EXPECT_EQ(Prompts("Save Model").size(), 1u);
                    EXPECT_EQ(read, QString());
                    EXPECT_EQ(ReadAll(Path("a/job.xmp")), there);
                } else {
                    EXPECT_EQ(read, Absolute(Path("a/job.xmp")));
                    EXPECT_EQ(Document()->jobsWithUnsavedEdits(), QStringList());
                }
            }
}

// The status bar's word on a file read without the job's changes goes with
// the next Start or Check: here a Yes that saves the job and runs it.
TEST_F(UnsavedRuns, TheWordOnTheFileOnDiskGoesWithTheNextRun)
{
    LoadedAndEdited();
    prompts.answerButton(QMessageBox::No);
    ui->actionCheckInputData->trigger();
    EXPECT_EQ(Shown(), "Check Input Data checks 'job.xmp' as it is on disk, without the job's unsaved changes.");
    prompts.answerButton(QMessageBox::Yes);
    ui->actionStart->trigger();
    ASSERT_NE(window->job(), nullptr);
    EXPECT_TRUE(FileHasTheEdit());
    EXPECT_EQ(Shown(), QString());
}

// A loaded job left untouched reads its own file as it is on disk, with no
// question: changed outside the window, it is read as changed; deleted, it is
// said to be missing and nothing runs; loaded from "job.v2.xmp" (the job is
// named "job.v2"), that file is read, not the "job.xmp" beside it.
TEST_F(UnsavedRuns, ALoadedJobUntouchedReadsItsOwnFileAsItIsOnDisk)
{
    enum Disk { AsLoaded, Changed, Deleted, DottedName };
    const struct
    {
        Disk disk;
        const char* file;
    } cases[] = {{AsLoaded, "job.xmp"}, {Changed, "job.xmp"}, {Deleted, "job.xmp"}, {DottedName, "job.v2.xmp"}};
    for (const Action& a : kActions)
        for (const auto& c : cases) {
            const QString name = a.name;
            const bool start = name == "Start";
            SCOPED_TRACE(name.toStdString() + ", " + c.file + ", case " + std::to_string(c.disk));
            window.reset();
            OpenWindow();
            for (const char* f : {"job.xmp", "job.v2.xmp", "job.err", "job.v2.err"})
                QFile::remove(Path("work/") + f);
            const QString own = Path("work/") + c.file;
            ASSERT_TRUE(WriteJob(own));
            LoadJob(own);
            ASSERT_EQ(JobNames(), (QStringList{"Job1", QFileInfo(own).completeBaseName()}));
            if (c.disk == Changed)
                WriteText(own, ReadAll(own).replace("<EndTime value=\"2e-06\"/>", "<EndTime value=\"4e-06\"/>"));
            if (c.disk == Deleted) {
                ASSERT_TRUE(QFile::remove(own));
            }
            if (c.disk == DottedName)
                WriteText(Path("work/job.xmp"), "<Orvantide/>\n");
            prompts.requests.clear();
            prompts.answers.clear();
            ActionNamed(ui, name)->trigger();
            EXPECT_TRUE(Prompts(name).empty());
            if (c.disk == Deleted) {
                ASSERT_EQ(prompts.requests.size(), 1u);
                EXPECT_EQ(prompts.requests[0].text, "Data file <b>'job.xmp'</b> does not exist in directory '" +
                                                        Absolute(Path("work")) + "' !");
                EXPECT_EQ(window->job(), nullptr);
            } else if (start) {
                ASSERT_NE(window->job(), nullptr);
                EXPECT_EQ(Absolute(window->job()->file()), Absolute(own));
            } else {
                ASSERT_EQ(Prompts("Congratulations !").size(), 1u);
                EXPECT_EQ(Prompts("Congratulations !")[0].text,
                          QString("File '") + c.file + "' has passed data format check.");
            }
        }
}
