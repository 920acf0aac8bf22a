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
    UnsavedRuns() : WindowTest({"work"}) {}
    // The job file written anew and loaded through File > Load Job, then
    // its End time typed as 3e-6 (the file says 2e-6).
    void LoadedAndEdited()
    {
        window.reset();
        OpenWindow();
        ASSERT_TRUE(WriteJob(Job()));
        LoadJob(Job());
        ASSERT_EQ(JobNames(), (QStringList{"Job1", "job"}));
        auto* set = static_cast<pqBody*>(Document()->GetRootItem()->child(1)->child(0));
        auto* end = set->getBodyDlg()->findChild<QLineEdit*>("lineEdit");
        ASSERT_NE(end, nullptr);
        end->setFocus();
        end->selectAll();
        QTest::keyClicks(end, "3e-6");
        QTest::keyClick(end, Qt::Key_Tab);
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
