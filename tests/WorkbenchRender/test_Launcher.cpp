// The workbench program on the X server: it maps its window, ends with exit
// code 0 on Ctrl+Q and stores its settings; given a job file it loads it.
#include "Workbench/WorkbenchFixtures.h"

#include "pqClientMainWindow.h"
#include "vtkModelControll.h"
#include "pqCmodal.h"
#include "pqUserPrompt.h"

#include <QProcess>
#include <QSettings>
#include <QStandardItem>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

namespace {
// Runs xdotool with the arguments; its standard output, trimmed.
QString XDoTool(const QStringList& arguments, int timeoutMs = 60000)
{
    QProcess p;
    p.start("xdotool", arguments);
    if (!p.waitForFinished(timeoutMs))
        p.kill();
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

struct LaunchResult
{
    int exitCode = -1;
    bool mapped = false;
    QString config; // the settings file the program wrote
};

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
    if (!program.waitForStarted())
        return run;
    const QString pid = QString::number(program.processId());
    // --sync waits until a matching window is mapped.
    const QString window =
        XDoTool({"search", "--sync", "--onlyvisible", "--pid", pid, "--name", QString(title).replace(".", "\\.")})
            .section('\n', 0, 0);
    run.mapped = !window.isEmpty();
    if (run.mapped) {
        XDoTool({"windowfocus", "--sync", window});
        XDoTool({"key", "--clearmodifiers", "ctrl+q"});
    }
    if (!program.waitForFinished(60000)) {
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
