// Benchrun: command line, verdicts and exit codes with a fake console solver
// beside a copy of the program, and the real database through the real
// solver.
#include "../testdb/TestDbUtil.h"

#include "XbelReader.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

using namespace testdbtest;

namespace {

// The exit code and console text of one finished program; a code of -1 stands for a run without a
// normal exit.
struct Outcome
{
    int code = -1;
    QString out;
};

// Runs a program to its end, for at most 300 seconds. An empty cwd keeps the folder of the test
// itself, and an empty tmpdir leaves TMPDIR as it is.
Outcome RunProgram(const QString& program, const QStringList& args, const QString& cwd = QString(),
               const QString& tmpdir = QString())
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    if (!cwd.isEmpty())
        p.setWorkingDirectory(cwd);
    // Starts from the inherited environment, so TMPDIR is the one variable that can differ from
    // the test's own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!tmpdir.isEmpty())
        env.insert(QStringLiteral("TMPDIR"), tmpdir);
    p.setProcessEnvironment(env);
    // Standard error is merged into standard output, so the tests find error lines in the same
    // text as the verdicts.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    // An EXPECT, because the ASSERT macros need a function that returns nothing.
    EXPECT_TRUE(p.waitForFinished(300000)) << program.toStdString();
    Outcome r;
    // After a crash exitCode means nothing, so -1 is given, which no test expects.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return r;
}

// The fake solver writes the lines of its input that start with "sta:" as
// its listing (none when the input holds "nosta") and exits with the code
// after "exit=" (0 when none); an input that holds "hang" makes it sleep a
// minute first. It notes every command line in calls.txt. Like the solver,
// it takes the case's base path or its input file.
const char* const FakeSolver = R"(#!/bin/sh
echo "$*" >> "$(dirname "$0")/calls.txt"
echo "fake solver output"
case "$1" in *.xmp) base="${1%.xmp}";; *) base="$1";; esac
if grep -q '^hang' "$base.xmp"; then exec sleep 60; fi
if ! grep -q '^nosta' "$base.xmp"; then sed -n 's/^sta://p' "$base.xmp" > "$base.sta"; fi
code=$(sed -n 's/^exit=//p' "$base.xmp")
exit ${code:-0}
)";

// An installation of its own: bin/Benchrun (a copy: the program folder
// resolves links), bin/tolvapp (the fake) and data/TestDatabase with one
// passing case per level.
struct Install
{
    // Absolute paths without a slash at the end. The tests build the expected console and log text
    // from them, so they must be spelled just as the program prints them.
    QString root, bin, db, tmp;

    // In the test's scratch folder, or in root when given.
    explicit Install(const QString& at = QString())
    {
        // A root given from outside has to be canonical and empty: the copy below does not
        // overwrite a program already there.
        root = at.isEmpty() ? ScratchFolder() : at;
        bin = root + "/bin";
        db = root + "/data/TestDatabase";
        tmp = root + "/tmp";
        QDir().mkpath(bin);
        QDir().mkpath(tmp);
        EXPECT_TRUE(QFile::copy(QStringLiteral(BENCHRUN_PROGRAM), bin + "/Benchrun"));
        WriteFile(bin + "/tolvapp", FakeSolver);
        // A freshly written file is not executable, and without this bit the program could not
        // start the fake.
        QFile::setPermissions(bin + "/tolvapp", QFile::permissions(bin + "/tolvapp") | QFile::ExeOwner);
        // The fake strips "sta:" from each line and writes the rest, so its listing equals the
        // reference and all three cases pass until a test changes something.
        for (const char* c : {"Level-1/a", "Level-2/b", "Level-3/c"})
            addCase(QLatin1String(c), "sta:line 1\nsta:line 2\nsta:line 3\n", "line 1\nline 2\nline 3\n");
    }

    // A case's input, reference listing and descriptor.
    void addCase(const QString& rel, const QByteArray& input, const QByteArray& reference)
    {
        // For Level-2/b the name is b, the files are Level-2/b/b.xmp, b.sta and b.xml, and the
        // descriptor gets level 2, which is what follows the six characters of "Level-". Calling
        // this again for the same case overwrites its files. A null reference still leaves an
        // empty .sta file, so a test that wants none has to remove it.
        const QString name = rel.section(QLatin1Char('/'), -1);
        WriteFile(db + "/" + rel + "/" + name + ".xmp", input);
        WriteFile(db + "/" + rel + "/" + name + ".sta", reference);
        WriteFile(db + "/" + rel + "/" + name + ".xml", Descriptor(rel.section(QLatin1Char('/'), 0, 0).mid(6).toUtf8()));
    }

    // The descriptor of a case of that level, every property given.
    static QByteArray Descriptor(const QByteArray& level)
    {
        // Each element gets the value x except level, which has to agree with the folder the case
        // lies in.
        QByteArray text = "<?xml version=\"1.0\"?>\n<sampledatabase>\n";
        for (const char* e : {"CreatedTime", "version", "level", "title", "description", "category", "material", "eos",
                              "shapefunction", "fail", "updatestress", "adap", "vtype", "grid", "contact"})
            text += QByteArray("  <") + e + " value=\"" + (e == QByteArray("level") ? level : QByteArray("x")) + "\"/>\n";
        return text + "</sampledatabase>\n";
    }

    // Runs the copied program from the installation's root unless told otherwise. TMPDIR points
    // into the installation, so the tests can see which temporary folders a run made.
    Outcome benchrun(const QStringList& args, const QString& cwd = QString()) const
    {
        return RunProgram(bin + "/Benchrun", args, cwd.isEmpty() ? root : cwd, tmp);
    }

    // One entry per start of the fake solver, in run order. The list is empty when the solver was
    // never started, since the file does not exist then. Entries add up over several runs of one
    // installation.
    QStringList calls() const
    {
        const QString text = QString::fromLocal8Bit(ReadFile(bin + "/calls.txt"));
        return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

// Counts occurrences that do not overlap.
int Count(const QString& text, const QString& what) { return text.count(what); }

// Runs level 1 of inst into <root>/out: the case `passed` (Level-1/<passed>)
// passes, the case at `skipped` (its path without ending in the database) is
// named with "*** Error *** <error> !" and skipped, in the log and on the
// console, and the solver never sees it; the run ends with 2. The log.
QString ExpectOnlyTheFirstRuns(const Install& inst, const QString& passed, const QString& skipped,
                               const QString& error)
{
    const QString out = inst.root + "/out";
    const Outcome r = inst.benchrun({"-L", "1", "-O", out});
    EXPECT_EQ(r.code, 2) << r.out.toStdString();
    const QString log = QString::fromLocal8Bit(ReadFile(out + "/Benchrun.log"));
    // A case that runs is named by its path in the output tree, a skipped one by its path in the
    // database.
    const QString ran = out + "/Level-1/" + passed + "/" + passed;
    // The verdict follows the name directly, which shows that no error line was written for this
    // case.
    EXPECT_TRUE(log.contains("Testing: " + ran + "\n  Passed ( ")) << log.toStdString();
    const QString named = "Testing: " + skipped + "\n*** Error *** " + error + " !\n  Skiped ( ";
    EXPECT_TRUE(log.contains(named)) << log.toStdString();
    EXPECT_TRUE(r.out.contains(named)) << r.out.toStdString();
    // Comparing the whole list proves both halves: the good case was started once, and the skipped
    // one was not started at all.
    EXPECT_EQ(inst.calls(), QStringList{ran});
    return log;
}

} // namespace

TEST(Benchrun, DefaultsRunTheWholeDatabaseBelowTheProgramIntoAPrivateFolder)
{
    Install inst;
    const Outcome r = inst.benchrun({});
    EXPECT_EQ(r.code, 0) << r.out.toStdString();

    // Without -O the program makes its own output folder below TMPDIR. Its full name is not known
    // beforehand, so it is looked up by its beginning.
    const QStringList made = QDir(inst.tmp).entryList({"Benchrun-*"}, QDir::Dirs);
    // An ASSERT, because the next line takes the first entry.
    ASSERT_EQ(made.size(), 1);
    const QString out = inst.tmp + "/" + made[0] + "/";
    // The empty line right after testLevel shows that neither a step limit nor a time limit is
    // announced when none was given.
    EXPECT_TRUE(r.out.startsWith("dataPath  = " + inst.db + "/\ntempPath  = " + out + "\ntestLevel = 0\n\n"))
        << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("nsteps    ="));
    for (const char* c : {"Level-1/a/a", "Level-2/b/b", "Level-3/c/c"}) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(r.out.contains("Command line:  " + inst.bin + "/tolvapp " + out + c + "\n"));
        EXPECT_TRUE(QFileInfo::exists(out + c + ".sta"));
        EXPECT_EQ(ReadFile(out + c + ".log"), QByteArray("fake solver output\n"));
    }
    const QString log = QString::fromLocal8Bit(ReadFile(out + "Benchrun.log"));
    // The pattern covers the whole verdict line, with two blanks between date and time and one
    // after the closing bracket. The multiline option lets it match at each line of the text.
    const QRegularExpression passed(QStringLiteral("^  Passed \\( \\d{4}-\\d\\d-\\d\\d  \\d\\d:\\d\\d:\\d\\d\\) $"),
                                    QRegularExpression::MultilineOption);
    // One verdict for each of the three levels, and the same number on the console below.
    EXPECT_EQ(log.count(passed), 3) << log.toStdString();
    EXPECT_EQ(r.out.count(passed), 3);
    // The log opens with the first case; the lines about paths and level are not in it.
    EXPECT_TRUE(log.startsWith("Testing: " + out + "Level-1/a/a\n  Passed ( ")) << log.toStdString();
    EXPECT_FALSE(log.contains("Command line")) << "the command lines go to the console only";
}

// Each row runs the same installation with its own options and checks three things: what the
// console announces, which cases the solver was given and with which arguments.
TEST(Benchrun, OptionsSelectTheLevelTheStepsAndTheRoots)
{
    struct Case
    {
        const char* what;
        QStringList args;
        QStringList cases;  // below the output root, in run order
        QString stepArgs;   // after the case path on the command line
        QString startLines; // expected in the console output
    };
    const QStringList all{"Level-1/a/a", "Level-2/b/b", "Level-3/c/c"};
    // The start lines of the rows with steps or a time limit end in an empty line, which pins down
    // where the heading stops. With -N 0 that empty line follows testLevel at once, so no nsteps
    // line was printed, and the solver gets no -nsteps argument either.
    const Case cases[] = {
        {"level 2 only, mirrored as Level-2", {"-L", "2"}, {"Level-2/b/b"}, "", "testLevel = 2\n"},
        {"level 0 is every level", {"-L", "0"}, all, "", "testLevel = 0\n"},
        {"the last of a repeated option wins", {"-L", "3", "-L", "1"}, {"Level-1/a/a"}, "", "testLevel = 1\n"},
        {"50 steps", {"-L", "1", "-N", "50"}, {"Level-1/a/a"}, " -nsteps 50", "testLevel = 1\nnsteps    = 50\n\n"},
        {"0 steps is the full run", {"-L", "1", "-N", "0"}, {"Level-1/a/a"}, "", "testLevel = 1\n\n"},
        {"a time limit of its own", {"-L", "1", "-T", "90"}, {"Level-1/a/a"}, "", "testLevel = 1\ntimeLimit = 90 s\n\n"},
    };
    Install inst;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The row's position in the array gives each run a fresh output root: the row with 50
        // steps is the fourth, so it writes to out-3. This holds because the loop takes the rows
        // by reference.
        const QString out = inst.root + "/out-" + QString::number(&c - cases);
        // The fake appends to this file, so the calls of the row before would otherwise count for
        // this one.
        QFile::remove(inst.bin + "/calls.txt");
        const Outcome r = inst.benchrun(c.args + QStringList{"-O", out});
        EXPECT_EQ(r.code, 0) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.startLines)) << r.out.toStdString();
        QStringList expected;
        // For 50 steps this is the case path below out-3 followed by " -nsteps 50", the words the
        // fake notes for one call.
        for (const QString& k : c.cases)
            expected << out + "/" + k + c.stepArgs;
        EXPECT_EQ(inst.calls(), expected);
        for (const QString& k : c.cases)
            EXPECT_TRUE(r.out.contains("Command line:  " + inst.bin + "/tolvapp " + out + "/" + k + c.stepArgs + "\n"));
    }

    // -I and -O are made absolute against the current folder.
    QDir().mkpath(inst.root + "/work");
    // The relative name db is a link here, and the console must show the path through work, made
    // absolute but not resolved.
    ASSERT_TRUE(QFile::link(inst.db, inst.root + "/work/db"));
    const Outcome r = inst.benchrun({"-I", "db", "-O", "out", "-L", "3"}, inst.root + "/work");
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("dataPath  = " + inst.root + "/work/db/\ntempPath  = " + inst.root + "/work/out/\n"));
    EXPECT_TRUE(QFileInfo::exists(inst.root + "/work/out/Level-3/c/c.sta"));
}

TEST(Benchrun, HelpOnlyPrintsTheUsage)
{
    Install inst;
    const QString usage =
        "Usage: Benchrun [options] \nOptions:\n   -I dataPath  Set the root directory of input test files.\n"
        "   -O tempPath  Set the root directory of output results files.\n"
        "   -L level     Set the test level (level = 0 for all levels).\n   -N nsteps    Only test nsteps.\n"
        "   -T seconds   Stop a case that runs longer (default 300).\n"
        "   --help       Display this information.\n\n";
    // In the second list the help option stands among valid ones, and still nothing may run and no
    // output root may be made.
    for (const QStringList& args : {QStringList{"--help"}, QStringList{"-L", "1", "--help", "-O", inst.root + "/out"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Outcome r = inst.benchrun(args);
        EXPECT_EQ(r.code, 0);
        // The whole output is compared, so a heading or an error line before or after the usage
        // would fail.
        EXPECT_EQ(r.out, usage);
    }
    EXPECT_TRUE(inst.calls().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(inst.root + "/out"));
    // Hidden entries count too, so a leftover of any name in the temporary folder is noticed.
    EXPECT_TRUE(QDir(inst.tmp).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST(Benchrun, ABadCommandLineEndsWithExitOneBeforeAnyFileIsWritten)
{
    // One installation serves all rows, because none of them may change it; the checks after the
    // loop hold for all runs together.
    Install inst;
    struct Case
    {
        QStringList args;
        QString line;
    };
    // The rows sit at the edges of what is accepted. Levels end at 3, so 4 is refused. The step
    // count 2147483648 is one more than a signed 32-bit number holds. Zero is refused for -T,
    // though -N takes it as the full run. A bad value after --help still counts as an error. The
    // last two rows show that the roots are printed absolute and with a slash at the end, and that
    // steps back up in them are kept.
    const Case cases[] = {
        {{"-X"}, "*** Error *** Invalid option: -X\n"},
        {{"-L", "1", "-i", "x"}, "*** Error *** Invalid option: -i\n"},
        {{"-N"}, "*** Error *** Missing value of option: -N\n"},
        {{"-L", "abc"}, "*** Error *** Invalid value of option: -L abc\n"},
        {{"-L", "99"}, "*** Error *** Invalid value of option: -L 99\n"},
        {{"-L", "4"}, "*** Error *** Invalid value of option: -L 4\n"},
        {{"-L", "-1"}, "*** Error *** Invalid value of option: -L -1\n"},
        {{"-L", "1x"}, "*** Error *** Invalid value of option: -L 1x\n"},
        {{"-L", " 1"}, "*** Error *** Invalid value of option: -L  1\n"},
        {{"-N", "abc"}, "*** Error *** Invalid value of option: -N abc\n"},
        {{"-N", "-5"}, "*** Error *** Invalid value of option: -N -5\n"},
        {{"-N", "99999999999999999999"}, "*** Error *** Invalid value of option: -N 99999999999999999999\n"},
        {{"-N", "2147483648"}, "*** Error *** Invalid value of option: -N 2147483648\n"},
        {{"-N", "1.5"}, "*** Error *** Invalid value of option: -N 1.5\n"},
        {{"-O", ""}, "*** Error *** Invalid value of option: -O \n"},
        {{"-I", ""}, "*** Error *** Invalid value of option: -I \n"},
        {{"-T", "0"}, "*** Error *** Invalid value of option: -T 0\n"},
        {{"-T", "-3"}, "*** Error *** Invalid value of option: -T -3\n"},
        {{"-T", "soon"}, "*** Error *** Invalid value of option: -T soon\n"},
        {{"-T", "9999999"}, "*** Error *** Invalid value of option: -T 9999999\n"},
        {{"-T", "1", "--help", "-L", "x"}, "*** Error *** Invalid value of option: -L x\n"},
        {{"-O", inst.db + "/Level-1/new"}, "*** Error *** Output root (" + inst.db +
                                               "/Level-1/new/) lies inside the test root (" + inst.db + "/) !\n"},
        {{"-I", inst.root + "/data/../data/TestDatabase", "-O", inst.db},
         "*** Error *** Output root (" + inst.db + "/) lies inside the test root (" + inst.root +
             "/data/../data/TestDatabase/) !\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Outcome r = inst.benchrun(c.args);
        EXPECT_EQ(r.code, 1);
        // The line is searched for rather than compared with everything, so other output around it
        // does not matter.
        EXPECT_TRUE(r.out.contains(c.line)) << r.out.toStdString();
    }
    EXPECT_TRUE(inst.calls().isEmpty());
    EXPECT_TRUE(QDir(inst.tmp).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_FALSE(QFileInfo::exists(inst.db + "/Benchrun.log"));
    // The refused output root lay inside the database, so it must not even have been created.
    EXPECT_FALSE(QFileInfo::exists(inst.db + "/Level-1/new"));
}

// Each row sets up two cases, a that passes and z that varies, and expects one verdict for z and
// the exit code that follows from it.
TEST(Benchrun, VerdictsFollowTheSolverAndTheListingsAndSetTheExitCode)
{
    struct Case
    {
        const char* what;
        QByteArray input;
        QByteArray reference;
        QStringList args;
        const char* verdict;
    };
    const QByteArray ref = "line 1\nline 2\nline 3\n";
    // The solver's exit code is looked at before the listing: with exit 3 the listing is right and
    // the case is still skipped. Failed means that the solver ended with 0 but the listing is
    // absent, different or without a reference. Two lines of three pass only when -N is given.
    const Case cases[] = {
        {"same listing", "sta:line 1\nsta:line 2\nsta:line 3\n", ref, {}, "Passed"},
        {"solver exit 3", "sta:line 1\nsta:line 2\nsta:line 3\nexit=3\n", ref, {}, "Skiped"},
        {"no listing", "nosta\n", ref, {}, "Failed"},
        {"one line differs", "sta:line 1\nsta:line 2\nsta:line 4\n", ref, {}, "Failed"},
        {"stopped early without a step limit", "sta:line 1\nsta:line 2\n", ref, {}, "Failed"},
        {"stopped early under a step limit", "sta:line 1\nsta:line 2\n", ref, {"-N", "2"}, "Passed"},
        {"no reference", "sta:line 1\nsta:line 2\nsta:line 3\n", QByteArray(), {}, "Failed"},
    };
    // The reason line between the case and its verdict, when there is one.
    const auto reason = [](const Install& inst, const Case& c) {
        return c.reference.isNull()
                   ? "*** Error *** The reference listing " + inst.db + "/Level-1/z/z.sta is missing !\n"
                   : QString();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Install inst;
        // The three default cases go, so the counts below depend on nothing but the two cases
        // added here.
        QDir(inst.db).removeRecursively();
        inst.addCase("Level-1/a", "sta:line 1\nsta:line 2\nsta:line 3\n", ref);
        inst.addCase("Level-1/z", c.input, c.reference);
        // The null reference was written as an empty file by addCase; it has to be removed to be
        // missing.
        if (c.reference.isNull())
            QFile::remove(inst.db + "/Level-1/z/z.sta");
        const Outcome r = inst.benchrun(c.args + QStringList{"-O", inst.root + "/out"});
        const QString log = QString::fromLocal8Bit(ReadFile(inst.root + "/out/Benchrun.log"));
        // Case a always gives one Passed; z adds the second when its row expects it.
        EXPECT_EQ(Count(log, "  Passed ( "), c.verdict == QLatin1String("Passed") ? 2 : 1) << log.toStdString();
        // The reason is empty in all rows but the one without a reference, so there the verdict
        // has to follow the name directly.
        EXPECT_TRUE(log.contains("Testing: " + inst.root + "/out/Level-1/z/z\n" + reason(inst, c) + "  " + c.verdict +
                                 " ( "))
            << log.toStdString();
        // One case that does not pass is enough for exit code 2, whether it was skipped or failed.
        EXPECT_EQ(r.code, c.verdict == QLatin1String("Passed") ? 0 : 2);
    }
}

// A console whose reader went away at once (standard output a pipe with no
// reader): every case still runs and its verdict reaches the log, and the
// program ends with 2 saying why on standard error and in the log, not with
// SIGPIPE.
TEST(Benchrun, AConsoleWhoseReaderWentAwayFailsTheRunNotTheCases)
{
    Install inst;
    // The reading end is closed before the program starts, so its very first write to the pipe
    // already fails.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    // The argument array below points into these strings, so they have to outlive the start of the
    // program.
    const std::string program = (inst.bin + "/Benchrun").toStdString();
    const std::string out = (inst.root + "/out").toStdString();
    const std::string err = (inst.root + "/err.txt").toStdString();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // QProcess would read the output itself, so the pipe without a reader is put in place by hand
    // as standard output.
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    // Standard error goes to a file, where the message can be read although the console is gone.
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("-O"), const_cast<char*>(out.c_str()),
                    nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A program ended by SIGPIPE has not exited, so it is caught here with its signal number
    // instead of passing for some exit code.
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const QString lost = QStringLiteral("*** Error *** The console output could not be written\n");
    const QString log = QString::fromLocal8Bit(ReadFile(inst.root + "/out/Benchrun.log"));
    // All three cases ran to a verdict although no console line could be written.
    EXPECT_EQ(Count(log, "  Passed ( "), 3) << log.toStdString();
    EXPECT_TRUE(log.endsWith(lost)) << log.toStdString();
    // Standard error holds this one line and nothing else, so the loss is not reported again for
    // each case.
    EXPECT_EQ(QString::fromLocal8Bit(ReadFile(inst.root + "/err.txt")), lost);
}

// A case folder with its descriptor but no input file that can be run: the
// case is reported with the reason and skipped, the others run, exit 2.
TEST(Benchrun, ACaseWhoseDescriptorNamesNoReadableInputIsSkippedWithTheReason)
{
    const QByteArray passing = "sta:line 1\n";
    const struct
    {
        const char* what;
        // Receives the path of the input file and spoils it before the run.
        std::function<void(const QString& input)> damage;
        // Ends the sentence "The input file <path> ...".
        const char* reason;
    } cases[] = {
        {"missing", [](const QString& input) { QFile::remove(input); }, "is missing"},
        {"a folder",
         [](const QString& input) {
             QFile::remove(input);
             QDir().mkpath(input);
         },
         "is a folder"},
        {"a link",
         [](const QString& input) {
             // The link leads to a complete, readable input file, so being a link is the only
             // reason left to refuse it.
             QFile::rename(input, input + ".real");
             QFile::link(input + ".real", input);
         },
         "is a link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Install inst;
        QDir(inst.db).removeRecursively();
        inst.addCase("Level-1/block_impact", passing, "line 1\n");
        inst.addCase("Level-1/free_flight", passing, "line 1\n");
        // A descriptor with an empty root takes the place of the full one. It still reads without
        // an error, as the first case shows by passing, so the reason reported for the second has
        // to come from its input file.
        for (const char* name : {"block_impact", "free_flight"})
            WriteFile(inst.db + "/Level-1/" + name + "/" + name + ".xml", "<sampledatabase/>\n");
        const QString input = inst.db + "/Level-1/free_flight/free_flight.xmp";
        c.damage(input);
        // The case is named by its database path without an ending, and the reason names the input
        // file in full.
        ExpectOnlyTheFirstRuns(inst, "block_impact", inst.db + "/Level-1/free_flight/free_flight",
                               "The input file " + input + " " + c.reason);
    }
}

// A case that cannot be read is named with the reason and skipped, never
// passed: its folder replaced by a file or a link, its descriptor missing,
// a folder, or not a descriptor that reads. The solver never sees it, the
// other cases run, and the run ends with 2.
TEST(Benchrun, ACaseThatCannotBeReadIsNamedAndSkipped)
{
    const QByteArray passing = "sta:line 1\n";
    // Each row spoils the folder or the descriptor of case z; its input would run and pass
    // otherwise.
    const struct
    {
        const char* what;
        std::function<void(const QString& folder)> damage; // given the case folder
        QString reason;                                       // after "*** Error *** "
    } cases[] = {
        {"its folder replaced by a file",
         [](const QString& folder) {
             QDir(folder).removeRecursively();
             WriteFile(folder, "z\n");
         },
         "The case folder %1 is a file"},
        {"its folder replaced by a link",
         [](const QString& folder) {
             // The link leads to a whole case outside the database.
             const QString real = QDir::cleanPath(folder + "/../../../elsewhere/z");
             // Three steps up from Level-1/z lead to the data folder, so the moved case lies in
             // data/elsewhere/z, beside the database.
             QDir().mkpath(real);
             // Input, descriptor and reference all move along, so the link itself is the only
             // thing wrong with the case.
             for (const char* ext : {".xmp", ".xml", ".sta"})
                 QFile::copy(folder + "/z" + ext, real + "/z" + ext);
             QDir(folder).removeRecursively();
             QFile::link(real, folder);
         },
         "The case folder %1 is a link"},
        {"no descriptor", [](const QString& folder) { QFile::remove(folder + "/z.xml"); },
         "The descriptor %1/z.xml is missing"},
        {"a folder for a descriptor",
         [](const QString& folder) {
             QFile::remove(folder + "/z.xml");
             QDir().mkpath(folder + "/z.xml");
         },
         "The descriptor %1/z.xml is a folder"},
        {"an empty descriptor", [](const QString& folder) { WriteFile(folder + "/z.xml", ""); },
         "The descriptor %1/z.xml cannot be read at line 1, column 0 (Premature end of document)"},
        {"a descriptor cut short",
         [](const QString& folder) { WriteFile(folder + "/z.xml", Install::Descriptor("1").left(80)); },
         "The descriptor %1/z.xml cannot be read at line 4, column 14 (Premature end of document)"},
        {"a descriptor of another kind",
         [](const QString& folder) { WriteFile(folder + "/z.xml", "<?xml version=\"1.0\"?>\n<xbel/>\n"); },
         "The descriptor %1/z.xml cannot be read at line 2, column 7 (The file is not an XML version file)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Install inst;
        QDir(inst.db).removeRecursively();
        inst.addCase("Level-1/a", passing, "line 1\n");
        inst.addCase("Level-1/z", passing, "line 1\n");
        const QString folder = inst.db + "/Level-1/z";
        c.damage(folder);
        const QString log = ExpectOnlyTheFirstRuns(inst, "a", folder + "/z", c.reason.arg(folder));
        // The text " ( " stands once in each verdict line, so two of them mean one verdict for a
        // and one for z, and the skipped case is not reported twice.
        EXPECT_EQ(Count(log, " ( "), 2) << log.toStdString();
    }
}

// Runs inst's Benchrun as a user without privileges: in a child process that
// drops to "nobody" when it runs as root (a folder's mode binds no root), the
// whole installation handed to that user first. Output and error go to
// <root>/console.txt.
Outcome RunUnprivileged(const Install& inst, const QStringList& args)
{
    const passwd* nobody = ::getpwnam("nobody");
    // An ordinary user needs no change of identity; the ownership and the user are changed only
    // when the tests run as root.
    const bool root = ::geteuid() == 0;
    EXPECT_TRUE(!root || nobody);
    if (root && nobody) {
        // Hidden and system entries are listed too, so that no file of the installation keeps its
        // old owner.
        QDirIterator it(inst.root, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        std::vector<QByteArray> paths{QFile::encodeName(inst.root)};
        while (it.hasNext())
            paths.push_back(QFile::encodeName(it.next()));
        // Changes a link itself and not what it leads to, so nothing outside the installation gets
        // a new owner.
        for (const QByteArray& p : paths)
            EXPECT_EQ(::lchown(p.constData(), nobody->pw_uid, nobody->pw_gid), 0) << p.constData();
    }
    // Everything the child needs is made before the fork.
    const QByteArray program = QFile::encodeName(inst.bin + "/Benchrun");
    // The vector owns the bytes that argv points to. It is filled before any pointer is taken and
    // must live until the child has called execve.
    std::vector<QByteArray> words{program};
    for (const QString& a : args)
        words.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& w : words)
        argv.push_back(w.data());
    // execve finds the end of the list by this null pointer; the environment needs one too.
    argv.push_back(nullptr);
    // The child gets these three variables and nothing from the test's own environment.
    QByteArrayList environment{"TMPDIR=" + QFile::encodeName(inst.tmp), "PATH=/usr/bin:/bin",
                               "QT_QPA_PLATFORM=offscreen"};
    std::vector<char*> envp;
    for (QByteArray& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray console = QFile::encodeName(inst.root + "/console.txt");
    const QByteArray folder = QFile::encodeName(inst.root);
    const uid_t uid = nobody ? nobody->pw_uid : 0;
    const gid_t gid = nobody ? nobody->pw_gid : 0;
    const pid_t pid = ::fork();
    // From here on the child makes system calls only. It leaves through _exit, so that buffers and
    // exit handlers copied from the test process do not run a second time.
    if (pid == 0) {
        // Opened while the child still has its first identity; the descriptor remains usable after
        // the change of user.
        const int out = ::open(console.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Exit code 126 marks a failed preparation and 127 a failed start, both different from the
        // codes the program itself is expected to give.
        if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 || ::chdir(folder.constData()) != 0)
            ::_exit(126);
        // The order matters: groups first, the user last, because after setuid the process no
        // longer has the right to change its groups.
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    Outcome r;
    int status = 0;
    EXPECT_GT(pid, 0);
    // The code stays -1 when the fork or the wait fails or a signal ended the child.
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.code = WEXITSTATUS(status);
    // Read after the wait, when the console text is complete.
    r.out = QString::fromLocal8Bit(ReadFile(inst.root + "/console.txt"));
    return r;
}

// A folder of the database that its user cannot read (no read or no search
// right, or neither) or that was emptied stands for the cases it should
// hold: it is named, skipped and the run ends with 2, as for every other
// case that cannot be read. Run as a user without privileges, since a
// folder's mode binds no root.
TEST(Benchrun, AFolderThatCannotBeReadOrIsEmptyIsNamedAndSkipped)
{
    // Mode 111 lets the user pass through the folder but not list it, and mode 444 lets him list
    // the names but not reach the files. Either one is enough to make the folder unreadable for a
    // run. When level folder 2 is closed, the cases of levels 1 and 3 must still run.
    const struct
    {
        const char* what;
        const char* folder; // below the database
        int mode;           // given to the folder; -1: the folder is emptied
        const char* level;  // the level run
        QStringList ran;    // the cases the solver sees, below the output root
    } cases[] = {
        {"a case folder of mode 000", "Level-1/z", 0, "1", {"Level-1/a/a"}},
        {"a case folder of mode 111", "Level-1/z", 0111, "1", {"Level-1/a/a"}},
        {"a case folder of mode 444", "Level-1/z", 0444, "1", {"Level-1/a/a"}},
        {"an emptied case folder", "Level-1/z", -1, "1", {"Level-1/a/a"}},
        {"a level folder of mode 000", "Level-2", 0, "0", {"Level-1/a/a", "Level-1/z/z", "Level-3/c/c"}},
        {"a level folder of mode 111", "Level-2", 0111, "0", {"Level-1/a/a", "Level-1/z/z", "Level-3/c/c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // In the shared temporary folder, which every user can reach (the
        // build tree may lie in a folder that "nobody" cannot enter).
        QTemporaryDir place(QDir::tempPath() + "/Benchrun-unprivileged-XXXXXX");
        ASSERT_TRUE(place.isValid());
        // QTemporaryDir makes its folder for the owner alone; this mode lets other users enter it
        // as well.
        ASSERT_EQ(::chmod(QFile::encodeName(place.path()).constData(), 0755), 0);
        // Made canonical, as the scratch folder is, because the temporary folder may be reached
        // through a link and the expected text is compared letter by letter.
        Install inst(QFileInfo(place.path()).canonicalFilePath());
        // A second case at level 1, so that a good case is left to run when this one is spoiled.
        inst.addCase("Level-1/z", "sta:line 1\n", "line 1\n");
        const QString folder = inst.db + "/" + c.folder;
        const QString name = QFileInfo(folder).fileName();
        if (c.mode < 0) {
            // Removes the files and keeps the folder, since a missing folder would leave no trace
            // of the case.
            for (const QString& f : QDir(folder).entryList(QDir::Files))
                QFile::remove(folder + "/" + f);
        }
        const QString out = inst.root + "/out";
        // Declared outside the block, so that the checks run after the folder has its usual mode
        // back.
        Outcome r;
        {
            // Gives the folder its mode back at the end of the block, also when the ASSERT below
            // returns early. Otherwise an ordinary user could not clear the temporary folder
            // afterwards.
            struct Mode
            {
                QByteArray path;
                int mode;
                ~Mode()
                {
                    // A negative mode means that the folder was emptied and its mode never
                    // touched.
                    if (mode >= 0)
                        ::chmod(path.constData(), 0755);
                }
            } guard{QFile::encodeName(folder), c.mode};
            if (c.mode >= 0)
                ASSERT_EQ(::chmod(guard.path.constData(), static_cast<mode_t>(c.mode)), 0);
            r = RunUnprivileged(inst, {"-L", c.level, "-O", out});
        }
        EXPECT_EQ(r.code, 2) << r.out.toStdString();
        const QString reason = c.mode < 0 ? " is empty" : " cannot be read";
        // The folder's name is doubled as for any case: Level-1/z is reported as Level-1/z/z, and
        // the closed level folder as Level-2/Level-2, with the same words "case folder" in the
        // reason.
        const QString named = "Testing: " + folder + "/" + name + "\n*** Error *** The case folder " + folder + reason +
                              " !\n  Skiped ( ";
        const QString log = QString::fromLocal8Bit(ReadFile(out + "/Benchrun.log"));
        EXPECT_TRUE(log.contains(named)) << log.toStdString();
        EXPECT_TRUE(r.out.contains(named)) << r.out.toStdString();
        QStringList ran;
        for (const QString& rel : c.ran)
            ran << out + "/" + rel;
        // The full list in run order shows that the spoiled folder stopped none of the others.
        EXPECT_EQ(inst.calls(), ran);
        // A folder without a readable case has to count as skipped, not as a listing that differs.
        EXPECT_FALSE(log.contains("Failed")) << log.toStdString();
    }
}

TEST(Benchrun, ACaseThatRunsPastItsTimeLimitIsStoppedAndFails)
{
    Install inst;
    QDir(inst.db).removeRecursively();
    // The fake turns into the sleep by exec, so stopping the solver process ends the sleep itself
    // and leaves no child behind to hold its output open.
    inst.addCase("Level-1/a", "hang\n", "line 1\n");
    inst.addCase("Level-1/b", "sta:line 1\n", "line 1\n");
    QElapsedTimer clock;
    clock.start();
    const Outcome r = inst.benchrun({"-T", "1", "-O", inst.root + "/out"});
    // The bound lies between the limit of 1 second and the 60 seconds the fake would sleep, so a
    // slow machine still passes while a case that is not stopped fails.
    EXPECT_LT(clock.elapsed(), 30000) << "the hanging case was not stopped";
    // The second case passes, so the exit code comes from the stopped one alone.
    EXPECT_EQ(r.code, 2) << r.out.toStdString();
    const QString log = QString::fromLocal8Bit(ReadFile(inst.root + "/out/Benchrun.log"));
    EXPECT_TRUE(log.contains("Testing: " + inst.root + "/out/Level-1/a/a\n"
                             "*** Error *** The case ran longer than 1 s and was stopped !\n  Failed ( "))
        << log.toStdString();
    // The run goes on with the next case.
    EXPECT_TRUE(log.contains("Testing: " + inst.root + "/out/Level-1/b/b\n  Passed ( ")) << log.toStdString();
}

TEST(Benchrun, ACaseNameWithADotKeepsAllButItsExtension)
{
    Install inst;
    QDir(inst.db).removeRecursively();
    // The fake takes .xmp off its argument, which leaves block.v2 as the base, so listing and log
    // must keep the part after the first dot in their names.
    inst.addCase("Level-1/block.v2", "sta:line 1\nsta:line 2\n", "line 1\nline 2\n");
    inst.addCase("Level-1/plain", "sta:line 1\nsta:line 3\n", "line 1\nline 2\n");
    const QString out = inst.root + "/out";
    const Outcome r = inst.benchrun({"-O", out});
    EXPECT_EQ(r.code, 2) << r.out.toStdString();
    // The solver gets the input file, whose name it cannot mistake.
    EXPECT_EQ(inst.calls(), (QStringList{out + "/Level-1/block.v2/block.v2.xmp", out + "/Level-1/plain/plain"}));
    EXPECT_TRUE(QFileInfo::exists(out + "/Level-1/block.v2/block.v2.log"));
    const QString log = QString::fromLocal8Bit(ReadFile(out + "/Benchrun.log"));
    EXPECT_TRUE(log.contains("Testing: " + out + "/Level-1/block.v2/block.v2\n  Passed ( ")) << log.toStdString();
    EXPECT_TRUE(log.contains("Testing: " + out + "/Level-1/plain/plain\n  Failed ( ")) << log.toStdString();
}

TEST(Benchrun, AMissingRootSolverOrCopyIsAnErrorNotAPass)
{
    Install inst;
    const QString out = inst.root + "/out";

    // The output root is made although the test root is missing, because the error has to reach
    // the log as well as the console.
    Outcome r = inst.benchrun({"-I", inst.root + "/nowhere", "-O", out});
    EXPECT_EQ(r.code, 2);
    const QString missing = "*** Error *** Test root (" + inst.root + "/nowhere/) does not exist !\n";
    EXPECT_TRUE(r.out.contains(missing)) << r.out.toStdString();
    EXPECT_TRUE(QString::fromLocal8Bit(ReadFile(out + "/Benchrun.log")).contains(missing));

    // A root that exists but holds no case must not end as a run in which everything passed.
    QDir().mkpath(inst.root + "/empty/Level-1");
    r = inst.benchrun({"-I", inst.root + "/empty", "-O", out});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.out.contains("*** Error *** No test case in (" + inst.root + "/empty/) !\n")) << r.out.toStdString();

    // A copy that cannot be made: a folder stands where the copy goes.
    QDir().mkpath(out + "/Level-2/b/b.xmp/x");
    r = inst.benchrun({"-L", "2", "-O", out});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.out.contains("*** Error *** Cannot copy " + inst.db + "/Level-2/b/b.xmp !\n  Skiped ( "))
        << r.out.toStdString();
    QDir(out + "/Level-2/b/b.xmp").removeRecursively();

    // With the solver gone the case can be copied but not started. It is skipped with the solver's
    // path in the message, and the run ends with 2.
    QFile::remove(inst.bin + "/tolvapp");
    r = inst.benchrun({"-L", "1", "-O", out});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.out.contains("*** Error *** Cannot start " + inst.bin + "/tolvapp !\n  Skiped ( "))
        << r.out.toStdString();
}

TEST(Benchrun, ASecondRunCopiesTheInputAfreshAndComparesOnlyItsOwnListing)
{
    Install inst;
    const QString out = inst.root + "/out";
    // The first run has to pass, since it leaves the listing that the second one must not use.
    ASSERT_EQ(inst.benchrun({"-L", "1", "-O", out}).code, 0);
    ASSERT_TRUE(QFileInfo::exists(out + "/Level-1/a/a.sta"));

    // The database changes: the case now writes no listing. The first run's
    // listing must not be compared in place of the missing one.
    inst.addCase("Level-1/a", "nosta\n", "line 1\nline 2\nline 3\n");
    const Outcome r = inst.benchrun({"-L", "1", "-O", out});
    EXPECT_EQ(r.code, 2) << r.out.toStdString();
    // With the old input still in place the fake would write its three lines again and the case
    // would pass.
    EXPECT_EQ(ReadFile(out + "/Level-1/a/a.xmp"), QByteArray("nosta\n"));
    EXPECT_FALSE(QFileInfo::exists(out + "/Level-1/a/a.sta"));
    EXPECT_TRUE(r.out.contains("  Failed ( "));
}

// The real database through the real console solver beside build/bin/Benchrun.
TEST(Benchrun, AChangedDigitInARealReferenceFails)
{
    const QString root = ScratchFolder();
    const QString db = root + "/db";
    // The case comes from the build tree; its input and descriptor are copied unchanged, and just
    // the reference is altered.
    const QString src = QStringLiteral(TESTDB_BUILD) + "/Level-1/block_impact";
    QDir().mkpath(db + "/Level-1/block_impact");
    for (const char* ext : {".xmp", ".xml"})
        ASSERT_TRUE(QFile::copy(src + "/block_impact" + ext, db + "/Level-1/block_impact/block_impact" + ext));
    QByteArray ref = ReadFile(src + "/block_impact.sta");
    // The change is meant for a line of data, so the listing has to have more than three lines.
    ASSERT_GT(ref.count('\n'), 3);
    // One digit of the last data line changed.
    const int last = ref.lastIndexOf('\n', ref.size() - 2) + 1;
    int digit = -1;
    // Goes backwards from the end and stops at the first digit met, without leaving the last line.
    for (int i = ref.size() - 1; i >= last && digit < 0; --i)
        if (ref[i] >= '0' && ref[i] <= '9')
            digit = i;
    ASSERT_GE(digit, 0);
    // Exactly one character changes and the length stays the same: 4 becomes 5, and 9 becomes 8
    // because the next character after it is no digit.
    ref[digit] = ref[digit] == '9' ? '8' : char(ref[digit] + 1);
    WriteFile(db + "/Level-1/block_impact/block_impact.sta", ref);

    // The program runs where it was built and not as a copy, so it finds the real solver beside it
    // instead of the fake.
    const Outcome r = RunProgram(QStringLiteral(BENCHRUN_PROGRAM), {"-I", db, "-O", root + "/out"});
    EXPECT_EQ(r.code, 2) << r.out.toStdString();
    EXPECT_TRUE(QString::fromLocal8Bit(ReadFile(root + "/out/Benchrun.log")).contains("  Failed ( "));
}

// Checks the database in the source tree case by case, without running the solver: reference
// listing, input and descriptor.
TEST(TestDatabase, EveryCasePassesTheCheckerAndHasAFullDescriptor)
{
    const QString db = QStringLiteral(TESTDB_SOURCE);
    QStringList cases;
    // The paths are built from folder names and carry no ending, so a case folder without its
    // files is still in the list and fails below.
    for (const char* level : {"Level-1", "Level-2", "Level-3"})
        for (const QString& name : QDir(db + "/" + level).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            cases << db + "/" + level + "/" + name + "/" + name;
    // With an empty or wrong source folder the loop would check nothing and the test would pass;
    // this count prevents that.
    EXPECT_GE(cases.size(), 6);
    for (const QString& c : cases) {
        SCOPED_TRACE(c.toStdString());
        EXPECT_TRUE(QFileInfo::exists(c + ".sta")) << "reference listing";
        // The checker program has to accept the input file with exit code 0; what it printed is
        // shown otherwise.
        const Outcome check = RunProgram(QStringLiteral(SCRUTEL_PROGRAM), {c + ".xmp"});
        EXPECT_EQ(check.code, 0) << check.out.toStdString();

        QFile f(c + ".xml");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
        XbelReader reader;
        EXPECT_TRUE(reader.read(&f)) << reader.errorString().toStdString();
        // The reader leaves out unknown elements, so fifteen entries mean that many known ones
        // were found.
        EXPECT_EQ(reader.values.size(), 15);
        // Counted from the end, the parts of Level-2/b/b are b, b and Level-2, so the third from
        // last is the level folder, and what follows its first six characters is the 2 to compare.
        EXPECT_EQ(reader.level, c.section('/', -3, -3).mid(6)) << "the level element names the level folder";
    }
}
