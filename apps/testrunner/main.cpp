// Benchrun [-I dataPath] [-O tempPath] [-L level] [-N nsteps] [-T seconds] [--help]
//
// Runs every case of the test database (or of one level) through the console
// solver beside this program, each in a fresh copy below the output root,
// and compares each new step listing with the case's reference listing. A
// case still running after its time limit is stopped and fails. One verdict
// line per case goes to the console and to "Benchrun.log" in the output
// root; a case that cannot be read (its folder a file, its input or its
// descriptor missing or unreadable) is named and skipped. Exit status: 0
// when every case passed, or after --help; 1 for a bad command line or an
// output root inside the database; 2 when a case failed or was skipped, or
// no case was found.

#include "TestLayout.h"
#include "mpm/Platform.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace {

QString dataPath;
QString tempPath;
int testLevel = 0;
int nsteps = 0;
// Seconds a case may run before it is stopped; the longest case of the
// database takes well under a minute.
const int DefaultTimeLimit = 300;
int timeLimit = DefaultTimeLimit;
QFile logFile;
QStringList caseList;
QStringList copyList;
QPointer<QProcess> solverProcess;

// Cases whose input could not be copied (by index in caseList).
QList<bool> copyFailed;
// Why a case cannot be run, or empty (by index in caseList).
QStringList caseProblems;

void console(const QString& text)
{
    std::cout << text.toLocal8Bit().constData() << std::endl;
}

// Set when a write to the log failed (a full disk, a FIFO's reader gone).
bool logFailed = false;

void both(const QString& text)
{
    console(text);
    if (logFile.isOpen() && !logFailed) {
        const QByteArray line = text.toLocal8Bit() + '\n';
        logFailed = logFile.write(line) != line.size() || !logFile.flush();
    }
}

// The program's status once the verdicts have reached the console and the
// log: a console or log that could not be written (a full device, a reader
// that went away) has lost them, so the run, which went on to its end,
// fails with 2 and says why on a stream that still takes it.
int WrittenStatus(int status)
{
    std::cout.flush();
    const bool consoleWritten = std::cout.good() && std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!consoleWritten) {
        const char* line = "*** Error *** The console output could not be written";
        std::cerr << line << std::endl;
        if (logFile.isOpen() && !logFailed)
            logFailed = logFile.write(QByteArray(line) + '\n') < 0 || !logFile.flush();
    }
    if (logFailed)
        std::cerr << "*** Error *** The log " << logFile.fileName().toLocal8Bit().constData()
                  << " could not be written: " << logFile.errorString().toLocal8Bit().constData() << std::endl;
    return consoleWritten && !logFailed ? status : 2;
}

void printUsage()
{
    std::cout << "Usage: Benchrun [options] \n"
              << "Options:\n"
              << "   -I dataPath  Set the root directory of input test files.\n"
              << "   -O tempPath  Set the root directory of output results files.\n"
              << "   -L level     Set the test level (level = 0 for all levels).\n"
              << "   -N nsteps    Only test nsteps.\n"
              << "   -T seconds   Stop a case that runs longer (default " << DefaultTimeLimit << ").\n"
              << "   --help       Display this information.\n\n";
}

enum Verdict { Passed, Failed, Skiped };

void verdictLine(Verdict v)
{
    static const char* const names[] = {"Passed", "Failed", "Skiped"};
    const QString date = QDate::currentDate().toString(Qt::ISODate);
    const QString time = QTime::currentTime().toString(Qt::ISODate);
    both(QStringLiteral("  %1 ( %2  %3) ").arg(QLatin1String(names[v]), date, time));
}

// A whole decimal integer in min..max, nothing else.
bool readInteger(const QString& text, int min, int max, int& value)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok, 10);
    if (!ok || text.trimmed() != text || v < min || v > max)
        return false;
    value = static_cast<int>(v);
    return true;
}

enum class Options { Run, Help, Bad };

// Reads the options; Bad after the error line for a bad command line, Help
// when the usage text is all that was asked for.
Options parseOptions(const QStringList& args, bool& outputGiven)
{
    bool help = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help")) {
            help = true;
            continue;
        }
        const bool takesValue = a == QLatin1String("-I") || a == QLatin1String("-O") || a == QLatin1String("-L") ||
                                a == QLatin1String("-N") || a == QLatin1String("-T");
        if (!takesValue) {
            console(QStringLiteral("*** Error *** Invalid option: ") + a);
            return Options::Bad;
        }
        if (i + 1 >= args.size()) {
            console(QStringLiteral("*** Error *** Missing value of option: ") + a);
            return Options::Bad;
        }
        const QString value = args[++i];
        bool valid = true;
        if (a == QLatin1String("-I") || a == QLatin1String("-O")) {
            valid = !value.isEmpty();
            if (valid && a == QLatin1String("-I"))
                dataPath = TestLayout::absoluteFolder(value);
            else if (valid) {
                tempPath = TestLayout::absoluteFolder(value);
                outputGiven = true;
            }
        } else if (a == QLatin1String("-L")) {
            valid = readInteger(value, 0, 3, testLevel);
        } else if (a == QLatin1String("-N")) {
            valid = readInteger(value, 0, 2147483647, nsteps);
        } else {
            // The wait is counted in milliseconds in an int.
            valid = readInteger(value, 1, 2147483, timeLimit);
        }
        if (!valid) {
            console(QStringLiteral("*** Error *** Invalid value of option: ") + a + QLatin1Char(' ') + value);
            return Options::Bad;
        }
    }
    if (help) {
        printUsage();
        return Options::Help;
    }
    return Options::Run;
}

QString testRoot()
{
    if (testLevel == 0)
        return dataPath;
    return dataPath + QStringLiteral("Level-") + QString::number(testLevel) + QLatin1Char('/');
}

// Finds the cases and copies each afresh below the output root; false when
// there is nothing to run.
bool collectTests()
{
    caseList.clear();
    copyList.clear();
    copyFailed.clear();
    caseProblems.clear();
    const QString root = testRoot();
    if (!QFileInfo(root).isDir()) {
        both(QStringLiteral("*** Error *** Test root (") + root + QStringLiteral(") does not exist !"));
        return false;
    }
    caseList = TestLayout::findCases(root);
    if (caseList.isEmpty()) {
        both(QStringLiteral("*** Error *** No test case in (") + root + QStringLiteral(") !"));
        return false;
    }
    for (const QString& source : caseList) {
        const QString target = TestLayout::mirroredPath(source, dataPath, tempPath);
        const QString problem = TestLayout::caseProblem(source);
        copyList.append(target);
        caseProblems.append(problem);
        copyFailed.append(problem.isEmpty() && (target.isEmpty() || !TestLayout::copyCase(source, target)));
    }
    return true;
}

// Runs every case; true when every case passed.
bool runTests()
{
    bool allPassed = true;
    solverProcess = new QProcess;
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/tolvapp");
    solverProcess->setProgram(program);
    solverProcess->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    for (int i = 0; i < copyList.size(); ++i) {
        if (!caseProblems[i].isEmpty()) {
            // A case that cannot be read: no case folder, or no input file
            // or descriptor that reads.
            both(QStringLiteral("Testing: ") + TestLayout::casePath(caseList[i]));
            both(QStringLiteral("*** Error *** ") + caseProblems[i] + QStringLiteral(" !"));
            verdictLine(Skiped);
            allPassed = false;
            continue;
        }
        if (copyFailed[i]) {
            both(QStringLiteral("Testing: ") + TestLayout::casePath(caseList[i]));
            both(QStringLiteral("*** Error *** Cannot copy ") + caseList[i] + QStringLiteral(" !"));
            verdictLine(Skiped);
            allPassed = false;
            continue;
        }
        const QString path = TestLayout::casePath(copyList[i]);
        // A case name that holds a dot is handed over with its extension:
        // the solver would take the part after the dot for one.
        QStringList arguments{QFileInfo(path).fileName().contains(QLatin1Char('.')) ? copyList[i] : path};
        if (nsteps > 0)
            arguments << QStringLiteral("-nsteps") << QString::number(nsteps);
        console(QStringLiteral("Command line:  ") + program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));
        solverProcess->setStandardOutputFile(path + QStringLiteral(".log"), QIODevice::Truncate);
        solverProcess->setArguments(arguments);
        both(QStringLiteral("Testing: ") + path);
        solverProcess->start();
        if (!solverProcess->waitForStarted(-1)) {
            both(QStringLiteral("*** Error *** Cannot start ") + program + QStringLiteral(" !"));
            verdictLine(Skiped);
            allPassed = false;
            continue;
        }
        if (!solverProcess->waitForFinished(timeLimit * 1000)) {
            solverProcess->kill();
            solverProcess->waitForFinished(-1);
            both(QStringLiteral("*** Error *** The case ran longer than %1 s and was stopped !").arg(timeLimit));
            verdictLine(Failed);
            allPassed = false;
            continue;
        }
        if (solverProcess->exitStatus() != QProcess::NormalExit || solverProcess->exitCode() != 0) {
            verdictLine(Skiped);
            allPassed = false;
            continue;
        }
        const QString reference = TestLayout::casePath(caseList[i]) + QStringLiteral(".sta");
        if (!QFileInfo(reference).isFile()) {
            both(QStringLiteral("*** Error *** The reference listing ") + reference + QStringLiteral(" is missing !"));
            verdictLine(Failed);
            allPassed = false;
            continue;
        }
        const bool same = TestLayout::sameListing(path + QStringLiteral(".sta"), reference, nsteps > 0);
        verdictLine(same ? Passed : Failed);
        allPassed = allPassed && same;
    }
    delete solverProcess;
    return allPassed;
}

// False when path (links followed) is a FIFO that no program reads: opening
// it to write would wait for a reader without end. A device or a FIFO that
// is read is written through.
bool readerOfFifo(const QString& path)
{
    struct stat info;
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &info) != 0 || !S_ISFIFO(info.st_mode))
        return true;
    const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Platform::IgnoreBrokenPipe();
    QCoreApplication app(argc, argv);
    dataPath = TestLayout::databaseRoot(QCoreApplication::applicationDirPath());
    tempPath = QDir::tempPath() + QLatin1Char('/');

    bool outputGiven = false;
    switch (parseOptions(QCoreApplication::arguments(), outputGiven)) {
    case Options::Bad:
        return 1;
    case Options::Help:
        return 0;
    case Options::Run:
        break;
    }

    const QString overlap = TestLayout::overlapError(dataPath, tempPath);
    if (outputGiven && !overlap.isEmpty()) {
        console(overlap);
        return 1;
    }
    if (!outputGiven) {
        // A private folder of our own: fixed names in the shared temporary
        // folder could be links planted by another user.
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/Benchrun-XXXXXX"));
        if (!dir.isValid()) {
            console(QStringLiteral("*** Error *** Cannot create a folder in ") + QDir::tempPath() + QStringLiteral(" !"));
            return 2;
        }
        dir.setAutoRemove(false);
        tempPath = dir.path() + QLatin1Char('/');
        const QString inside = TestLayout::overlapError(dataPath, tempPath);
        if (!inside.isEmpty()) {
            console(inside);
            return 1;
        }
    }

    console(QStringLiteral("dataPath  = ") + dataPath);
    console(QStringLiteral("tempPath  = ") + tempPath);
    console(QStringLiteral("testLevel = ") + QString::number(testLevel));
    if (nsteps != 0)
        console(QStringLiteral("nsteps    = ") + QString::number(nsteps));
    if (timeLimit != DefaultTimeLimit)
        console(QStringLiteral("timeLimit = ") + QString::number(timeLimit) + QStringLiteral(" s"));
    console(QString());

    QDir().mkpath(tempPath);
    logFile.setFileName(tempPath + QStringLiteral("Benchrun.log"));
    if (!readerOfFifo(logFile.fileName())) {
        console(QStringLiteral("*** Error *** Cannot open ") + logFile.fileName() +
                QStringLiteral(": it is a FIFO that no program reads !"));
        return 2;
    }
    if (!logFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        console(QStringLiteral("*** Error *** Cannot open ") + logFile.fileName() + QStringLiteral(": ") +
                logFile.errorString() + QStringLiteral(" !"));
        return WrittenStatus(2);
    }

    if (!collectTests())
        return WrittenStatus(2);
    return WrittenStatus(runTests() ? 0 : 2);
}
