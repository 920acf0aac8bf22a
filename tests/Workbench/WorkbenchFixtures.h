#pragma once
// Shared set-up of the workbench tests: the settings store and the
// installation root live in temporary folders (set by each test program's
// main), and every test starts from an empty store.
#include "WayfrontShared.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Points the store (XDG_CONFIG_HOME) and the installation root
// (ORVANTIDE_ROOT, with the material definition file) at temporary folders;
// call before the QApplication exists.
inline void IsolateWorkbenchFolders()
{
    static QTemporaryDir config(QDir::tempPath() + "/orvantide-config-XXXXXX");
    static QTemporaryDir root(QDir::tempPath() + "/orvantide-root-XXXXXX");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("ORVANTIDE_ROOT", root.path().toLocal8Bit());
    QDir(root.path()).mkpath("data/work");
    // Loading a job reads the material definition file from <root>/bin.
    QDir(root.path()).mkpath("bin");
    QFile::copy(ORVANTIDE_SOURCE_DIR "/tests/Model/data/root/bin/material_definition.def",
                root.path() + "/bin/material_definition.def");
}

inline QSettings Store() { return QSettings("Velmora", "Orvantide"); }

// Empties the store and the shared values.
inline void ClearStore()
{
    QSettings settings("Velmora", "Orvantide");
    settings.clear();
    settings.sync();
    QFile::remove(settings.fileName());
    WorkingPath.clear();
    TextEditor.clear();
    ParaViewPath.clear();
    DiffTool.clear();
    MonitorState = false;
    CheckDataFirst = false;
    CurrentJobPath.clear();
}

// The store's file; it exists only once something was written.
inline QString StoreFile() { return QSettings("Velmora", "Orvantide").fileName(); }

class EmptyStore : public ::testing::Test
{
protected:
    void SetUp() override { ClearStore(); }
    void TearDown() override { ClearStore(); }
};

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

// A job file the workbench wrote: the checker passes it and the console
// solver runs three steps of it (both programs lie beside the test program).
inline void ExpectCheckedAndRun(const QString& path)
{
    SCOPED_TRACE(path.toStdString());
    const QString bin = QCoreApplication::applicationDirPath();
    const QString folder = QFileInfo(path).absolutePath();
    QProcess checker;
    checker.setWorkingDirectory(folder);
    checker.setProcessChannelMode(QProcess::MergedChannels);
    checker.start(bin + "/Scrutel", {path});
    ASSERT_TRUE(checker.waitForFinished(300000));
    EXPECT_EQ(checker.exitCode(), 0) << checker.readAll().toStdString();
    QProcess solver;
    solver.setWorkingDirectory(folder);
    solver.setProcessChannelMode(QProcess::MergedChannels);
    solver.start(bin + "/tolvapp", {path, "-nsteps", "3"});
    ASSERT_TRUE(solver.waitForFinished(300000));
    EXPECT_EQ(solver.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(solver.exitCode(), 0) << solver.readAll().toStdString();
}

#include <ostream>

// Texts in failure messages as text, not as their 2-byte units.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// A file's bytes ("missing" where it cannot be read), and a file written
// whole with the given bytes.
inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
}

inline void WriteText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

#include <csignal>
#include <sys/resource.h>

// Runs act while the process may write no file longer than 64 bytes (as on
// a full disk), the signal of a longer write ignored; then both as before.
template <typename Act>
void WithFilesOf64BytesAtMost(Act act)
{
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 64;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    act();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
}
