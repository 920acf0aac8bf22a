#pragma once
// Helpers of the converter tests: the application object, scratch folders
// under TEST_TMPDIR, the fixtures, and the programs built beside the test.

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <memory>

namespace convertertest {

// One QApplication for the whole test program (the window tests need it),
// offscreen unless the caller chose a platform; the programs the tests start
// inherit the choice. It stays alive to the end of the process: Qt's offscreen platform leaves
// a few objects behind when the application object is destroyed.
class ApplicationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test_converter";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
        (void)app;
    }
};

inline QString Fixture(const char* name)
{
    return QStringLiteral(ORVANTIDE_SOURCE_DIR "/tests/converter/fixtures/") + QLatin1String(name);
}

// A fresh scratch folder, removed with the object.
inline std::unique_ptr<QTemporaryDir> ScratchDir()
{
    const char* base = std::getenv("TEST_TMPDIR");
    const QString root = base && *base ? QString::fromLocal8Bit(base) : QDir::tempPath() + QLatin1Char('/');
    auto dir = std::make_unique<QTemporaryDir>(root + QStringLiteral("converter-XXXXXX"));
    EXPECT_TRUE(dir->isValid());
    return dir;
}

inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

struct ProgramRun
{
    int Exit = -1;
    QByteArray Out;
    QByteArray Err;
};

// Runs a program built beside the test program in folder, to its end.
inline ProgramRun RunProgram(const QString& program, const QStringList& args, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QCoreApplication::applicationDirPath() + QLatin1Char('/') + program, args);
    ProgramRun run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.Exit = process.exitCode();
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    return run;
}

// A file-size limit of `bytes` on this process and the programs it starts
// (it stands for a full disk: the first write past it goes through in part),
// with SIGXFSZ ignored so that such a write fails instead of ending the
// process. Set is whether both were set. The limit and the signal are as
// they were again at Restore() or at the end.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        if (getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
            return;
        m_previous = std::signal(SIGXFSZ, SIG_IGN);
        m_restore = true;
        rlimit small = m_saved;
        small.rlim_cur = bytes;
        Set = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() { Restore(); }
    void Restore()
    {
        if (!m_restore)
            return;
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previous);
        m_restore = false;
    }
    bool Set = false;

private:
    rlimit m_saved{};
    void (*m_previous)(int) = SIG_DFL;
    bool m_restore = false;
};

} // namespace convertertest
