// Job control in the main window: the run state of the Start action through
// start, pause, resume, stop, errors, close and Exit; the progress bar; the
// restart dialog's jobs; and one job end to end on the example, with its
// chart, its particle frame, a state file and a restart from it.
#include "Workbench/JobFixtures.h"
#include "WorkbenchRender/WindowFixture.h"

#include "Compute.h"
#include "Monitor.h"
#include "RestartFile.h"
#include "pqClientMainWindow.h"
#include "pqUserPrompt.h"
#include "ui_RestartFile.h"
#include "ui_pqClientMainWindow.h"

#include "pqBodyTreeView.h"
#include "pqCmodal.h"
#include "vtkCactorView.h"
#include "vtkModelControll.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QErrorMessage>
#include <QStandardItem>
#include <QTextEdit>
#include <QDockWidget>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QComboBox>
#include <QToolBar>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <cmath>
#include <memory>

#include <vtkPolyData.h>
#include <vtkPropCollection.h>
#include <vtkRenderer.h>

namespace {

class JobControl : public EmptyStore
{
protected:
    void SetUp() override
    {
        EmptyStore::SetUp();
        ASSERT_TRUE(dir.isValid());
        window = std::make_unique<pqClientMainWindow>();
        window->show();
        QApplication::processEvents();
        ui = window->form();
    }
    void TearDown() override
    {
        RestartFile::setRunner({});
        if (window->job()) {
            prompts.answerButton(QMessageBox::Yes);
            window->quit();
        }
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EmptyStore::TearDown();
    }

    QString Path(const QString& name) const { return dir.path() + "/" + name; }
    // Opens the job file as Open Job does.
    void Open(const QString& file) { window->OpenJob({file}); }
    QString StartText() const { return ui->actionStart->text(); }
    // Lets queued signals and deferred deletions through until done() holds.
    static bool WaitFor(const std::function<bool()>& done, int ms = 300000)
    {
        return QTest::qWaitFor(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return done();
            },
            ms);
    }
    // The prompts of one kind and title.
    std::vector<pqPromptRequest> Prompts(const QString& title) const { return PromptsTitled(prompts, title); }

    QTemporaryDir dir;
    pqUserPromptRecorder prompts;
    std::unique_ptr<pqClientMainWindow> window;
    Ui_pqClientMainWindow* ui = nullptr;
};

// The text an error-message box shows for a message (it reads it as rich text).
QString ShownInErrorBox(const QString& message)
{
    QErrorMessage box;
    box.showMessage(message);
    auto* text = box.findChild<QTextEdit*>();
    const QString shown = text ? text->toPlainText() : QString();
    box.close();
    return shown;
}

JobCase LongJob()
{
    JobCase c;
    c.endTime = 10.0; // runs until stopped
    c.printTime = 1.0e-6;
    c.speed = 0.0; // at rest: never leaves the grid
    return c;
}

} // namespace

// The states No job -> Running -> Paused -> Running -> Paused -> No job, with
// the action texts and switches of each; a pause during set-up holds the job
// before its first step.
TEST_F(JobControl, StartPauseResumeStop)
{
    // A missing input file: the file window, no job.
    Open(Path("absent.xmp"));
    ui->actionStart->trigger();
    EXPECT_EQ(window->job(), nullptr);
    ASSERT_EQ(Prompts("Error !").size(), 1u);
    EXPECT_TRUE(Prompts("Error !")[0].text.startsWith("Data file <b>'absent.xmp'</b>"));
    EXPECT_EQ(StartText(), "Start");

    ASSERT_TRUE(WriteJob(Path("job.xmp"), LongJob()));
    Open(Path("job.xmp"));
    // Start, then Pause at once: the job is still parsing or setting up.
    ui->actionStart->trigger();
    ASSERT_NE(window->job(), nullptr);
    EXPECT_EQ(StartText(), "Pause");
    EXPECT_FALSE(ui->actionStopCompution->isEnabled());
    EXPECT_TRUE(ui->actionSave_Restart_Files->isEnabled());
    EXPECT_FALSE(ui->animationViewDock->isHidden());
    EXPECT_EQ(ui->animationViewDock->widget(), window->chart());
    ui->actionStart->trigger();
    EXPECT_EQ(StartText(), "Resume");
    EXPECT_TRUE(ui->actionStopCompution->isEnabled());
    Compute* job = window->job();
    ASSERT_TRUE(job->wait(300000));
    QApplication::processEvents();
    EXPECT_EQ(job->status(), 0);
    EXPECT_EQ(job->driver()->Solver->IStep, 0u);
    EXPECT_EQ(StartText(), "Resume");

    // Resume: the same job goes on; Pause: it stops after its step.
    ui->actionStart->trigger();
    EXPECT_EQ(window->job(), job);
    EXPECT_EQ(StartText(), "Pause");
    EXPECT_FALSE(ui->actionStopCompution->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return window->chart()->line(0)->count() >= 2; }));
    ui->actionStart->trigger();
    EXPECT_EQ(StartText(), "Resume");
    ASSERT_TRUE(job->wait(300000));
    EXPECT_GT(job->driver()->Solver->IStep, 0u);

    // Stop while paused after a run returned: no question, the job goes,
    // and the progress bar shows nothing done.
    window->onProgressChange(1.0f, 0.5f);
    EXPECT_EQ(window->progress()->value(), 5000);
    ui->actionStopCompution->trigger();
    EXPECT_EQ(window->progress()->value(), 0);
    EXPECT_EQ(window->job(), nullptr);
    EXPECT_TRUE(Prompts("Stop Tolva").empty());
    EXPECT_EQ(StartText(), "Start");
    EXPECT_FALSE(ui->actionStopCompution->isEnabled());
    // No run is left to save.
    EXPECT_FALSE(ui->actionSave_Restart_Files->isEnabled());
    // The chart stays until the next job's replaces it.
    EXPECT_NE(ui->animationViewDock->widget(), nullptr);
    EXPECT_TRUE(prompts.requests.size() == 1u);
}

// Removing a job whose first run has not returned asks first: Cancel keeps
// it running, Ok stops it (cooperatively) and removes it.
TEST_F(JobControl, StoppingAFirstRunAsks)
{
    ASSERT_TRUE(WriteJob(Path("job.xmp"), LongJob()));
    Open(Path("job.xmp"));
    ui->actionStart->trigger();
    Compute* job = window->job();
    ASSERT_TRUE(WaitFor([&] { return window->chart()->line(0)->count() >= 1; }));
    prompts.answerButton(QMessageBox::Cancel);
    window->deleteThread();
    ASSERT_EQ(Prompts("Stop Tolva").size(), 1u);
    const pqPromptRequest ask = Prompts("Stop Tolva")[0];
    EXPECT_EQ(ask.kind, pqPromptRequest::Question);
    EXPECT_EQ(ask.text, "The simulation has not been completed.");
    EXPECT_EQ(ask.informative, "Do you really want to stop the simulation?");
    EXPECT_EQ(ask.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(ask.defaultButton, QMessageBox::Cancel);
    EXPECT_EQ(window->job(), job);
    EXPECT_TRUE(job->isRunning());
    EXPECT_EQ(StartText(), "Pause");

    prompts.answerButton(QMessageBox::Ok);
    window->deleteThread();
    EXPECT_EQ(window->job(), nullptr);
    EXPECT_EQ(StartText(), "Start");
}

// Closing the window and Exit ask the same question while a job exists: No
// keeps the job, Yes stops it and waits before the window goes.
TEST_F(JobControl, CloseAndExitAskWhileAJobExists)
{
    ASSERT_TRUE(WriteJob(Path("job.xmp"), LongJob()));
    Open(Path("job.xmp"));
    ui->actionStart->trigger();
    Compute* job = window->job();
    for (bool exitAction : {false, true}) {
        SCOPED_TRACE(exitAction ? "Exit" : "close");
        prompts.requests.clear();
        prompts.answerButton(QMessageBox::No);
        if (exitAction) {
            ui->actionFileExit->trigger();
        } else {
            QCloseEvent close;
            QApplication::sendEvent(window.get(), &close);
            EXPECT_FALSE(close.isAccepted());
        }
        ASSERT_EQ(prompts.requests.size(), 1u);
        EXPECT_EQ(prompts.requests[0].text, "Tolva is running. Quit Orvantide will stop Tolva.");
        EXPECT_EQ(prompts.requests[0].informative, "Are you sure to quit ?");
        EXPECT_EQ(prompts.requests[0].buttons, QMessageBox::Yes | QMessageBox::No);
        // Enter keeps the running job.
        EXPECT_EQ(prompts.requests[0].defaultButton, QMessageBox::No);
        EXPECT_EQ(window->job(), job);
        EXPECT_TRUE(job->isRunning());
    }
    prompts.answerButton(QMessageBox::Yes);
    QCloseEvent close;
    QApplication::sendEvent(window.get(), &close);
    EXPECT_TRUE(close.isAccepted());
    EXPECT_EQ(window->job(), nullptr);
    // With no job nothing is asked.
    prompts.requests.clear();
    QCloseEvent again;
    QApplication::sendEvent(window.get(), &again);
    EXPECT_TRUE(again.isAccepted());
    EXPECT_TRUE(prompts.requests.empty());
}

// Each failure shows one "Tolva Error !" window and removes the job.
TEST_F(JobControl, FailuresShowOneErrorWindowAndRemoveTheJob)
{
    {
        QFile f(Path("bad.xmp"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<Orvantide><Header>");
    }
    ASSERT_TRUE(WriteJob(Path("state.xq")));
    JobCase endless;
    endless.endTime = 1.0e10;
    ASSERT_TRUE(WriteJob(Path("endless.xmp"), endless));
    struct Case {
        const char* name;
        QString file;     // started with Start, or
        QString restart;  // restarted from
        bool useRestart;
        QString message;
    };
    const Case cases[] = {
        {"malformed input", Path("bad.xmp"), {}, false, "Error in parsing input data file 'bad.xmp' !"},
        {"solver throws", Path("endless.xmp"), {}, false, "*** ERROR *** Time step"},
        {"state file without _", {}, Path("state.xq"), true, "Error in loading state file 'state.xq' !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.requests.clear();
        if (c.useRestart) {
            RestartFile::setRunner([&c](RestartFile& d) {
                d.form()->xqFilecomboBox->setCurrentIndex(1);
                // An empty answer is a cancelled chooser: no name.
                pqUserPromptRecorder chooser;
                chooser.answerPath(c.restart);
                d.form()->xqFilepushButton->click();
                d.accept();
                return int(QDialog::Accepted);
            });
            ui->actionRestartComp->trigger();
        } else {
            Open(c.file);
            ui->actionStart->trigger();
        }
        ASSERT_NE(window->job(), nullptr);
        ASSERT_TRUE(WaitFor([&] { return window->job() == nullptr; }));
        const auto errors = Prompts("Tolva Error !");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors[0].text.contains(c.message)) << errors[0].text.toStdString();
        EXPECT_TRUE(Prompts("Stop Tolva").empty());
        EXPECT_EQ(StartText(), "Start");
        RestartFile::setRunner({});
    }
}

// A refused model: the error window holds the solver's own reason, as the
// console program prints it, then its closing message.
TEST_F(JobControl, TheErrorWindowShowsTheSolversReason)
{
    QByteArray text = JobText();
    text.replace("x0=\"0.005\"", "x0=\"0.5\"");
    {
        QFile f(Path("outside.xmp"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    Open(Path("outside.xmp"));
    ui->actionStart->trigger();
    ASSERT_TRUE(WaitFor([&] { return window->job() == nullptr; }));
    const auto errors = Prompts("Tolva Error !");
    ASSERT_EQ(errors.size(), 1u);
    // Each line on a line of its own in the box the user sees.
    const QString shown = ShownInErrorBox(errors[0].text);
    const QStringList lines = shown.split('\n');
    ASSERT_GE(lines.size(), 2) << shown.toStdString();
    EXPECT_TRUE(lines.contains("*** Input Error *** The body b lies outside the grid")) << shown.toStdString();
    EXPECT_EQ(lines.last(), "Error in initializing Tolva !");
}

// A run starts from an empty progress bar, whatever the last one reached;
// Save Restart Files is offered only while a run is running or paused.
TEST_F(JobControl, ARunStartsAtZeroProgressAndSaveRestartGoesWithIt)
{
    JobCase c;
    c.endTime = 5.0e-6;
    c.speed = 0.0;
    ASSERT_TRUE(WriteJob(Path("short.xmp"), c));
    Open(Path("short.xmp"));
    ui->actionStart->trigger();
    EXPECT_TRUE(ui->actionSave_Restart_Files->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return window->job() == nullptr; }));
    EXPECT_EQ(window->progress()->value(), window->progress()->maximum());
    EXPECT_FALSE(ui->actionSave_Restart_Files->isEnabled());

    // A job the solver refuses at set-up: the bar shows nothing of the last run.
    QByteArray text = JobText();
    text.replace("x0=\"0.005\"", "x0=\"0.5\"");
    {
        QFile f(Path("outside.xmp"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    Open(Path("outside.xmp"));
    ui->actionStart->trigger();
    EXPECT_EQ(window->progress()->value(), 0);
    ASSERT_TRUE(WaitFor([&] { return window->job() == nullptr; }));
    ASSERT_EQ(Prompts("Tolva Error !").size(), 1u);
    EXPECT_EQ(window->progress()->value(), 0);
    EXPECT_FALSE(ui->actionSave_Restart_Files->isEnabled());
}

// A loaded job deleted (Edit > Delete, Yes) with no other job left: nothing
// runs or is checked, every job action only says there is no job, the view
// draws nothing of it and the title names no job.
TEST_F(JobControl, WithNoJobLeftTheJobActionsOnlySaySo)
{
    ASSERT_TRUE(WriteJob(Path("job.xmp")));
    window->LoadModelFile(Path("job.xmp"));
    vtkModelControll* controller = window->modelController();
    QStandardItem* root = controller->Cmodal->GetRootItem();
    ASSERT_EQ(root->rowCount(), 2);
    for (int left = 2; left > 0; --left) {
        controller->TreeView->setCurrentJobIndex(root->child(left - 1));
        prompts.answerButton(QMessageBox::Yes);
        ui->actionDelete->trigger();
        ASSERT_EQ(root->rowCount(), left - 1);
    }
    EXPECT_EQ(window->windowTitle(), "Orvantide");
    EXPECT_TRUE(CurrentJobPath.isEmpty());
    vtkRenderer* renderer = controller->View->getRenderer();
    EXPECT_EQ(renderer->GetViewProps()->GetNumberOfItems(), 1);
    EXPECT_TRUE(renderer->HasViewProp(controller->View->getCenterAxesActor()));

    int restartDialogs = 0;
    RestartFile::setRunner([&restartDialogs](RestartFile&) {
        ++restartDialogs;
        return int(QDialog::Rejected);
    });
    const struct
    {
        QAction* action;
        const char* what;
    } actions[] = {
        {ui->actionStart, "run"},
        {ui->actionCheckInputData, "check"},
        {ui->actionEditInputData, "edit"},
        {ui->actionRestartComp, "restart"},
        {ui->actionLogFile, "show the log of"},
        {ui->actionPostProcessing, "post-process"},
        {ui->actionSaveJob, "save"},
        {ui->actionSaveJobAs, "save"},
        {ui->actionOutput_PreSysDataSet, "add a data set to"},
        {ui->actionContact_Component, "add a component to"},
        {ui->actionBlock, "add a body to"},
        {ui->actionCylinder, "add a body to"},
        {ui->actionOgive, "add a body to"},
        {ui->actionSphere, "add a body to"},
        {ui->actionUserDefined, "add a body to"},
    };
    for (const auto& a : actions) {
        SCOPED_TRACE(a.action->objectName().toStdString());
        prompts.requests.clear();
        a.action->trigger();
        EXPECT_EQ(window->job(), nullptr);
        ASSERT_EQ(prompts.requests.size(), 1u);
        EXPECT_EQ(prompts.requests[0].title, "Error !");
        EXPECT_EQ(prompts.requests[0].text,
                  QString("There is no job to %1: create or load a job first !").arg(a.what));
        EXPECT_EQ(root->rowCount(), 0);
    }
    EXPECT_EQ(restartDialogs, 0);
    // Nothing was run or checked: the folder holds the job file only.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"job.xmp"}));
}

// A short job run to its end: the chart holds every sample up to the end
// time and the progress bar stays full.
TEST_F(JobControl, TheChartAndTheProgressReachTheEndTime)
{
    JobCase c;
    c.endTime = 5.0e-6;
    c.printTime = 2.5e-7;
    c.speed = 0.0;
    ASSERT_TRUE(WriteJob(Path("short.xmp"), c));
    Open(Path("short.xmp"));
    ui->actionStart->trigger();
    Compute* job = window->job();
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(job->wait(300000));
    ASSERT_TRUE(WaitFor([&] { return window->job() == nullptr; }));
    EXPECT_TRUE(Prompts("Tolva Error !").empty());
    const auto points = window->chart()->line(0)->pointsVector();
    ASSERT_FALSE(points.isEmpty());
    // The last sample is the last report, that of the step that reached the
    // end time (its steps here are under 2 % of it).
    EXPECT_GE(points.last().x(), c.endTime);
    EXPECT_LE(points.last().x(), c.endTime * 1.02);
    EXPECT_GE(points.size(), 15);
    EXPECT_EQ(window->progress()->value(), window->progress()->maximum());
    EXPECT_EQ(StartText(), "Start");
}

// EngKinetic chosen in the monitor box before Start is the item charted,
// and the chart's axis names it; the chart ends on the run's last report:
// its last point is the last "step=" line of the log (time and kinetic
// energy), which falls between two print times.
TEST_F(JobControl, TheChartDrawsTheItemChosenBeforeStartUpToTheLastReport)
{
    JobCase c;
    c.endTime = 5.0e-6;
    c.printTime = 1.5e-6; // reports at 1.5, 3 and 4.5 us, and the last one at the end
    ASSERT_TRUE(WriteJob(Path("kinetic.xmp"), c));
    Open(Path("kinetic.xmp"));
    QComboBox* items = nullptr;
    for (QComboBox* box : ui->computeToolBar->findChildren<QComboBox*>())
        if (box->findText("EngKinetic") >= 0)
            items = box;
    ASSERT_NE(items, nullptr);
    items->setCurrentIndex(items->findText("EngKinetic"));
    emit items->activated(items->currentIndex());
    ui->actionStart->trigger();
    ASSERT_NE(window->job(), nullptr);
    ASSERT_TRUE(window->job()->wait(300000));
    ASSERT_TRUE(WaitFor([&] { return window->job() == nullptr; }));
    EXPECT_TRUE(Prompts("Tolva Error !").empty());

    EXPECT_TRUE(window->chart()->valueAxis()->titleText().startsWith("EngKinetic"))
        << window->chart()->valueAxis()->titleText().toStdString();
    EXPECT_EQ(window->chart()->line(0)->name(), "EngKinetic");
    // The log's last report: "step= N  T=t  DT=dt  K.E.=k ...".
    const QStringList log = QString::fromUtf8(ReadAll(Path("kinetic.out"))).split('\n');
    QString last;
    for (const QString& line : log)
        if (line.startsWith("step="))
            last = line.simplified();
    ASSERT_FALSE(last.isEmpty());
    const auto value = [&](const QString& key) {
        const int at = last.indexOf(key) + key.size();
        return last.mid(at, last.indexOf(' ', at) - at).toDouble();
    };
    const double t = value("T="), kinetic = value("K.E.=");
    EXPECT_GE(t, c.endTime);
    const auto points = window->chart()->line(0)->pointsVector();
    ASSERT_FALSE(points.isEmpty());
    // The log gives five digits; the chart may draw the values scaled by a
    // power of ten.
    EXPECT_NEAR(points.last().x(), t, 1e-4 * t);
    const double scale = points.last().y() / kinetic;
    ASSERT_GT(kinetic, 0.0);
    EXPECT_NEAR(std::log10(scale), std::round(std::log10(scale)), 1e-4);
    // The step before: the report at 4.5 us, not the end.
    ASSERT_GE(points.size(), 2);
    EXPECT_LT(points[points.size() - 2].x(), c.endTime);
}

// The window destroyed while a job runs (without Exit or closing): the job is
// stopped and freed while the form is still there; the Pause icon is drawn.
TEST_F(JobControl, DestroyingTheWindowWithARunningJob)
{
    ASSERT_TRUE(WriteJob(Path("job.xmp"), LongJob()));
    Open(Path("job.xmp"));
    ui->actionStart->trigger();
    ASSERT_NE(window->job(), nullptr);
    EXPECT_TRUE(QFile::exists(":/pqWidgets/Icons/pause24.png"));
    EXPECT_FALSE(ui->actionStart->icon().isNull());
    EXPECT_FALSE(ui->actionStart->icon().pixmap(24, 24).isNull());
    ASSERT_TRUE(WaitFor([&] { return window->chart()->line(0)->count() >= 1; }));
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(prompts.requests.empty());
    // A new window starts with no job.
    window = std::make_unique<pqClientMainWindow>();
    EXPECT_EQ(window->job(), nullptr);
}

// The progress bar runs 0 to 10000 over the share of the end time reached.
TEST_F(JobControl, ProgressIsTheShareOfTheEndTime)
{
    struct Case {
        float end, now;
        int value;
    };
    const Case cases[] = {
        {1.0e6f, 5.0e5f, 5000}, // far above int(end x 10000)
        {5.0e-5f, 1.0e-5f, 2000}, // below 1e-4
        {2.0f, 3.0f, 10000},
        {0.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        window->onProgressChange(c.end, c.now);
        EXPECT_EQ(window->progress()->minimum(), 0);
        EXPECT_EQ(window->progress()->maximum(), 10000);
        EXPECT_EQ(window->progress()->value(), c.value) << c.end << " " << c.now;
    }
}

// Restart: the dialog's kinds; with a job, the action pauses or resumes it
// and opens no dialog; Save Restart Files without a solver says so.
TEST_F(JobControl, RestartAndSaveWithoutAJobOrASolver)
{
    int shown = 0;
    RestartFile::setRunner([&shown](RestartFile& d) {
        ++shown;
        d.form()->xqFilecomboBox->setCurrentIndex(0);
        d.accept();
        return int(QDialog::Accepted);
    });
    ui->actionRestartComp->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(window->job(), nullptr);
    EXPECT_EQ(window->restartFileDialog()->windowTitle(), "Restart from ...");
    RestartFile::setRunner([&shown](RestartFile&) {
        ++shown;
        return int(QDialog::Rejected);
    });
    ui->actionRestartComp->trigger();
    EXPECT_EQ(window->job(), nullptr);

    // Save with no job: nothing at all.
    window->onSaveRestartFile();
    EXPECT_TRUE(prompts.requests.empty());

    // A job paused before its set-up ends... and the kind XQ and RT file
    // hands the RT file to the job object.
    ASSERT_TRUE(WriteJob(Path("job.xmp"), LongJob()));
    {
        QFile empty(Path("empty_3.xq"));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    RestartFile::setRunner([&](RestartFile& d) {
        ++shown;
        d.form()->xqFilecomboBox->setCurrentIndex(2);
        pqUserPromptRecorder chooser;
        chooser.answerPath(Path("empty_3.xq"));
        chooser.answerPath(Path("job.xmp"));
        d.form()->xqFilepushButton->click();
        d.form()->rtFilepushButton->click();
        d.accept();
        return int(QDialog::Accepted);
    });
    ui->actionRestartComp->trigger();
    EXPECT_EQ(shown, 3);
    Compute* job = window->job();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->file(), Path("empty_3.xq"));
    EXPECT_EQ(job->driver()->RestartInputFile, Path("job.xmp").toStdString());
    // The thread ends at once (no state in the file); before its signal arrives the
    // job has no solver: saving says so.
    ASSERT_TRUE(job->wait(300000));
    window->onSaveRestartFile();
    ASSERT_EQ(Prompts("Error !").size(), 1u);
    EXPECT_EQ(Prompts("Error !")[0].text, "Restart file has not been saved !");
    ASSERT_TRUE(WaitFor([&] { return window->job() == nullptr; }));

    // With a running job Restart pauses it, and resumes it; no dialog.
    Open(Path("job.xmp"));
    ui->actionStart->trigger();
    ui->actionRestartComp->trigger();
    EXPECT_EQ(StartText(), "Resume");
    ui->actionRestartComp->trigger();
    EXPECT_EQ(StartText(), "Pause");
    EXPECT_EQ(shown, 3);
}

// The example job end to end in the window: the chart and the progress
// grow, a frame shows every particle, a paused job saves a state file, the
// resumed one ends normally, and a restart from the state file repeats the
// first run's step listing after that step, byte for byte.
TEST_F(JobControl, TheExampleRunsPausesSavesEndsAndRestarts)
{
    QFile example(QStringLiteral(ORVANTIDE_SOURCE_DIR) + "/examples/block-impact/block_impact.xmp");
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    QByteArray text = example.readAll();
    text.replace("<EndTime value=\"5.0e-6\"/>", "<EndTime value=\"2.0e-5\"/>");
    text.replace("tecplot=\"1\" vtk_data=\"1\" h5part=\"1\"", "tecplot=\"0\" vtk_data=\"0\" h5part=\"0\"");
    {
        QFile copy(Path("block_impact.xmp"));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(text);
    }
    ui->actionMonitor->setChecked(true);
    Open(Path("block_impact.xmp"));
    ui->actionStart->trigger();
    Compute* job = window->job();
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(WaitFor([&] { return window->chart()->line(0)->count() >= 2 && window->progress()->value() > 0; }));
    const int points = window->chart()->line(0)->count();
    const int progress = window->progress()->value();
    ASSERT_TRUE(WaitFor([&] { return window->chart()->line(0)->count() > points; }));
    EXPECT_GT(window->progress()->value(), progress);
    ASSERT_TRUE(WaitFor([&] { return job->lastFrame() != nullptr; }));
    EXPECT_EQ(job->lastFrame()->GetNumberOfPoints(), 8000);
    EXPECT_EQ(job->lastFrame()->GetNumberOfVerts(), 1);

    ui->actionStart->trigger();
    EXPECT_EQ(StartText(), "Resume");
    EXPECT_TRUE(ui->actionStopCompution->isEnabled());
    ASSERT_TRUE(job->wait(300000));
    const unsigned step = job->driver()->Solver->IStep;
    ui->actionSave_Restart_Files->trigger();
    const QString state = Path(QString("block_impact_%1.xq").arg(step));
    const auto saved = Prompts("Restart file saved");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].text, "Restart file has been saved to " + state + ".");
    EXPECT_TRUE(QFile::exists(state));

    // Resume to the normal end: progress full, then "Start" 200 ms later.
    ui->actionStart->trigger();
    ASSERT_TRUE(WaitFor([&] { return window->job() == nullptr; }));
    EXPECT_EQ(window->progress()->value(), window->progress()->maximum());
    EXPECT_EQ(StartText(), "Start");
    EXPECT_TRUE(Prompts("Tolva Error !").empty());

    // Restart from the state file with "XQ file".
    RestartFile::setRunner([&](RestartFile& d) {
        d.form()->xqFilecomboBox->setCurrentIndex(1);
        pqUserPromptRecorder chooser;
        chooser.answerPath(state);
        d.form()->xqFilepushButton->click();
        d.accept();
        return int(QDialog::Accepted);
    });
    ui->actionRestartComp->trigger();
    ASSERT_NE(window->job(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return window->job() == nullptr; }));
    EXPECT_TRUE(Prompts("Tolva Error !").empty());
    const QString restartBase = Path(QString("block_impact_%1").arg(step));
    EXPECT_TRUE(QFile::exists(restartBase + ".out"));

    // The data lines of both listings after the saved step.
    auto dataLines = [step](const QString& path) {
        QFile f(path);
        QStringList lines;
        if (!f.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray& line : f.readAll().split('\n')) {
            bool number = false;
            const unsigned s = QString::fromLatin1(line).simplified().section(' ', 0, 0).toUInt(&number);
            if (number && s > step)
                lines << QString::fromLatin1(line);
        }
        return lines;
    };
    const QStringList first = dataLines(Path("block_impact.sta"));
    const QStringList again = dataLines(restartBase + ".sta");
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(again, first);
}

// Simulation > Restart with the state file's path typed into the XQ file
// field (no Browse): the job restarts from it. A typed path of no file is
// refused naming it, and nothing starts.
TEST_F(JobControl, RestartRunsTheStateFileTypedIntoTheField)
{
    JobCase c;
    c.endTime = 5.0e-6;
    c.speed = 0.0;
    ASSERT_TRUE(WriteJob(Path("short.xmp"), c));
    Open(Path("short.xmp"));
    ui->actionStart->trigger();
    Compute* first = window->job();
    ASSERT_NE(first, nullptr);
    ui->actionStart->trigger();
    ASSERT_EQ(StartText(), "Resume");
    ASSERT_TRUE(first->wait(300000));
    const unsigned step = first->driver()->Solver ? first->driver()->Solver->IStep : 0;
    ui->actionSave_Restart_Files->trigger();
    const QString state = Path(QString("short_%1.xq").arg(step));
    ASSERT_TRUE(QFile::exists(state)) << state.toStdString();
    ui->actionStart->trigger();
    ASSERT_TRUE(WaitFor([&] { return window->job() == nullptr; }));
    prompts.requests.clear();

    const auto typeAndRestart = [&](const QString& typed) {
        RestartFile::setRunner([typed](RestartFile& d) {
            d.form()->xqFilecomboBox->setCurrentIndex(1);
            d.form()->xqFilelineEdit->setText(typed);
            d.accept();
            return int(QDialog::Accepted);
        });
        ui->actionRestartComp->trigger();
    };
    typeAndRestart(Path("gone_12.xq"));
    EXPECT_EQ(window->job(), nullptr);
    ASSERT_EQ(Prompts("Error !").size(), 1u);
    EXPECT_EQ(Prompts("Error !")[0].text, "The XQ file '" + Path("gone_12.xq") + "' does not exist !");

    prompts.requests.clear();
    typeAndRestart(state);
    Compute* restarted = window->job();
    ASSERT_NE(restarted, nullptr);
    EXPECT_EQ(restarted->file(), state);
    ASSERT_TRUE(restarted->wait(300000));
    EXPECT_EQ(restarted->status(), 0);
    ASSERT_TRUE(WaitFor([&] { return window->job() == nullptr; }));
    EXPECT_TRUE(Prompts("Tolva Error !").empty());
    EXPECT_TRUE(QFile::exists(Path(QString("short_%1.out").arg(step))));
    // The title names the state file as it is.
    EXPECT_EQ(window->windowTitle(), QString("short_%1.xq[*] - Orvantide").arg(step));
}

// A job deleted from the tree (Edit > Delete, Yes) while its file runs: the
// run stops with it and the controls go back to Start; deleting another job
// leaves the run going.
TEST_F(JobControl, ADeletedJobsRunStopsWithIt)
{
    ASSERT_TRUE(WriteJob(Path("other.xmp")));
    ASSERT_TRUE(WriteJob(Path("job.xmp"), LongJob()));
    Open(Path("other.xmp"));
    Open(Path("job.xmp"));
    ui->actionStart->trigger();
    ASSERT_NE(window->job(), nullptr);
    ASSERT_EQ(StartText(), "Pause");

    QStandardItem* root = window->modelController()->Cmodal->GetRootItem();
    const auto jobNamed = [root](const QString& name) -> QStandardItem* {
        for (int i = 0; i < root->rowCount(); ++i)
            if (root->child(i)->text() == name)
                return root->child(i);
        return nullptr;
    };
    window->modelController()->Cmodal->setCurrentJobIndex(jobNamed("other"));
    prompts.answerButton(QMessageBox::Yes);
    ui->actionDelete->trigger();
    ASSERT_EQ(jobNamed("other"), nullptr);
    EXPECT_NE(window->job(), nullptr);
    EXPECT_EQ(StartText(), "Pause");

    window->modelController()->Cmodal->setCurrentJobIndex(jobNamed("job"));
    prompts.answerButton(QMessageBox::Yes);
    ui->actionDelete->trigger();
    ASSERT_EQ(jobNamed("job"), nullptr);
    EXPECT_EQ(window->job(), nullptr);
    EXPECT_EQ(StartText(), "Start");
    EXPECT_FALSE(ui->actionStopCompution->isEnabled());
    EXPECT_FALSE(ui->actionSave_Restart_Files->isEnabled());
    EXPECT_TRUE(Prompts("Stop Tolva").empty());
}
