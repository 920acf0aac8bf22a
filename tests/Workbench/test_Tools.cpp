// The tools launcher and the file test: the checker's verdicts and time
// limit, the editors and ParaView started with their one argument (stub
// programs record what they got), and the error windows' texts.
#include "FileExists.h"
#include "ModelInfo.h"
#include "WayfrontShared.h"
#include "WorkbenchFixtures.h"
#include "pqUserPrompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// A program folder of stub programs, and a job folder with "job.xmp".
class ToolsTest : public EmptyStore
{
protected:
    void SetUp() override
    {
        EmptyStore::SetUp();
        ASSERT_TRUE(programs.isValid() && jobs.isValid());
        ModelInfo::setProgramFolder(programs.path());
        WriteFile(programs.path() + "/Specification.xml", "<spec/>\n");
        WriteFile(jobs.path() + "/job.xmp", "<Orvantide/>\n");
        info.reset(new ModelInfo);
        info->SetJobName(jobs.path() + "/job");
    }
    void TearDown() override
    {
        info.reset();
        ModelInfo::setProgramFolder(QString());
        ModelInfo::setCheckTimeLimit(30000);
        EmptyStore::TearDown();
    }

    static void WriteFile(const QString& path, const QByteArray& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // A stub program running the shell body; it records its arguments, one
    // a line, in "<program>.args".
    QString Stub(const QString& name, const QByteArray& body)
    {
        const QString path = programs.path() + "/" + name;
        WriteFile(path, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$0.args\"\n" + body + "\n");
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    // What the program recorded, once it has (a bound only a program that
    // never writes reaches).
    static std::string Args(const QString& program)
    {
        QByteArray text;
        QElapsedTimer clock;
        clock.start();
        while (!text.endsWith('\n') && clock.elapsed() < 120000) {
            QFile f(program + ".args");
            if (f.open(QIODevice::ReadOnly))
                text = f.readAll();
            if (!text.endsWith('\n'))
                QThread::msleep(10);
        }
        return text.toStdString();
    }

    QTemporaryDir programs;
    QTemporaryDir jobs;
    std::unique_ptr<ModelInfo> info;
    pqUserPromptRecorder prompts;
};

} // namespace

TEST_F(ToolsTest, FileExistsNamesTheRoleTheFileAndItsFolder)
{
    EXPECT_TRUE(FileExists(jobs.path() + "/job.xmp", "Data file"));
    EXPECT_FALSE(FileExists("C:/work/job.xmp", "Data file"));
    EXPECT_FALSE(FileExists("", "Text editor"));
    ASSERT_EQ(prompts.requests.size(), 2u);
    EXPECT_EQ(prompts.requests[0].kind, pqPromptRequest::ErrorMessage);
    EXPECT_EQ(prompts.requests[0].title, "Error !");
    EXPECT_EQ(prompts.requests[0].text, "Data file <b>'job.xmp'</b> does not exist in directory 'C:/work' !");
    EXPECT_EQ(prompts.requests[1].text, "Text editor <b>''</b> does not exist in directory '' !");
}

// A tool of the settings that is not set, or set to a missing program, says
// so once and where to choose it.
TEST_F(ToolsTest, MissingToolsSayWhereToSetThem)
{
    TextEditor.clear();
    ParaViewPath = programs.path() + "/paraview";
    WriteFile(jobs.path() + "/job.out", "log\n");
    info->SetJobName(jobs.path() + "/job");
    info->onLogFile();
    info->onPostProcessing();
    EXPECT_TRUE(ToolIsSet(jobs.path() + "/job.out", "diff tool"));
    ASSERT_EQ(prompts.requests.size(), 2u);
    EXPECT_EQ(prompts.requests[0].title, "Error !");
    EXPECT_EQ(prompts.requests[0].text,
              "No program is set for the text editor. Choose the program in Edit > Settings.");
    EXPECT_EQ(prompts.requests[1].text, "The post-processor (ParaView) '" + programs.path() +
                                            "/paraview' does not exist. Choose the program in Edit > Settings.");
    // The XML editor is installed with the workbench: its absence says so.
    prompts.requests.clear();
    WriteFile(jobs.path() + "/job.xmp", "<Orvantide/>\n");
    info->onEditInputData();
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].text,
              "The XML editor is not installed: QXmlEdit is not in '" + programs.path() + "'.");
    ParaViewPath.clear();
}

// The checker's verdict as the windows show it: passed, rejected with the
// first line of its output, or with the first line of standard error when
// it wrote nothing else.
TEST_F(ToolsTest, TheCheckerVerdicts)
{
    struct Case {
        const char* name;
        QByteArray body;
        QString title;
        QString text;
        QByteArray err; // what "<job>.err" holds
    };
    const Case cases[] = {
        {"passes", "echo fine; exit 0", "Congratulations !", "File 'job.xmp' has passed data format check.",
         "fine\n"},
        {"rejects", "echo 'Line 12: element Bodyx is not allowed'; echo second; exit 120", "Format error in:  'job.xmp'",
         "Line 12: element Bodyx is not allowed", "Line 12: element Bodyx is not allowed\nsecond\n"},
        {"stderr only", "echo 'Cannot open specification file' >&2; exit 120", "Format error in:  'job.xmp'",
         "Cannot open specification file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.requests.clear();
        const QString checker = Stub("Scrutel", c.body);
        info->onCheckDataFile();
        ASSERT_EQ(prompts.requests.size(), 1u);
        EXPECT_EQ(prompts.requests[0].kind, pqPromptRequest::ErrorMessage);
        EXPECT_EQ(prompts.requests[0].title, c.title);
        EXPECT_EQ(prompts.requests[0].text, c.text);
        EXPECT_EQ(Args(checker), (jobs.path() + "/job.xmp\n").toStdString());
        // Standard output went to "<job>.err".
        QFile err(jobs.path() + "/job.err");
        ASSERT_TRUE(err.open(QIODevice::ReadOnly));
        EXPECT_EQ(err.readAll(), c.err);
    }
}

// A checker past the time limit is ended and says nothing; the next check
// reports its own verdict, not the old one.
TEST_F(ToolsTest, AHangingCheckerIsKilledAndTheNextCheckIsCurrent)
{
    ModelInfo::setCheckTimeLimit(300);
    Stub("Scrutel", "exec sleep 30");
    EXPECT_FALSE(info->CheckDataFile(jobs.path() + "/job.xmp"));
    EXPECT_TRUE(prompts.requests.empty());
    EXPECT_EQ(info->checkerProcess()->state(), QProcess::NotRunning);
    Stub("Scrutel", "exit 0");
    EXPECT_TRUE(info->CheckDataFile(jobs.path() + "/job.xmp"));
    EXPECT_TRUE(prompts.requests.empty());
}

TEST_F(ToolsTest, MissingFilesAndProgramsStopTheStep)
{
    // No checker: the file window names the POSIX program folder.
    info->onCheckDataFile();
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].text,
              "XMP Checker <b>'Scrutel'</b> does not exist in directory '" + programs.path() + "' !");
    // No input file.
    prompts.requests.clear();
    info->SetJobName(jobs.path() + "/other");
    info->onEditInputData();
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].text, "Data file <b>'other.xmp'</b> does not exist in directory '" + jobs.path() +
                                            "' !");
    // A program that is there but cannot be started.
    prompts.requests.clear();
    info->SetJobName(jobs.path() + "/job");
    WriteFile(programs.path() + "/QXmlEdit", "not a program");
    info->onEditInputData();
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].title, "Error !");
    EXPECT_EQ(prompts.requests[0].text, "XML Editor '" + programs.path() + "/QXmlEdit' cannot be started !");
    // An empty text-editor setting.
    prompts.requests.clear();
    WriteFile(jobs.path() + "/job.out", "log\n");
    info->onLogFile();
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].text,
              "No program is set for the text editor. Choose the program in Edit > Settings.");
}

TEST_F(ToolsTest, EditorsStartOnTheJobFiles)
{
    const QString xmlEditor = Stub("QXmlEdit", "exec sleep 30");
    info->onEditInputData();
    QProcess* first = info->xmlEditorProcess();
    ASSERT_EQ(first->state(), QProcess::Running);
    const qint64 firstPid = first->processId();
    // Used again: the first editor is ended and a new one opens the file.
    info->onEditInputData();
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_NE(first->processId(), firstPid);
    EXPECT_EQ(Args(xmlEditor), (jobs.path() + "/job.xmp\n").toStdString());

    TextEditor = Stub("editor", "exec sleep 30");
    WriteFile(jobs.path() + "/job.out", "log\n");
    info->onLogFile();
    const qint64 editorPid = info->textEditorProcess()->processId();
    EXPECT_GT(editorPid, 0);
    info->onLogFile(); // still open: nothing new starts
    EXPECT_EQ(info->textEditorProcess()->processId(), editorPid);
    EXPECT_EQ(Args(TextEditor), (jobs.path() + "/job.out\n").toStdString());
    EXPECT_TRUE(prompts.requests.empty());

    info->terminateEditors();
    EXPECT_TRUE(info->xmlEditorProcess()->waitForFinished(120000));
    EXPECT_TRUE(info->textEditorProcess()->waitForFinished(120000));
}

// ParaView gets the solver's VTK series from "<job>_vtu", else the H5Part
// file, else nothing is started.
TEST_F(ToolsTest, ParaViewIsGivenTheResultsThereAre)
{
    ParaViewPath = Stub("paraview", "exit 0");
    const QString dir = jobs.path();
    struct Case {
        const char* name;
        QStringList files;
        QString argument; // empty: no results
    };
    const Case cases[] = {
        {"vtu series", {"job_vtu/job_0.vtu", "job_vtu/job_1.vtu", "job.h5part"}, "--data=" + dir + "/job_vtu/job_..vtu"},
        {"h5part only", {"job.h5part"}, "--data=" + dir + "/job.h5part"},
        {"another job's frames", {"job_vtu/jobA_0.vtu", "job_vtu/job_x.vtu"}, ""},
        {"nothing", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir + "/job_vtu").removeRecursively();
        QFile::remove(dir + "/job.h5part");
        QFile::remove(ParaViewPath + ".args");
        QDir(dir).mkpath("job_vtu");
        for (const QString& f : c.files)
            WriteFile(dir + "/" + f, "x");
        prompts.requests.clear();
        info->onPostProcessing();
        if (c.argument.isEmpty()) {
            ASSERT_EQ(prompts.requests.size(), 1u);
            EXPECT_EQ(prompts.requests[0].title, "Error !");
            EXPECT_EQ(prompts.requests[0].text, " No simulation results available !");
            EXPECT_FALSE(QFile::exists(ParaViewPath + ".args"));
        } else {
            EXPECT_TRUE(prompts.requests.empty());
            ASSERT_TRUE(info->paraViewProcess()->waitForFinished(120000));
            EXPECT_EQ(Args(ParaViewPath), (c.argument + "\n").toStdString());
        }
    }
}

// The real checker beside the test program passes the example job and
// rejects a broken copy of it.
TEST_F(ToolsTest, TheRealCheckerJudgesTheExample)
{
    ModelInfo::setProgramFolder(QString());
    const QString bin = QCoreApplication::applicationDirPath();
    if (!QFile::exists(bin + "/Scrutel") || !QFile::exists(bin + "/Specification.xml"))
        GTEST_SKIP() << "no checker beside the test program";
    const QString example = QStringLiteral(ORVANTIDE_SOURCE_DIR) + "/examples/block-impact/block_impact.xmp";
    QFile::remove(jobs.path() + "/job.xmp");
    ASSERT_TRUE(QFile::copy(example, jobs.path() + "/job.xmp"));
    EXPECT_TRUE(info->CheckDataFile(jobs.path() + "/job.xmp"));
    EXPECT_TRUE(prompts.requests.empty());
    WriteFile(jobs.path() + "/bad.xmp", "<Orvantide><Header>");
    EXPECT_FALSE(info->CheckDataFile(jobs.path() + "/bad.xmp"));
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].title, "Format error in:  'bad.xmp'");
    EXPECT_FALSE(prompts.requests[0].text.isEmpty());
}
