// The workbench program on the X server: it maps its window, ends with exit
// code 0 on Ctrl+Q and stores its settings; given a job file it loads it.
#include "Workbench/WorkbenchFixtures.h"

#include "pqClientMainWindow.h"
#include "vtkModelControll.h"
#include "pqCmodal.h"
#include "pqUserPrompt.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QStandardItem>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

namespace {
// A bound on each wait that only a program that hangs reaches: the waits
// end on the condition itself, however busy the machine.
constexpr int kBoundMs = 300000;

// Runs xdotool with the arguments; its standard output, trimmed.
QString XDoTool(const QStringList& arguments)
{
    QProcess p;
    p.start("xdotool", arguments);
    if (!p.waitForFinished(kBoundMs))
        p.kill();
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

struct LaunchResult
{
    int exitCode = -1;
    bool mapped = false;
    QString config; // the settings file the program wrote
};

// The program's mapped window of that title, looked for until it is there
// or the program has ended; empty when it never came.
QString WaitForWindow(QProcess& program, const QString& title)
{
    const QString pid = QString::number(program.processId());
    const QString name = QString(title).replace(".", "\\.");
    QElapsedTimer clock;
    clock.start();
    while (program.state() == QProcess::Running && clock.elapsed() < kBoundMs) {
        const QString window = XDoTool({"search", "--onlyvisible", "--pid", pid, "--name", name}).section('\n', 0, 0);
        if (!window.isEmpty())
            return window;
        program.waitForFinished(100);
    }
    return QString();
}

// Starts the program, waits for a window whose title is `title`, sends it
// Ctrl+Q and waits for the program to end.
LaunchResult RunWorkbench(const QStringList& arguments, const QString& title)
{
    LaunchResult run;
    QTemporaryDir config;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("QT_QPA_PLATFORM", "xcb");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(WORKBENCH_PROGRAM, arguments);
    if (!program.waitForStarted(kBoundMs))
        return run;
    const QString window = WaitForWindow(program, title);
    run.mapped = !window.isEmpty();
    if (run.mapped) {
        XDoTool({"windowfocus", "--sync", window});
        XDoTool({"key", "--clearmodifiers", "ctrl+q"});
    }
    if (!program.waitForFinished(kBoundMs)) {
        program.kill();
        program.waitForFinished();
        return run;
    }
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2;
    QFile conf(config.path() + "/Velmora/Orvantide.conf");
    if (conf.open(QIODevice::ReadOnly))
        run.config = QString::fromUtf8(conf.readAll());
    return run;
}
} // namespace

TEST(Launcher, CtrlQEndsTheProgramWithZeroAndStoresTheSettings)
{
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    const LaunchResult run = RunWorkbench({}, "Job1.xmp - Orvantide");
    EXPECT_TRUE(run.mapped);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.config.contains("workingPath=")) << run.config.toStdString();
    EXPECT_TRUE(run.config.contains("[BackgroundColor]")) << run.config.toStdString();
}

TEST(Launcher, AJobFileGivenIsLoaded)
{
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    const QString job = ORVANTIDE_SOURCE_DIR "/examples/block-impact/block_impact.xmp";
    const LaunchResult run = RunWorkbench({job}, "block_impact.xmp - Orvantide");
    EXPECT_TRUE(run.mapped);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.config.contains("block_impact.xmp")) << run.config.toStdString();
}

TEST(Launcher, TheExampleJobLoadsIntoTheTree)
{
    ClearStore();
    pqUserPromptRecorder prompts; // answers any box the body dialogs may need
    auto window = std::make_unique<pqClientMainWindow>();
    window->show();
    window->LoadModelFile(QString(ORVANTIDE_SOURCE_DIR "/examples/block-impact/block_impact.xmp"));
    QStandardItem* root = window->modelController()->Cmodal->GetRootItem();
    ASSERT_EQ(root->rowCount(), 2);
    EXPECT_EQ(root->child(1)->text(), "block_impact");
    EXPECT_EQ(window->windowTitle(), "block_impact.xmp[*] - Orvantide");
    window.reset();
    ClearStore();
}
