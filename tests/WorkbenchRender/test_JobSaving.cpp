// Saving and loading job files through the window: a job opened without its
// model does not overwrite the model of its file; a file whose root is not a
// job's is refused.
#include "Workbench/WorkbenchFixtures.h"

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
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
}

void WriteText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// n particles "mass x y z", one a line.
QByteArray Points(int n)
{
    QByteArray text;
    for (int i = 0; i < n; ++i)
        text += "0.001 " + QByteArray::number(4 + 0.01 * i) + " 5 5\n";
    return text;
}

class JobSaving : public EmptyStore
{
protected:
    void SetUp() override
    {
        EmptyStore::SetUp();
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("work");
        QDir(dir.path()).mkpath("a");
        QDir(dir.path()).mkpath("b");
        Open();
    }
    void TearDown() override
    {
        window.reset();
        EmptyStore::TearDown();
    }
    void Open()
    {
        window = std::make_unique<pqClientMainWindow>();
        window->show();
        QApplication::processEvents();
        ui = window->form();
    }
    QString Path(const QString& name) const { return dir.path() + "/" + name; }
    vtkModelControll* Controller() const { return window->modelController(); }
    // File > Open Job or Load Job: the file chosen in the window's file dialog.
    void ChooseInFileDialog(QAction* action, const char* dialogName, const QString& file)
    {
        action->trigger();
        auto* dialog = window->findChild<QFileDialog*>(dialogName);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(file);
        QMetaObject::invokeMethod(dialog, "accept");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // New Job, Create Component with its data set selected, Create User-Defined.
    void NewJobWithAPointBody()
    {
        ui->actionNew_Job->trigger();
        QStandardItem* root = Controller()->Cmodal->GetRootItem();
        auto* job = static_cast<pqBody*>(root->child(root->rowCount() - 1));
        Controller()->TreeView->setCurrentJobIndex(job->child(0));
        ui->actionContact_Component->trigger();
        ui->actionUserDefined->trigger();
    }
    // A new job's point body, Browse the list; then Save Job As "work/job.xmp".
    void SavedJobWithPoints(const QString& list)
    {
        NewJobWithAPointBody();
        Browse(list);
        prompts.answerPath(Path("work/job"));
        ui->actionSaveJobAs->trigger();
        ASSERT_EQ(Prompts("Save Model").size(), 1u);
        prompts.requests.clear();
    }
    // The user-defined body's Browse button, answered with the list.
    void Browse(const QString& list)
    {
        pqBody* body = Controller()->Cmodal->getCurrentBody();
        ASSERT_NE(body, nullptr);
        prompts.answerPath(list);
        QTest::mouseClick(body->getBodyDlg()->findChild<QPushButton*>("pushButton_nlistFile"), Qt::LeftButton);
    }
    std::vector<pqPromptRequest> Prompts(const QString& title) const
    {
        std::vector<pqPromptRequest> found;
        for (const pqPromptRequest& r : prompts.requests)
            if (r.title == title)
                found.push_back(r);
        return found;
    }
    QStringList JobNames() const
    {
        QStringList names;
        QStandardItem* root = Controller()->Cmodal->GetRootItem();
        for (int i = 0; i < root->rowCount(); ++i)
            names << root->child(i)->text();
        return names;
    }

    QTemporaryDir dir;
    pqUserPromptRecorder prompts;
    std::unique_ptr<pqClientMainWindow> window;
    Ui_pqClientMainWindow* ui = nullptr;
};

} // namespace

// File > Open Job on a model file, then Save Job or Save Job As onto it: the
// job carries no model, so the file is kept and the user is told to use Load
// Job. A header-only file, or a new file, is written as before.
TEST_F(JobSaving, AJobOpenedWithoutItsModelDoesNotOverwriteTheModel)
{
    const QString model = Path("two_bars.xmp");
    ASSERT_TRUE(QFile::copy(ORVANTIDE_SOURCE_DIR "/examples/two-bars/two_bars.xmp", model));
    const QByteArray before = ReadAll(model);
    ChooseInFileDialog(ui->actionOpen_Job, "FileOpenJobDialog", model);
    ASSERT_EQ(JobNames().last(), "two_bars");

    const QString refusal = "The job 'two_bars' was opened with Open Job and holds no model: saving it would "
                            "replace the model in 'two_bars.xmp' with a header alone. Load the file with Load Job "
                            "to change its model !";
    prompts.answerButton(QMessageBox::Yes);
    ui->actionSaveJob->trigger();
    prompts.answerPath(model);
    prompts.answerButton(QMessageBox::Yes);
    ui->actionSaveJobAs->trigger();
    const auto errors = Prompts("Error !");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].text, refusal);
    EXPECT_EQ(errors[1].text, refusal);
    EXPECT_TRUE(Prompts("Save Model").empty());
    EXPECT_EQ(ReadAll(model), before);

    // Saved as a new file: its header.
    prompts.requests.clear();
    prompts.answerPath(Path("header_only"));
    ui->actionSaveJobAs->trigger();
    ASSERT_EQ(Prompts("Save Model").size(), 1u);
    EXPECT_TRUE(ReadAll(Path("header_only.xmp")).contains("<Header>"));
    // That file holds no model: saving over it again is allowed.
    prompts.requests.clear();
    prompts.answerButton(QMessageBox::Yes);
    ui->actionSaveJob->trigger();
    EXPECT_TRUE(Prompts("Error !").empty());
    EXPECT_EQ(Prompts("Save Model").size(), 2u);
}

// A well-formed file whose root is not a job's: refused with its root named;
// no job is added and the recent list, title and working folder stay.
TEST_F(JobSaving, AFileThatIsNotAJobIsRefusedWithItsRootNamed)
{
    const QString file = Path("wrongroot.xmp");
    WriteText(file, "<Foo><Bar/></Foo>\n");
    const QStringList jobs = JobNames();
    const QString title = window->windowTitle();
    ChooseInFileDialog(ui->actionLoad_Job, "FileLoadModelStateDialog", file);
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].title, "Error !");
    EXPECT_EQ(prompts.requests[0].text,
              "The job file cannot be loaded: " + file + ": its root element is 'Foo', not 'Orvantide'.");
    EXPECT_EQ(JobNames(), jobs);
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_TRUE(window->recentFiles().isEmpty());
    EXPECT_TRUE(WorkingPath.isEmpty());
}

// A point list read from the job's own folder is already where the job file
// points: saving copies nothing and asks nothing; the list stays as it was.
// Saving again still asks only about the job file.
TEST_F(JobSaving, APointListInTheJobFolderIsNotCopiedOntoItself)
{
    const QString list = Path("work/points.txt");
    WriteText(list, Points(5));
    const QByteArray before = ReadAll(list);
    SavedJobWithPoints(list);
    EXPECT_TRUE(Prompts("Save Particles").empty());
    EXPECT_TRUE(Prompts("Error !").empty());
    EXPECT_EQ(ReadAll(list), before);
    EXPECT_TRUE(ReadAll(Path("work/job.xmp")).contains("file=\"points.txt\""));

    prompts.answerButton(QMessageBox::Yes); // the job file exists
    ui->actionSaveJob->trigger();
    EXPECT_TRUE(Prompts("Save Particles").empty());
    ASSERT_EQ(Prompts("Save Model").size(), 2u);
    EXPECT_EQ(Prompts("Save Model")[1].text, "The job has been saved to file '" + Path("work/job.xmp") + "'.");
    EXPECT_EQ(ReadAll(list), before);
}

// A copy of the point list that cannot be written (the process may write no
// file longer than a few bytes) fails the save: the reason is shown, the job
// file is left as it was, and no success message follows.
TEST_F(JobSaving, AFailedPointListCopyFailsTheSave)
{
    const QString list = Path("a/points.txt");
    WriteText(list, Points(200));
    WriteText(Path("work/first_points.txt"), Points(2));
    SavedJobWithPoints(Path("work/first_points.txt")); // the job file exists
    const QByteArray job = ReadAll(Path("work/job.xmp"));
    ASSERT_NE(job, "missing");
    Browse(list);
    prompts.requests.clear();

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 64;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    prompts.answerButton(QMessageBox::Yes); // overwrite the job file
    ui->actionSaveJob->trigger();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    // The body has no material yet: that is said too, and is not the point here.
    std::vector<pqPromptRequest> errors;
    for (const pqPromptRequest& r : Prompts("Error !"))
        if (r.text.startsWith("The particles"))
            errors.push_back(r);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "The particles could not be saved to file '" + Path("work/points.txt") +
                                  "': File too large. The file is left as it was.");
    for (const pqPromptRequest& r : Prompts("Save Model"))
        EXPECT_FALSE(r.text.startsWith("The job has been saved")) << r.text.toStdString();
    EXPECT_EQ(ReadAll(Path("work/job.xmp")), job);
    EXPECT_FALSE(QFile::exists(Path("work/points.txt")));
}

// A point body whose list was never chosen: the job is saved with its empty
// file name, and nothing is copied or asked about the work folder.
TEST_F(JobSaving, APointBodyWithoutAListIsSavedWithoutACopy)
{
    NewJobWithAPointBody();
    prompts.answerPath(Path("work/job"));
    ui->actionSaveJobAs->trigger();
    EXPECT_TRUE(Prompts("Save Particles").empty());
    for (const pqPromptRequest& r : Prompts("Error !"))
        EXPECT_EQ(r.text, "Body has not been assigned a material !");
    ASSERT_EQ(Prompts("Save Model").size(), 1u);
    EXPECT_EQ(Prompts("Save Model")[0].text, "The job has been saved to file '" + Path("work/job.xmp") + "'.");
    EXPECT_TRUE(ReadAll(Path("work/job.xmp")).contains("file=\"\""));
}
