#include "pqClientMainWindow.h"

#include "Compute.h"
#include "FileExists.h"
#include "LathwerkXmlElement.h"
#include "ModelInfo.h"
#include "Test.h"
#include "Monitor.h"
#include "RestartFile.h"
#include "WayfrontShared.h"
#include "pActiveView.h"
#include "pqBodyTreeView.h"
#include "pqClientAboutDialog.h"
#include "pqOptionsDialog.h"
#include "pqUserPrompt.h"
#include "pqWheelGuard.h"
#include "pqXMLUtil.h"
#include "vtkCactorView.h"
#include "vtkModelControll.h"

#include "ui_pqClientMainWindow.h"

#include "CreateNewModel.h"
#include "pqBody.h"
#include "pqCmodal.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QStandardItem>
#include <QStatusBar>
#include <QStorageInfo>
#include <QUrl>
#include <QtDebug>
#include <vtkBMPWriter.h>
#include <vtkErrorCode.h>
#include <vtkImageData.h>
#include <vtkImageWriter.h>
#include <vtkJPEGWriter.h>
#include <vtkPNGWriter.h>
#include <vtkRenderWindow.h>
#include <vtkSmartPointer.h>
#include <vtkTIFFWriter.h>
#include <vtkWindowToImageFilter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
pqClientMainWindow::UrlOpener& urlOpener()
{
    static pqClientMainWindow::UrlOpener opener;
    return opener;
}

// The path of a job without extension: absolute folder, "/", the file name
// without its last extension, as the solver names the job's outputs
// ("impact_1.5mm.xmp" -> "impact_1.5mm", never "impact_1").
QString jobPathOf(const QString& file)
{
    const QFileInfo info(file);
    return info.absolutePath() + "/" + info.completeBaseName();
}

const char* const kMonitorItems[] = {"TotalEnergy",    "EngKinetic",     "EngInternal", "TotalMomentumX",
                                     "TotalMomentumY", "TotalMomentumZ", "Energy",      "Momentum"};
} // namespace

pqClientMainWindow::UrlOpener pqClientMainWindow::setUrlOpener(UrlOpener opener)
{
    UrlOpener previous = urlOpener();
    urlOpener() = std::move(opener);
    return previous;
}

pqClientMainWindow::pqClientMainWindow()
    : QMainWindow(nullptr)
{
    // Before any widget: every combo and spin box of the window and its
    // dialogs takes the wheel only once it has focus.
    pqWheelGuard::install();
    optionsStore = new pqOptionsDialog;
    ui = new Ui_pqClientMainWindow;
    constructorHelper();
    computeThread = nullptr;
    restartDialog = nullptr;
    recentFileList = optionsStore->getRecentFiles();
    updateRecentFileActions();
    backgroundColor = optionsStore->getBackgroundColor();
    controller->SetBackground(backgroundColor.redF(), backgroundColor.greenF(), backgroundColor.blueF());
}

void pqClientMainWindow::constructorHelper()
{
    // A
    ui->setupUi(this);
    // B
    setIconSize(QSize(24, 24));
    // C
    setTitleInfo(QString());
    // D
    QAction* recent[5] = {ui->actionRecentFile1, ui->actionRecentFile2, ui->actionRecentFile3, ui->actionRecentFile4,
                          ui->actionRecentFile5};
    for (int i = 0; i < 5; ++i) {
        recentFileActs[i] = recent[i];
        recentFileActs[i]->setVisible(false);
        connect(recentFileActs[i], &QAction::triggered, this, &pqClientMainWindow::openRecentFile);
    }
    // E
    connect(ui->actionToolsPythonShell, &QAction::triggered, this, &pqClientMainWindow::onToolsPythonShell);
    connect(ui->actionFileExit, &QAction::triggered, this, &pqClientMainWindow::quit);
    // F
    needNewJob = true;
    // G
    connect(ui->actionStart, &QAction::triggered, this, &pqClientMainWindow::onComputation);
    connect(ui->actionSave_Restart_Files, &QAction::triggered, this, &pqClientMainWindow::onSaveRestartFile);
    // H: the stored state first, then the connection, so that building the
    // window writes nothing back.
    ui->actionMonitor->setChecked(MonitorState);
    connect(ui->actionMonitor, &QAction::toggled, this, &pqClientMainWindow::setMonitorState);
    ui->actionCheckDataFormat->setChecked(CheckDataFirst);
    connect(ui->actionCheckDataFormat, &QAction::toggled, this, &pqClientMainWindow::setCheckDataFirst);
    // I
    modelInfo = new ModelInfo;
    // The tools act on the current job's files: with no job they only say so.
    const struct
    {
        QAction* action;
        const char* what;
        void (ModelInfo::*tool)();
    } tools[] = {{ui->actionEditInputData, "edit", &ModelInfo::onEditInputData},
                 {ui->actionLogFile, "show the log of", &ModelInfo::onLogFile},
                 {ui->actionPostProcessing, "post-process", &ModelInfo::onPostProcessing}};
    for (const auto& t : tools)
        connect(t.action, &QAction::triggered, this, [this, what = t.what, tool = t.tool] {
            if (hasJob(what) && modelInfo)
                (modelInfo.data()->*tool)();
        });
    // Check reads the job's own file: changes not saved are offered for saving first.
    connect(ui->actionCheckInputData, &QAction::triggered, this, [this] {
        if (!hasJob("check") || !modelInfo)
            return;
        const QString file = jobFileToRead("Check Input Data", "checks");
        if (!file.isEmpty())
            modelInfo->onCheckJobFile(file, controller->Cmodal->incompleteOfFile(file));
    });
    connect(ui->actionRestartComp, &QAction::triggered, this, &pqClientMainWindow::onRestart);
    // J
    ui->actionStopCompution->setEnabled(false);
    ui->actionSave_Restart_Files->setEnabled(false);
    connect(ui->actionStopCompution, &QAction::triggered, this, &pqClientMainWindow::deleteThread);
    // K
    monitorLabel = new QLabel(ui->computeToolBar);
    monitorLabel->setPixmap(QPixmap(":/pqWidgets/Icons/pqPlotLineOverTime24.png"));
    ui->computeToolBar->addWidget(monitorLabel);
    monitorStyleBox = new QComboBox(ui->computeToolBar);
    ui->computeToolBar->addWidget(monitorStyleBox);
    for (const char* item : kMonitorItems)
        monitorStyleBox->addItem(item);
    monitorStyleBox->setCurrentIndex(0);
    // L
    progressBar = new QProgressBar(ui->statusbar);
    progressBar->setTextVisible(true);
    // The status bar's messages keep most of its width.
    progressBar->setMaximumWidth(300);
    progressBar->setValue(0);
    ui->statusbar->addPermanentWidget(progressBar, 0);
    // M
    connect(ui->actionEditSettings, &QAction::triggered, this, &pqClientMainWindow::setupSettingsDialog);
    connect(ui->actionUserDefined, &QAction::triggered, this, &pqClientMainWindow::setupInputDialog);
    // The four test actions are wired by the test window.
    connect(ui->actionLoad_Job, &QAction::triggered, this, &pqClientMainWindow::onLoadModelFile);
    connect(ui->actionOpen_Job, &QAction::triggered, this, &pqClientMainWindow::onOpenJob);
    connect(ui->actionResetCamera, &QAction::triggered, this, &pqClientMainWindow::resetCamera);
    connect(ui->actionPositiveX, &QAction::triggered, this, &pqClientMainWindow::resetViewDirectionPosX);
    connect(ui->actionNegativeX, &QAction::triggered, this, &pqClientMainWindow::resetViewDirectionNegX);
    connect(ui->actionPositiveY, &QAction::triggered, this, &pqClientMainWindow::resetViewDirectionPosY);
    connect(ui->actionNegativeY, &QAction::triggered, this, &pqClientMainWindow::resetViewDirectionNegY);
    connect(ui->actionPositiveZ, &QAction::triggered, this, &pqClientMainWindow::resetViewDirectionPosZ);
    connect(ui->actionNegativeZ, &QAction::triggered, this, &pqClientMainWindow::resetViewDirectionNegZ);
    connect(ui->actionShowOrientationAxes, &QAction::toggled, this,
            &pqClientMainWindow::setOrientationAxesVisibility);
    connect(ui->actionShowCenterAxes, &QAction::toggled, this, &pqClientMainWindow::setCenterAxesVisibility);
    connect(ui->actionFileSaveScreenshot, &QAction::triggered, this, &pqClientMainWindow::saveSnapshotSlot);
    connect(ui->actionHelpAbout, &QAction::triggered, this, &pqClientMainWindow::onHelpAbout);
    connect(ui->actionOrvantide, &QAction::triggered, this, &pqClientMainWindow::onHelpOrvantide);
    connect(ui->actionOrvantideTutorial, &QAction::triggered, this, &pqClientMainWindow::onHelpOrvantideTutorial);
    connect(ui->actionTolva, &QAction::triggered, this, &pqClientMainWindow::onHelpTolva);
    connect(ui->actionTheory, &QAction::triggered, this, &pqClientMainWindow::onHelpTheory);
    connect(ui->actionExample, &QAction::triggered, this, &pqClientMainWindow::onHelpExample);
    connect(ui->actionTest_All, &QAction::triggered, this, &pqClientMainWindow::onTest);
    connect(ui->actionTest_Level1, &QAction::triggered, this, &pqClientMainWindow::onTestLevel1);
    connect(ui->actionTest_Level2, &QAction::triggered, this, &pqClientMainWindow::onTestLevel2);
    connect(ui->actionTest_Level3, &QAction::triggered, this, &pqClientMainWindow::onTestLevel3);
    // N
    controller = new vtkModelControll;
    // O
    QWidget* placeholder = ui->dockWidget->widget();
    ui->dockWidget->setWidget(controller->TreeView);
    delete placeholder;
    addDockWidget(Qt::LeftDockWidgetArea, ui->dockWidget);
    addDockWidget(Qt::LeftDockWidgetArea, ui->dockWidget_2);
    controller->setDockWidget(ui->dockWidget_2);
    // P
    connect(controller, &vtkModelControll::JobChanged, modelInfo.data(), &ModelInfo::SetJobName);
    connect(controller, &vtkModelControll::JobChanged, this, &pqClientMainWindow::setCurrentFile);
    connect(controller, &vtkModelControll::JobRenamed, this, &pqClientMainWindow::setTitleInfo);
    // A job deleted while its file runs: the run is stopped with it, and its
    // controls go back to Start.
    connect(controller->Cmodal, &pqCmodal::JobDeleted, this, [this](const QString& file) {
        if (!computeThread || QFileInfo(computeThread->file()).absoluteFilePath() != QFileInfo(file).absoluteFilePath())
            return;
        removeJob(false);
        progressBar->setValue(0);
    });
    // Q
    controller->createDefaultJob();
    // R
    setCentralWidget(controller->View);
    pActiveView::instance()->setCurrent(controller->View);
    // S
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    // T
    ui->animationViewDock->hide();
    ui->cameraToolbar->layout()->setSpacing(0);
    // The docks start wide enough for the item dialogs, and the properties
    // dock gets the larger share of the height.
    controller->TreeView->setHeaderHidden(true);
    resizeDocks({ui->dockWidget, ui->dockWidget_2}, {450, 450}, Qt::Horizontal);
    resizeDocks({ui->dockWidget, ui->dockWidget_2}, {220, 480}, Qt::Vertical);
}

pqClientMainWindow::~pqClientMainWindow()
{
    // A job still there (the window was destroyed without closing) is
    // stopped and waited for first, while the form its removal resets and the
    // view it draws into are still there.
    if (computeThread)
        removeJob(false);
    if (optionsStore) {
        optionsStore->setWorkingPath(QFileInfo(CurrentJobPath).path());
        optionsStore->setRecentFiles(recentFileList);
        optionsStore->setBackgroundColor(backgroundColor);
        optionsStore->writeSettings();
    }
    delete optionsStore;
    delete ui;
    ui = nullptr;
    delete controller;
    delete restartDialog;
}

Monitor* pqClientMainWindow::chart() const { return monitorChart; }
ModelInfo* pqClientMainWindow::tools() const { return modelInfo; }
pqOptionsDialog* pqClientMainWindow::settingsStore() const { return optionsStore; }
pqOptionsDialog* pqClientMainWindow::shownSettingsDialog() const { return settingsDialog; }

void pqClientMainWindow::closeEvent(QCloseEvent* event)
{
    if (!dropUnsavedEditsToQuit()) {
        event->ignore();
        return;
    }
    if (modelInfo)
        modelInfo->terminateEditors();
    if (!stopJobToQuit()) {
        event->ignore();
        return;
    }
    event->accept();
}

void pqClientMainWindow::createDefaultJob() { controller->createDefaultJob(); }
void pqClientMainWindow::createDefaultPreDataSet() { controller->createDefaultPreDataSet(); }
void pqClientMainWindow::createDefaultComponent() { controller->createDefaultComponent(); }

// --- Job control ------------------------------------------------------------

bool pqClientMainWindow::ComputationStarted() const
{
    return ui->actionStart->text() == QLatin1String("Pause");
}

bool pqClientMainWindow::hasJob(const char* what)
{
    if (controller->Cmodal->GetRootItem()->rowCount() > 0)
        return true;
    pqUserPrompt::errorMessage(nullptr, "Error !",
                               QString("There is no job to %1: create or load a job first !").arg(what));
    return false;
}

void pqClientMainWindow::onComputation()
{
    // A run there is pauses and resumes; a new one needs a job.
    if (needNewJob && !hasJob("run"))
        return;
    if (needNewJob) {
        // The run reads the job's own file: changes not saved are offered for saving first.
        const QString path = jobFileToRead("Start", "runs");
        if (path.isEmpty())
            return;
        // The file is found and checked once, when the job is made; a pause
        // or resume of the job never depends on them.
        if (!FileExists(path, "Data file"))
            return;
        if (CheckDataFirst && !modelInfo->CheckDataFile(path))
            return;
        computeThread = new Compute(path);
        monitorChart = new Monitor;
        needNewJob = false;
        jobConnected = false;
    }
    if (ComputationStarted())
        StopComputation();
    else
        StartComputation(true);
}

QString pqClientMainWindow::jobFileToRead(const QString& action, const QString& reads)
{
    // A word left by an earlier run or check is not about this one.
    statusBar()->clearMessage();
    pqCmodal* document = controller->Cmodal;
    pqJob* job = document->getCurrentJob();
    if (!job) {
        hasJob(reads == QLatin1String("runs") ? "run" : "check");
        return QString();
    }
    if (job->fileOfRecord().isEmpty()) {
        // Another file of the job's name in its folder is not the job's.
        const QMessageBox::StandardButton answer = pqUserPrompt::question(
            nullptr, action,
            "The job '" + job->text() + "' has never been saved: " + action + " " + reads +
                " the job's own file, and it has none yet.",
            "Save the job first ? Yes saves it, then " + action + " " + reads + " it.",
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer != QMessageBox::Yes || !document->SaveJob(true))
            return QString();
        return job->fileOfRecord();
    }
    if (!document->hasUnsavedEdits(job))
        return job->fileOfRecord();
    // The file is named with its folder when the job now names another one.
    const QString record = job->fileOfRecord();
    const CreateNewModel* header = document->getCurrentHeader();
    const QString file = header && !pqIsSameFile(header->GetOutPutPrestysDataFilePath(), record)
                             ? record
                             : QFileInfo(record).fileName();
    const QMessageBox::StandardButton answer = pqUserPrompt::question(
        nullptr, action,
        "The job '" + job->text() + "' has changes that are not saved: " + action + " " + reads + " its file '" +
            file + "' as it is on disk.",
        "Save the job first ? Yes saves it, then " + action + " " + reads +
            " it; No " + reads + " the file without the changes.",
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Yes)
        return document->SaveJob(true) ? job->fileOfRecord() : QString();
    if (answer != QMessageBox::No)
        return QString();
    statusBar()->showMessage(action + " " + reads + " '" + file + "' as it is on disk, without the job's unsaved changes.");
    return record;
}

void pqClientMainWindow::StartComputation(bool)
{
    if (!computeThread)
        return;
    QWidget* previous = ui->animationViewDock->widget();
    if (previous != monitorChart) {
        ui->animationViewDock->setWidget(monitorChart);
        if (previous)
            previous->deleteLater();
    }
    ui->animationViewDock->show();
    ui->actionStopCompution->setEnabled(false);
    ui->actionSave_Restart_Files->setEnabled(true);
    if (!jobConnected) {
        // A new run: nothing of it is done yet, whatever the last one reached.
        progressBar->setRange(0, 10000);
        progressBar->setValue(0);
        Compute* job = computeThread;
        connect(monitorStyleBox, QOverload<int>::of(&QComboBox::activated), job, &Compute::monitorStyle);
        connect(job, &Compute::time, monitorChart.data(), &Monitor::showData);
        connect(job, &Compute::seriesData, monitorChart.data(), &Monitor::showSeries);
        connect(job, &Compute::legend, monitorChart.data(), &Monitor::showAxisTitle);
        connect(job, &Compute::clearPrevious, monitorChart.data(), &Monitor::clearPreviousData);
        // The run charts the item chosen before Start, as one chosen while it runs.
        job->monitorStyle(monitorStyleBox->currentIndex());
        connect(job, &Compute::setTotalTime, monitorChart.data(), &Monitor::updateAxisLayout);
        connect(job, &Compute::setEndTime, this, &pqClientMainWindow::onProgressChange);
        connect(job, &Compute::endProgress, this, &pqClientMainWindow::hideProgressBar);
        connect(job, &Compute::currentFile, this, &pqClientMainWindow::setTitleInfo);
        connect(job, &Compute::endThread, this, &pqClientMainWindow::deleteThread);
        connect(job, &Compute::TolvaError, this, &pqClientMainWindow::onTolvaError);
        connect(job, &Compute::TolvaNotice, this, &pqClientMainWindow::onTolvaNotice);
        jobConnected = true;
    }
    ui->actionStart->setIcon(QIcon(":/pqWidgets/Icons/pause24.png"));
    ui->actionStart->setText("Pause");
    if (computeThread->isRunning()) {
        // A paused job returns before its next step: wait for that, then
        // start it again.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        computeThread->wait();
        QApplication::restoreOverrideCursor();
    }
    computeThread->start(QThread::currentThread()->priority());
    monitorChart->show();
}

void pqClientMainWindow::StopComputation()
{
    if (!computeThread)
        return;
    computeThread->onstop();
    ui->actionStart->setIcon(QIcon(":/pqWidgets/Icons/play24.png"));
    ui->actionStopCompution->setEnabled(true);
    ui->actionStart->setText("Resume");
}

void pqClientMainWindow::deleteThread()
{
    if (!computeThread)
        return;
    if (computeThread->status() == -1) {
        const QMessageBox::StandardButton answer = pqUserPrompt::question(
            nullptr, "Stop Tolva", "The simulation has not been completed.",
            "Do you really want to stop the simulation?", QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return;
    }
    const bool ended = sender() == computeThread;
    removeJob(ended);
    // Stopped by the user: nothing of the run is shown as done.
    if (!ended)
        progressBar->setValue(0);
}

void pqClientMainWindow::removeJob(bool later)
{
    if (!computeThread)
        return;
    ui->actionStart->setIcon(QIcon(":/pqWidgets/Icons/play24.png"));
    ui->actionStart->setText("Start");
    ui->actionStopCompution->setEnabled(false);
    // No run is left to write a restart file.
    ui->actionSave_Restart_Files->setEnabled(false);
    Compute* job = computeThread;
    computeThread = nullptr;
    needNewJob = true;
    disconnect(job, nullptr, this, nullptr);
    disconnect(monitorStyleBox, nullptr, job, nullptr);
    job->onstop();
    if (job->isRunning()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        job->wait();
        QApplication::restoreOverrideCursor();
    }
    if (later)
        job->deleteLater();
    else
        delete job;
}

bool pqClientMainWindow::stopJobToQuit()
{
    if (!computeThread)
        return true;
    const QMessageBox::StandardButton answer =
        pqUserPrompt::question(nullptr, QString(), "Tolva is running. Quit Orvantide will stop Tolva.",
                               "Are you sure to quit ?", QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::No)
        return false;
    removeJob(false);
    return true;
}

void pqClientMainWindow::onTolvaError(QString msg)
{
    // The box shows its text as rich text: each of the run's lines (the
    // solver's reasons, then the job's message) on a line of its own.
    QStringList lines = msg.split('\n');
    for (QString& line : lines)
        line = line.toHtmlEscaped();
    pqUserPrompt::errorMessage(nullptr, "Tolva Error !", lines.join("<br>"));
    // The job's run has returned: it is removed without a question.
    removeJob(sender() == computeThread);
}

void pqClientMainWindow::onTolvaNotice(QString line)
{
    // The run goes on: the box only tells.
    pqUserPrompt::warning(this, "Tolva Warning !", line);
}

void pqClientMainWindow::onProgressChange(float a, float b)
{
    // A fixed range: the share of the end time reached, in ten-thousandths.
    progressBar->setRange(0, 10000);
    int value = 0;
    if (a > 0.0f && b > 0.0f) {
        const double share = static_cast<double>(b) / static_cast<double>(a);
        value = share >= 1.0 ? 10000 : static_cast<int>(share * 10000.0);
    }
    progressBar->setValue(value);
}

void pqClientMainWindow::hideProgressBar()
{
    // The run reached its end time: the bar stays full until the next job.
    if (computeThread)
        disconnect(computeThread, &Compute::setEndTime, this, &pqClientMainWindow::onProgressChange);
    progressBar->setRange(0, 10000);
    progressBar->setValue(10000);
}

void pqClientMainWindow::onRestart()
{
    if (needNewJob && !hasJob("restart"))
        return;
    if (!needNewJob) {
        if (ComputationStarted())
            StopComputation();
        else
            StartComputation(true);
        return;
    }
    if (!restartDialog)
        restartDialog = new RestartFile(CurrentJobPath, nullptr);
    restartDialog->setWindowTitle("Restart from ...");
    // A dialog that refused its names (said why) stays unaccepted.
    if (restartDialog->run() != QDialog::Accepted || restartDialog->result() != QDialog::Accepted ||
        restartDialog->getRestartType() == 0)
        return;
    computeThread = new Compute(restartDialog->getXQfileName());
    if (restartDialog->getRestartType() == 2)
        computeThread->driver()->RestartInputFile = restartDialog->getRTfileName().toUtf8().toStdString();
    monitorChart = new Monitor;
    needNewJob = false;
    jobConnected = false;
    StartComputation(true);
}

void pqClientMainWindow::onSaveRestartFile()
{
    if (!computeThread)
        return;
    std::string name;
    computeThread->save(name);
    // A solver kind that writes no restart database says so, as the run log
    // and the console do.
    const std::string refusal = name.empty() ? computeThread->driver()->saveRefusal() : std::string();
    if (!refusal.empty()) {
        pqUserPrompt::warning(this, "Warning", QString::fromStdString(refusal));
        return;
    }
    if (name.empty()) {
        pqUserPrompt::errorMessage(nullptr, "Error !", "Restart file has not been saved !");
        return;
    }
    pqUserPrompt::information(this, "Restart file saved",
                              "Restart file has been saved to " + QString::fromUtf8(name.c_str()) + ".");
}
// The test window fills these.
// A new test window on a folder of the test database; every window opened so
// far searches again. The windows live on after they are closed and go when
// the application quits (which waits for a test run still going).
void pqClientMainWindow::openTestWindow(const QString& folder)
{
    Test* test = new Test(folder);
    connect(this, &pqClientMainWindow::searchFiles, test, &Test::on_findButton_clicked);
    connect(qApp, &QCoreApplication::aboutToQuit, test, [test] { delete test; });
    emit searchFiles();
    test->show();
}

void pqClientMainWindow::onTest() { openTestWindow(QStringLiteral("TestDatabase")); }
void pqClientMainWindow::onTestLevel1() { openTestWindow(QStringLiteral("TestDatabase/Level-1")); }
void pqClientMainWindow::onTestLevel2() { openTestWindow(QStringLiteral("TestDatabase/Level-2")); }
void pqClientMainWindow::onTestLevel3() { openTestWindow(QStringLiteral("TestDatabase/Level-3")); }

// One form: the job's file name and the program's name; the program's name
// alone when there is no job.
void pqClientMainWindow::setTitleInfo(QString jobFile)
{
    if (jobFile.isEmpty()) {
        setWindowTitle(tr("Orvantide"));
        return;
    }
    QString name = strippedName(jobFile);
    // A job path gets its input file's extension; a restart's state file
    // keeps its own.
    if (!name.endsWith(QLatin1String(".xmp")) && !name.endsWith(QLatin1String(".xq")))
        name += QLatin1String(".xmp");
    setWindowTitle(tr("%1[*] - %2").arg(name, tr("Orvantide")));
}

void pqClientMainWindow::on_actionNew_Job_triggered()
{
    // The new job is the current one (the title names it), with no file yet.
    controller->createJob();
    curFile.clear();
}

void pqClientMainWindow::on_actionMaterial_triggered() { controller->createMaterialDefDialog(); }
void pqClientMainWindow::on_actionContact_Component_triggered()
{
    if (hasJob("add a component to"))
        controller->createComponent();
}
void pqClientMainWindow::onCreateJob() { controller->createJob(); }
void pqClientMainWindow::on_actionOutput_PreSysDataSet_triggered()
{
    if (hasJob("add a data set to"))
        controller->createPreSysDataSet();
}
void pqClientMainWindow::on_actionBlock_triggered()
{
    if (hasJob("add a body to"))
        controller->createBlock();
}
void pqClientMainWindow::on_actionSphere_triggered()
{
    if (hasJob("add a body to"))
        controller->createSphere();
}
void pqClientMainWindow::on_actionCylinder_triggered()
{
    if (hasJob("add a body to"))
        controller->createCylinder();
}
void pqClientMainWindow::on_actionOgive_triggered()
{
    if (hasJob("add a body to"))
        controller->createOgive();
}
void pqClientMainWindow::on_actionSaveJob_triggered() { controller->SaveJob(); }
void pqClientMainWindow::on_actionSaveJobAs_triggered() { controller->SaveJobAs(); }
void pqClientMainWindow::on_actionDelete_triggered() { controller->deleteCurrentItem(); }
void pqClientMainWindow::setupInputDialog()
{
    if (hasJob("add a body to"))
        controller->createUserDefined();
}
void pqClientMainWindow::resetCamera() { controller->View->resetCamera(); }
void pqClientMainWindow::resetViewDirectionPosX() { controller->View->resetViewDirectionPosX(); }
void pqClientMainWindow::resetViewDirectionNegX() { controller->View->resetViewDirectionNegX(); }
void pqClientMainWindow::resetViewDirectionPosY() { controller->View->resetViewDirectionPosY(); }
void pqClientMainWindow::resetViewDirectionNegY() { controller->View->resetViewDirectionNegY(); }
void pqClientMainWindow::resetViewDirectionPosZ() { controller->View->resetViewDirectionPosZ(); }
void pqClientMainWindow::resetViewDirectionNegZ() { controller->View->resetViewDirectionNegZ(); }
void pqClientMainWindow::setOrientationAxesVisibility(bool visible)
{
    controller->View->setOrientationAxesVisibility(visible);
}
void pqClientMainWindow::setCenterAxesVisibility(bool visible) { controller->View->setCenterAxesVisibility(visible); }

bool pqClientMainWindow::dropUnsavedEditsToQuit()
{
    const QStringList jobs = controller->Cmodal->jobsWithUnsavedEdits();
    if (jobs.isEmpty())
        return true;
    return pqUserPrompt::question(nullptr, "Unsaved changes",
                                  "The job" + QString(jobs.size() > 1 ? "s '" : " '") + jobs.join("', '") +
                                      "' " + (jobs.size() > 1 ? "have" : "has") + " changes that are not saved.",
                                  "Quit Orvantide without saving them ?", QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::No) == QMessageBox::Yes;
}

void pqClientMainWindow::quit()
{
    // Unsaved changes of a loaded job are asked about first; a running job
    // is asked as closing the window asks, and stopped and waited for before
    // the event loop ends.
    if (!dropUnsavedEditsToQuit() || !stopJobToQuit())
        return;
    QCoreApplication::quit();
}

void pqClientMainWindow::onHelpAbout()
{
    auto* dialog = new pqClientAboutDialog(this);
    dialog->show();
}

// --- Settings ---------------------------------------------------------------

void pqClientMainWindow::setMonitorState(bool monitor)
{
    MonitorState = monitor;
    if (optionsStore) {
        optionsStore->setMonitorState(monitor);
        optionsStore->writeSettings();
    }
}

void pqClientMainWindow::setCheckDataFirst(bool check)
{
    CheckDataFirst = check;
    if (optionsStore) {
        optionsStore->setCheckDataFirst(check);
        optionsStore->writeSettings();
    }
}

void pqClientMainWindow::setupSettingsDialog()
{
    if (!settingsDialog) {
        settingsDialog = new pqOptionsDialog;
        settingsDialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    connect(settingsDialog.data(), &pqOptionsDialog::MonitorStateChanged, ui->actionMonitor, &QAction::setChecked,
            Qt::UniqueConnection);
    connect(settingsDialog.data(), &pqOptionsDialog::CheckDataFirstChanged, ui->actionCheckDataFormat,
            &QAction::setChecked, Qt::UniqueConnection);
    settingsDialog->show();
}

// --- Job files --------------------------------------------------------------

void pqClientMainWindow::openJobFileDialog(const QString& objectName, const QString& caption,
                                           void (pqClientMainWindow::*slot)(const QStringList&))
{
    auto* dialog = new QFileDialog(this, caption, WorkingPath,
                                   tr("Orvantide model file (*.xmp);;All files (*)"));
    dialog->setObjectName(objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    connect(dialog, &QFileDialog::filesSelected, this, slot);
    dialog->show();
}

// Open Job adds a job for a file without reading it; Load Job reads the whole
// model: each dialog's caption says which.
void pqClientMainWindow::onOpenJob()
{
    openJobFileDialog("FileOpenJobDialog", tr("Open Job"), &pqClientMainWindow::OpenJob);
}

void pqClientMainWindow::onLoadModelFile()
{
    openJobFileDialog("FileLoadModelStateDialog", tr("Load Job From"),
                      static_cast<void (pqClientMainWindow::*)(const QStringList&)>(&pqClientMainWindow::LoadModelFile));
}

bool pqClientMainWindow::selectJobOfFile(const QString& file)
{
    pqJob* job = controller->Cmodal->jobOfFile(file);
    if (!job)
        return false;
    controller->Cmodal->setCurrentJobIndex(job);
    if (auto* header = qobject_cast<CreateNewModel*>(job->getBodyDlg()))
        CurrentJobPath = header->getFilePath();
    setTitleInfo(CurrentJobPath);
    return true;
}

void pqClientMainWindow::OpenJob(const QStringList& files)
{
    for (const QString& file : files) {
        // A file already in the tree is not added twice: its job is selected.
        if (selectJobOfFile(file))
            continue;
        controller->OpenJob(file);
        CurrentJobPath = jobPathOf(file);
        if (optionsStore) {
            optionsStore->setWorkingPath(QFileInfo(file).path());
            optionsStore->writeSettings();
        }
        setTitleInfo(CurrentJobPath);
    }
}

void pqClientMainWindow::LoadModelFile(const QStringList& Files)
{
    for (const QString& file : Files)
        LoadModelFile(file);
}

void pqClientMainWindow::LoadModelFile(const QString& File)
{
    // The job of the tree that stands for this file is read again in its
    // place; its changes not saved are dropped only when the user says so.
    pqCmodal* document = controller->Cmodal;
    pqJob* previous = document->jobOfFile(File);
    if (previous && document->hasUnsavedEdits(previous) &&
        pqUserPrompt::question(nullptr, "Load Job",
                               "The job '" + previous->text() + "' in the tree stands for '" +
                                   QFileInfo(File).fileName() + "' and has changes that are not saved.",
                               "Read the file in its place and drop them ? No shows the job of the tree, and the "
                               "file is not read.",
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        selectJobOfFile(File);
        return;
    }
    QString why;
    std::unique_ptr<LathwerkXmlElement> root = LathwerkXmlParser::parseFile(File, &why);
    if (!root) {
        pqUserPrompt::errorMessage(nullptr, "Error !", "The job file cannot be loaded: " + why);
        return;
    }
    // A load may stop on a message that waits for the user: until the load
    // has ended the window's actions wait too, so that nothing saves,
    // deletes or runs the half-loaded job.
    QList<QPointer<QAction>> paused;
    for (QAction* action : findChildren<QAction*>())
        if (action->isEnabled()) {
            action->setEnabled(false);
            paused << action;
        }
    const bool loaded = controller->LoadModelFile(root.get(), File, previous);
    for (const QPointer<QAction>& action : paused)
        if (action)
            action->setEnabled(true);
    if (!loaded)
        return;
    // The loaded model fills the view.
    controller->View->resetCamera();
    setCurrentFile(File);
    CurrentJobPath = jobPathOf(File);
    if (optionsStore) {
        optionsStore->setWorkingPath(QFileInfo(File).path());
        optionsStore->setRecentFiles(recentFileList);
        optionsStore->writeSettings();
    }
    setTitleInfo(CurrentJobPath);
}

void pqClientMainWindow::setCurrentFile(const QString& fileName)
{
    curFile = fileName;
    if (!curFile.isEmpty() && !curFile.endsWith(".xmp"))
        curFile += ".xmp";
    setWindowModified(false);
    if (!curFile.isEmpty()) {
        recentFileList.removeAll(curFile);
        recentFileList.prepend(curFile);
        updateRecentFileActions();
    }
    setTitleInfo(curFile);
}

void pqClientMainWindow::updateRecentFileActions()
{
    for (auto it = recentFileList.begin(); it != recentFileList.end();) {
        if (QFile::exists(*it))
            ++it;
        else
            it = recentFileList.erase(it);
    }
    for (int i = 0; i < 5; ++i) {
        if (i < recentFileList.size()) {
            // Files of the same name are told apart by their folders.
            QString shown = strippedName(recentFileList[i]);
            for (int j = 0; j < recentFileList.size() && j < 5; ++j)
                if (j != i && strippedName(recentFileList[j]) == shown) {
                    shown += QStringLiteral("  (%1)").arg(QDir::toNativeSeparators(QFileInfo(recentFileList[i]).absolutePath()));
                    break;
                }
            const QString text = tr("&%1 %2").arg(QString::number(i + 1), shown);
            recentFileActs[i]->setText(text);
            recentFileActs[i]->setData(recentFileList[i]);
            recentFileActs[i]->setToolTip(recentFileList[i]);
            recentFileActs[i]->setStatusTip(recentFileList[i]);
            recentFileActs[i]->setVisible(true);
        } else {
            recentFileActs[i]->setVisible(false);
        }
    }
}

QString pqClientMainWindow::strippedName(const QString& fullFileName) const
{
    return QFileInfo(fullFileName).fileName();
}

void pqClientMainWindow::openRecentFile()
{
    if (auto* action = qobject_cast<QAction*>(sender()))
        LoadModelFile(action->data().toString());
}

// --- Manuals ----------------------------------------------------------------

void pqClientMainWindow::openManual(const QString& fileName)
{
    openDocument(pqXMLUtil::directoryOf("doc").absoluteFilePath(fileName));
}

void pqClientMainWindow::onHelpOrvantide() { openManual("Orvantide_Manual.pdf"); }
void pqClientMainWindow::onHelpOrvantideTutorial() { openManual("Orvantide_Tutorial.pdf"); }
void pqClientMainWindow::onHelpTolva() { openManual("TOLVAPP_Manual.pdf"); }
void pqClientMainWindow::onHelpTheory() { openManual("TOLVAPP_Theory_Manual.pdf"); }
void pqClientMainWindow::onHelpExample() { openManual("Example_Manual.pdf"); }

void pqClientMainWindow::openDocument(const QString& path)
{
    if (!QFile::exists(path)) {
        const QFileInfo info(path);
        pqUserPrompt::errorMessage(nullptr, "Error !",
                                   "The manual is not installed: " + info.fileName() + " is not in '" +
                                       info.absolutePath() + "'.");
        return;
    }
    const QUrl url = QUrl::fromLocalFile(path);
    const bool opened = urlOpener() ? urlOpener()(url) : QDesktopServices::openUrl(url);
    if (!opened)
        pqUserPrompt::errorMessage(nullptr, "Error !",
                                   "The manual " + QFileInfo(path).fileName() +
                                       " cannot be shown: no program for PDF files is set up on this desktop.");
}

// --- Pictures and colours ---------------------------------------------------

void pqClientMainWindow::saveSnapshotSlot()
{
    auto grab = vtkSmartPointer<vtkWindowToImageFilter>::New();
    grab->SetInput(controller->View->getRenwin());
    grab->Update();
    saveSnapshot(grab->GetOutput());
}

namespace {
// The formats a screenshot is written in: its file name's extension names one.
struct SnapshotFormat
{
    const char* suffix;
    vtkImageWriter* (*make)();
};
const SnapshotFormat kSnapshotFormats[] = {
    {"png", [] { return static_cast<vtkImageWriter*>(vtkPNGWriter::New()); }},
    {"bmp", [] { return static_cast<vtkImageWriter*>(vtkBMPWriter::New()); }},
    {"tif", [] { return static_cast<vtkImageWriter*>(vtkTIFFWriter::New()); }},
    {"tiff", [] { return static_cast<vtkImageWriter*>(vtkTIFFWriter::New()); }},
    {"jpg", [] { return static_cast<vtkImageWriter*>(vtkJPEGWriter::New()); }},
    {"jpeg", [] { return static_cast<vtkImageWriter*>(vtkJPEGWriter::New()); }},
};

// The writer for that file name's extension; null for another one.
vtkSmartPointer<vtkImageWriter> SnapshotWriterFor(const QString& name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    for (const SnapshotFormat& f : kSnapshotFormats)
        if (suffix == QLatin1String(f.suffix))
            return vtkSmartPointer<vtkImageWriter>::Take(f.make());
    return nullptr;
}

// A new file beside path that nobody else uses (created empty, with the
// permissions a new file gets); empty, with the reason, when none can be made.
QString NewFileBeside(const QString& path, QString* reason)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name =
            path + QStringLiteral(".%1.part").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        QFile file(name);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return name;
        *reason = file.errorString();
        // Only a name taken already is tried again: anything else is the folder's refusal.
        if (!QFileInfo::exists(name))
            break;
    }
    return QString();
}
} // namespace

void pqClientMainWindow::saveSnapshot(vtkImageData* image)
{
    const QString filter = "PNG image (*.png);;BMP image (*.bmp);;TIFF image (*.tif *.tiff);;JPG image (*.jpg *.jpeg)";
    const QString name = pqUserPrompt::saveFileName(this, tr("Save Screenshot"), QString(), filter);
    if (name.isEmpty())
        return;
    const QFileInfo chosen(name);
    const QString path = chosen.absoluteFilePath();
    // The file holds the format its name says: a name saying none is refused.
    vtkSmartPointer<vtkImageWriter> writer = SnapshotWriterFor(name);
    if (!writer) {
        pqUserPrompt::warning(this, "Save Screenshot",
                              "The screenshot cannot be saved to file '" + path +
                                  "': its name must end in .png, .bmp, .tif or .jpg, the format it is written in.");
        return;
    }
    // The picture is written beside the file, then put in its place: a
    // failed write leaves the file there as it was. A link is written through.
    const QString target = chosen.isSymLink() ? chosen.symLinkTarget() : path;
    QString reason;
    const QString part = NewFileBeside(target, &reason);
    if (part.isEmpty()) {
        pqUserPrompt::warning(this, "Unable to open file",
                              "The screenshot file '" + path + "' cannot be written: " + reason);
        return;
    }
    writer->SetInputData(image);
    const QByteArray encoded = QFile::encodeName(part);
    writer->SetFileName(encoded.constData());
    writer->Write();
    const unsigned long error = writer->GetErrorCode();
    if (error != vtkErrorCode::NoError) {
        // Some writers tell a full disk only as a failed write.
        const bool full = QStorageInfo(QFileInfo(part).absolutePath()).bytesAvailable() == 0;
        QFile::remove(part);
        reason = error == vtkErrorCode::OutOfDiskSpaceError || full ? QStringLiteral("the disk is full")
                 : error == vtkErrorCode::CannotOpenFileError
                     ? QStringLiteral("the file cannot be opened")
                     : QStringLiteral("the image writer failed (code %1)").arg(error);
        pqUserPrompt::warning(this, "Unable to open file",
                              "The screenshot file '" + path + "' cannot be written: " + reason);
        return;
    }
    // A file replaced keeps its permissions.
    if (QFileInfo::exists(target))
        QFile::setPermissions(part, QFileInfo(target).permissions());
    if (std::rename(encoded.constData(), QFile::encodeName(target).constData()) != 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(part);
        pqUserPrompt::warning(this, "Unable to open file",
                              "The screenshot file '" + path + "' cannot be written: " + reason);
        return;
    }
    pqUserPrompt::information(this, "Save Screenshot", "The screenshot has been saved to file '" + path + "'.");
}

void pqClientMainWindow::on_actionBackgroundColor_triggered()
{
    const QColor color = pqUserPrompt::color(this, QString(), QColor(0, 255, 0));
    if (!color.isValid())
        return;
    backgroundColor = color;
    controller->SetBackground(color.redF(), color.greenF(), color.blueF());
}

void pqClientMainWindow::onToolsPythonShell()
{
    pqUserPrompt::information(nullptr, "Orvantide", "Python Shell not available");
}
