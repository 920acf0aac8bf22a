// The main window's job files, recent files, manuals, snapshots and colours.
#include "Workbench/WorkbenchFixtures.h"
#include "WorkbenchRender/WindowFixture.h"

#include "CreateNewModel.h"
#include "ModelInfo.h"
#include "WayfrontShared.h"
#include <QProcess>

#include <QStandardItem>
#include "pqBody.h"
#include "pqCmodal.h"
#include "pqClientMainWindow.h"
#include "pqUserPrompt.h"
#include "ui_pqClientMainWindow.h"
#include "vtkCactorView.h"
#include "vtkModelControll.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <algorithm>
#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

namespace {
std::unique_ptr<pqClientMainWindow> OpenWindow()
{
    auto window = std::make_unique<pqClientMainWindow>();
    window->show();
    QApplication::processEvents();
    return window;
}

// A small job file named `name` in `folder`; returns its path.
QString WriteJob(const QString& folder, const QString& name, const QByteArray& content = QByteArray())
{
    const QString path = folder + "/" + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content.isEmpty() ? QByteArray("<?xml version=\"1.0\"?>\n<Orvantide><Header><Name value=\"x\"/></Header>"
                                           "</Orvantide>\n")
                              : content);
    return path;
}

QStringList VisibleRecentTexts(pqClientMainWindow& window)
{
    QStringList texts;
    Ui_pqClientMainWindow* ui = window.form();
    for (QAction* a : {ui->actionRecentFile1, ui->actionRecentFile2, ui->actionRecentFile3, ui->actionRecentFile4,
                       ui->actionRecentFile5})
        if (a->isVisible())
            texts << a->text();
    return texts;
}

// The names of the jobs in the tree, in order.
QStringList JobNames(pqClientMainWindow& window)
{
    QStringList names;
    QStandardItem* root = window.modelController()->Cmodal->GetRootItem();
    for (int i = 0; i < root->rowCount(); ++i)
        names << root->child(i)->text();
    return names;
}

// The first bytes of a file name its format.
QString FormatOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "missing";
    const QByteArray head = f.read(4);
    if (head.startsWith("\x89PNG"))
        return "PNG";
    if (head.startsWith("\xFF\xD8\xFF"))
        return "JPEG";
    if (head.startsWith("BM"))
        return "BMP";
    if (head == QByteArray("II*\0", 4) || head == QByteArray("MM\0*", 4))
        return "TIFF";
    return "unknown";
}
} // namespace

using JobFiles = EmptyStore;

TEST_F(JobFiles, RecentListFollowsOpenAndLoad)
{
    QTemporaryDir dir;
    const QString a = WriteJob(dir.path(), "alpha.xmp");
    const QString b = WriteJob(dir.path(), "beta.xmp");
    auto window = OpenWindow();
    // The default job was never saved: no entry.
    EXPECT_TRUE(window->recentFiles().isEmpty());
    EXPECT_TRUE(VisibleRecentTexts(*window).isEmpty());

    window->LoadModelFile(a);
    // The same file again makes no second job: the first is selected.
    window->LoadModelFile(a);
    EXPECT_EQ(window->recentFiles(), QStringList({a}));
    EXPECT_EQ(VisibleRecentTexts(*window), QStringList({"&1 alpha.xmp"}));
    EXPECT_EQ(window->windowTitle(), "alpha.xmp[*] - Orvantide");
    EXPECT_EQ(CurrentJobPath, dir.path() + "/alpha");
    EXPECT_EQ(WorkingPath, dir.path());
    EXPECT_EQ(Store().value("recentFiles").toStringList(), QStringList({a}));
    EXPECT_EQ(Store().value("workingPath").toString(), dir.path());

    window->OpenJob({b});
    EXPECT_EQ(window->recentFiles(), QStringList({b, a}));
    EXPECT_EQ(window->windowTitle(), "beta.xmp[*] - Orvantide");
    EXPECT_EQ(CurrentJobPath, dir.path() + "/beta");
    EXPECT_EQ(JobNames(*window), QStringList({"Job1", "alpha", "beta"}));
    window->OpenJob({b});
    EXPECT_EQ(JobNames(*window), QStringList({"Job1", "alpha", "beta"}));

    // A recent entry of a file in the tree selects its job.
    window->form()->actionRecentFile2->trigger();
    EXPECT_EQ(window->recentFiles(), QStringList({a, b}));
    EXPECT_EQ(JobNames(*window).size(), 3);
    EXPECT_EQ(window->modelController()->Cmodal->getCurrentBody()->text(), "alpha");
    EXPECT_EQ(CurrentJobPath, dir.path() + "/alpha");
    EXPECT_EQ(window->windowTitle(), "alpha.xmp[*] - Orvantide");

    // A file deleted on disk is dropped at the next refresh.
    QFile::remove(b);
    window->LoadModelFile(a);
    EXPECT_EQ(window->recentFiles(), QStringList({a}));
    EXPECT_EQ(VisibleRecentTexts(*window), QStringList({"&1 alpha.xmp"}));
}

TEST_F(JobFiles, SevenStoredFilesShowFiveAndAreAllStoredAgain)
{
    QTemporaryDir dir;
    QStringList files;
    for (int i = 1; i <= 7; ++i)
        files << WriteJob(dir.path(), QString("job%1.xmp").arg(i));
    Store().setValue("recentFiles", files);
    {
        auto window = OpenWindow();
        EXPECT_EQ(window->recentFiles(), files);
        EXPECT_EQ(VisibleRecentTexts(*window), QStringList({"&1 job1.xmp", "&2 job2.xmp", "&3 job3.xmp",
                                                            "&4 job4.xmp", "&5 job5.xmp"}));
        EXPECT_EQ(window->form()->actionRecentFile3->data().toString(), files[2]);
    }
    EXPECT_EQ(Store().value("recentFiles").toStringList(), files);
}

// Open Job names the job after its file without the last extension, as the
// solver names the job's outputs.
TEST_F(JobFiles, OpenJobNamesTheJobAfterItsFileWithoutTheExtension)
{
    QTemporaryDir dir;
    const QString file = WriteJob(dir.path(), "run.old.xmp");
    auto window = OpenWindow();
    window->OpenJob({file});
    EXPECT_EQ(JobNames(*window).last(), "run.old");
    EXPECT_EQ(CurrentJobPath, dir.path() + "/run.old");
    EXPECT_EQ(window->windowTitle(), "run.old.xmp[*] - Orvantide");
    EXPECT_EQ(window->recentFiles(), QStringList({file}));
}

TEST_F(JobFiles, ABadFileChangesNothingAndTheNextOneStillLoads)
{
    QTemporaryDir dir;
    const QString good = WriteJob(dir.path(), "good.xmp");
    const QString broken = WriteJob(dir.path(), "broken.xmp", "<Orvantide><Header>");
    const QString binary = WriteJob(dir.path(), "binary.xmp", QByteArray("\x00\x01\x02garbage", 10));
    const QString missing = dir.path() + "/missing.xmp";
    auto window = OpenWindow();
    const QStringList jobs = JobNames(*window);
    const QString title = window->windowTitle();
    const QString jobPath = CurrentJobPath;
    pqUserPromptRecorder prompts;
    window->LoadModelFile(QStringList{broken, binary, missing});
    EXPECT_EQ(JobNames(*window), jobs);
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_EQ(CurrentJobPath, jobPath);
    EXPECT_TRUE(window->recentFiles().isEmpty());
    EXPECT_TRUE(WorkingPath.isEmpty());
    EXPECT_FALSE(Store().contains("workingPath"));

    window->LoadModelFile(QStringList{missing, good});
    // Each file that is not loaded says why: the parser's message with its line.
    ASSERT_EQ(prompts.requests.size(), 4u);
    const QString lead = "The job file cannot be loaded: ";
    const struct
    {
        QString file;
        QString why;
    } expected[] = {{broken, ": XML error at line 1, column 19: "},
                    {binary, ": XML error at line 1, column "},
                    {missing, ""},
                    {missing, ""}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(prompts.requests[i].title, "Error !");
        const QString text = prompts.requests[i].text;
        if (expected[i].file == missing)
            EXPECT_TRUE(text.startsWith(lead + "Cannot open the file " + missing)) << text.toStdString();
        else
            EXPECT_TRUE(text.startsWith(lead + expected[i].file + expected[i].why)) << text.toStdString();
    }
    EXPECT_EQ(JobNames(*window).last(), "good");
    EXPECT_EQ(window->recentFiles(), QStringList({good}));
}

TEST_F(JobFiles, FileDialogsStartInTheWorkingPathAndAreNotModal)
{
    auto window = OpenWindow();
    WorkingPath = "/tmp";
    for (QAction* action : {window->form()->actionOpen_Job, window->form()->actionLoad_Job}) {
        action->trigger();
        const char* name = action == window->form()->actionOpen_Job ? "FileOpenJobDialog" : "FileLoadModelStateDialog";
        SCOPED_TRACE(name);
        auto* dialog = window->findChild<QFileDialog*>(name);
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->isModal());
        // Open Job adds a job without reading it; Load Job reads it.
        EXPECT_EQ(dialog->windowTitle(), action == window->form()->actionOpen_Job ? "Open Job" : "Load Job From");
        EXPECT_EQ(dialog->directory().absolutePath(), "/tmp");
        EXPECT_EQ(dialog->nameFilters(), QStringList({"Orvantide model file (*.xmp)", "All files (*)"}));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        dialog->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window->findChild<QFileDialog*>(name), nullptr);
    }
}

TEST_F(JobFiles, ManualsOpenAsFileUrlsOrSayTheyAreMissing)
{
    const QDir root(QString::fromLocal8Bit(qgetenv("ORVANTIDE_ROOT")));
    auto window = OpenWindow();
    QList<QUrl> opened;
    auto previous = pqClientMainWindow::setUrlOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    struct Manual
    {
        QAction* action;
        const char* file;
    };
    Ui_pqClientMainWindow* ui = window->form();
    const Manual manuals[] = {{ui->actionOrvantide, "Orvantide_Manual.pdf"},
                              {ui->actionOrvantideTutorial, "Orvantide_Tutorial.pdf"},
                              {ui->actionTolva, "TOLVAPP_Manual.pdf"},
                              {ui->actionTheory, "TOLVAPP_Theory_Manual.pdf"},
                              {ui->actionExample, "Example_Manual.pdf"}};
    {
        // No "doc" folder: the path names the root itself.
        pqUserPromptRecorder prompts;
        for (const Manual& m : manuals)
            m.action->trigger();
        ASSERT_EQ(prompts.requests.size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(prompts.requests[i].kind, pqPromptRequest::ErrorMessage);
            EXPECT_EQ(prompts.requests[i].title, "Error !");
            EXPECT_EQ(prompts.requests[i].text, QString("The manual is not installed: ") + manuals[i].file +
                                                    " is not in '" + root.absolutePath() + "'.");
        }
        EXPECT_TRUE(opened.isEmpty());
    }
    root.mkpath("doc");
    for (const Manual& m : manuals)
        QFile(root.absoluteFilePath(QString("doc/") + m.file)).open(QIODevice::WriteOnly);
    pqUserPromptRecorder prompts;
    for (const Manual& m : manuals)
        m.action->trigger();
    EXPECT_TRUE(prompts.requests.empty());
    ASSERT_EQ(opened.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(opened[i].isLocalFile());
        EXPECT_EQ(opened[i].toLocalFile(), root.absoluteFilePath(QString("doc/") + manuals[i].file));
    }
    pqClientMainWindow::setUrlOpener(previous);
    QDir(root.absoluteFilePath("doc")).removeRecursively();
}

TEST_F(JobFiles, SnapshotFormatFollowsTheNameAndKeepsTheWindowSize)
{
    QTemporaryDir dir;
    auto window = OpenWindow();
    int* size = window->modelController()->View->getRenwin()->GetSize();
    const QSize windowSize(size[0], size[1]);
    struct Case
    {
        const char* name;
        const char* format;
    };
    const Case cases[] = {{"VIEW.PNG", "PNG"}, {"a.png.jpg", "JPEG"}, {"pic.bmp", "BMP"},
                          {"pic.tif", "TIFF"}, {"pic.tiff", "TIFF"},  {"pic.jpg", "JPEG"},
                          {"pic.jpeg", "JPEG"}, {"\xC3\xBC" "ber.png", "PNG"}};
    for (const Case& c : cases) {
        const QString path = dir.path() + "/" + QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        pqUserPromptRecorder prompts;
        prompts.answerPath(path);
        window->form()->actionFileSaveScreenshot->trigger();
        ASSERT_EQ(prompts.requests.size(), 2u);
        EXPECT_EQ(prompts.requests[0].kind, pqPromptRequest::SaveFile);
        EXPECT_EQ(prompts.requests[0].title, "Save Screenshot");
        EXPECT_EQ(prompts.requests[0].filter, "PNG image (*.png);;BMP image (*.bmp);;TIFF image (*.tif *.tiff);;"
                                              "JPG image (*.jpg *.jpeg)");
        // Written: the message says where.
        EXPECT_EQ(prompts.requests[1].kind, pqPromptRequest::Information);
        EXPECT_EQ(prompts.requests[1].title, "Save Screenshot");
        EXPECT_EQ(prompts.requests[1].text, "The screenshot has been saved to file '" + path + "'.");
        EXPECT_EQ(FormatOf(path), c.format);
        const QImage image(path);
        if (QString(c.format) != "TIFF") {
            EXPECT_EQ(image.size(), windowSize);
        }
    }
    // Cancelled: nothing written.
    const int before = QDir(dir.path()).entryList(QDir::Files).size();
    pqUserPromptRecorder prompts;
    prompts.answerPath(QString());
    window->form()->actionFileSaveScreenshot->trigger();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), before);
    EXPECT_EQ(prompts.requests.size(), 1u);
}

// A name that says no format written here (none, or another) is refused:
// nothing is written, and a file of that name is left as it was.
TEST_F(JobFiles, ASnapshotNameWithoutAFormatWrittenHereIsRefused)
{
    QTemporaryDir dir;
    auto window = OpenWindow();
    for (const char* name : {"view", "view.gif", "pic.xyz", "pic.png.bak", "pic."}) {
        SCOPED_TRACE(name);
        const QString path = dir.path() + "/" + name;
        WriteText(path, "a file of that name");
        pqUserPromptRecorder prompts;
        prompts.answerPath(path);
        window->form()->actionFileSaveScreenshot->trigger();
        ASSERT_EQ(prompts.requests.size(), 2u);
        EXPECT_EQ(prompts.requests[1].kind, pqPromptRequest::Warning);
        EXPECT_EQ(prompts.requests[1].title, "Save Screenshot");
        EXPECT_EQ(prompts.requests[1].text, "The screenshot cannot be saved to file '" + path +
                                                "': its name must end in .png, .bmp, .tif or .jpg, the format it is "
                                                "written in.");
        EXPECT_EQ(ReadAll(path), "a file of that name");
        QFile::remove(path);
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

// A screenshot replaces a file of its name whole, keeping its permissions;
// when the write fails (the process may write no file longer than 64 bytes,
// as on a full disk) the old file is left as it was, and nothing else stays
// in the folder.
TEST_F(JobFiles, ASnapshotReplacesAFileWholeOrLeavesItAsItWas)
{
    QTemporaryDir dir;
    auto window = OpenWindow();
    for (const char* name : {"view.png", "view.bmp", "view.tif", "view.jpg"}) {
        SCOPED_TRACE(name);
        const QString path = dir.path() + "/" + name;
        WriteText(path, "old picture");
        const QFile::Permissions kept = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        ASSERT_TRUE(QFile::setPermissions(path, kept));

        pqUserPromptRecorder prompts;
        prompts.answerPath(path);
        ASSERT_NO_FATAL_FAILURE(WithFilesOf64BytesAtMost([&] {
            window->form()->actionFileSaveScreenshot->trigger();
        }));
        ASSERT_EQ(prompts.requests.size(), 2u);
        EXPECT_EQ(prompts.requests[1].kind, pqPromptRequest::Warning);
        EXPECT_EQ(prompts.requests[1].title, "Unable to open file");
        EXPECT_TRUE(prompts.requests[1].text.startsWith("The screenshot file '" + path + "' cannot be written: "))
            << prompts.requests[1].text.toStdString();
        EXPECT_EQ(ReadAll(path), "old picture");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});

        prompts.requests.clear();
        prompts.answerPath(path);
        window->form()->actionFileSaveScreenshot->trigger();
        ASSERT_EQ(prompts.requests.size(), 2u);
        EXPECT_EQ(prompts.requests[1].kind, pqPromptRequest::Information);
        EXPECT_NE(FormatOf(path), "unknown");
        EXPECT_EQ(QFile::permissions(path) & 0x7077, kept);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        QFile::remove(path);
    }
}

// A folder that cannot be written (the tests run as root, whom a read-only
// folder does not stop: here a plain file stands where the folder should
// be): the message names the file and the system's reason, nothing is
// written, and nothing says it was saved.
TEST_F(JobFiles, ASnapshotThatCannotBeWrittenIsNamedWithItsReason)
{
    QTemporaryDir dir;
    WriteText(dir.path() + "/pictures", "not a folder");
    auto window = OpenWindow();
    for (const char* name : {"view.png", "view.jpg"}) {
        SCOPED_TRACE(name);
        const QString path = dir.path() + "/pictures/" + name;
        pqUserPromptRecorder prompts;
        prompts.answerPath(path);
        window->form()->actionFileSaveScreenshot->trigger();
        ASSERT_EQ(prompts.requests.size(), 2u);
        EXPECT_EQ(prompts.requests[1].kind, pqPromptRequest::Warning);
        EXPECT_EQ(prompts.requests[1].title, "Unable to open file");
        EXPECT_EQ(prompts.requests[1].text, "The screenshot file '" + path + "' cannot be written: Not a directory");
        EXPECT_EQ(ReadAll(dir.path() + "/pictures"), "not a folder");
    }
}

TEST_F(JobFiles, BackgroundColourChangesOnlyWhenChosen)
{
    {
        auto window = OpenWindow();
        const double* shown = window->modelController()->View->GetBackground();
        EXPECT_NEAR(shown[0], 82 / 255.0, 1e-12);
        pqUserPromptRecorder prompts;
        prompts.answerColor(QColor()); // cancelled
        window->form()->actionBackgroundColor->trigger();
        ASSERT_EQ(prompts.requests.size(), 1u);
        EXPECT_EQ(prompts.requests[0].kind, pqPromptRequest::Color);
        EXPECT_EQ(prompts.requests[0].color, QColor(0, 255, 0));
        EXPECT_NEAR(shown[0], 82 / 255.0, 1e-12);
        EXPECT_EQ(window->background(), QColor(82, 87, 110));
    }
    EXPECT_EQ(Store().value("BackgroundColor/Red").toInt(), 82);
    EXPECT_EQ(Store().value("BackgroundColor/Blue").toInt(), 110);
    {
        auto window = OpenWindow();
        pqUserPromptRecorder prompts;
        prompts.answerColor(QColor(255, 128, 0));
        window->form()->actionBackgroundColor->trigger();
        const double* shown = window->modelController()->View->GetBackground();
        EXPECT_NEAR(shown[0], 1.0, 1e-12);
        EXPECT_NEAR(shown[1], 128 / 255.0, 1e-12);
        EXPECT_NEAR(shown[2], 0.0, 1e-12);
    }
    EXPECT_EQ(Store().value("BackgroundColor/Green").toInt(), 128);
    // The next start shows the stored colour.
    auto window = OpenWindow();
    EXPECT_NEAR(window->modelController()->View->GetBackground()[0], 1.0, 1e-12);
}

TEST_F(JobFiles, PythonShellIsNotAvailable)
{
    auto window = OpenWindow();
    pqUserPromptRecorder prompts;
    window->form()->actionToolsPythonShell->trigger();
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].kind, pqPromptRequest::Information);
    EXPECT_EQ(prompts.requests[0].title, "Orvantide");
    EXPECT_EQ(prompts.requests[0].text, "Python Shell not available");
    EXPECT_EQ(prompts.requests[0].buttons, QMessageBox::Ok);
}

// The block example loaded: the camera frames the model, not the centre
// axes, so that the 10 mm model fills a good part of the view; Reset Camera
// does the same, and the axes are scaled to the model.
TEST_F(JobFiles, TheLoadedModelFillsTheView)
{
    auto window = OpenWindow();
    window->resize(1024, 768);
    QApplication::processEvents();
    window->LoadModelFile(QString(ORVANTIDE_SOURCE_DIR "/examples/block-impact/block_impact.xmp"));
    vtkCactorView* view = window->modelController()->View;
    vtkRenderer* renderer = view->getRenderer();
    double b[6];
    ASSERT_TRUE(view->modelBounds(b));
    const double extent = std::max({b[1] - b[0], b[3] - b[2], b[5] - b[4]});
    ASSERT_GT(extent, 0.0);
    // The share of the view's width or height that the model's box covers.
    auto filled = [&] {
        view->getRenwin()->Render();
        const int* size = renderer->GetSize();
        double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
        for (int i = 0; i < 8; ++i) {
            renderer->SetWorldPoint(b[i & 1], b[2 + ((i >> 1) & 1)], b[4 + ((i >> 2) & 1)], 1.0);
            renderer->WorldToDisplay();
            const double* d = renderer->GetDisplayPoint();
            for (int k = 0; k < 2; ++k) {
                lo[k] = std::min(lo[k], d[k]);
                hi[k] = std::max(hi[k], d[k]);
            }
        }
        return std::max((hi[0] - lo[0]) / size[0], (hi[1] - lo[1]) / size[1]);
    };
    EXPECT_GT(filled(), 0.4);
    EXPECT_LE(filled(), 1.0);
    // The centre axes reach half the model's largest extent.
    double axes[6];
    view->getCenterAxesActor()->GetBounds(axes);
    EXPECT_NEAR(axes[1] - axes[0], extent, 1e-9);

    // Zoomed far out, Reset Camera frames the model again.
    renderer->GetActiveCamera()->Dolly(0.01);
    EXPECT_LT(filled(), 0.05);
    window->form()->actionResetCamera->trigger();
    EXPECT_GT(filled(), 0.4);
}

// Recent files of the same name are told apart by their folders; a name of
// its own stays bare. Each entry's tip is its whole path.
TEST_F(JobFiles, RecentFilesOfTheSameNameShowTheirFolders)
{
    QTemporaryDir dir;
    QStringList jobs;
    for (const char* folder : {"a", "b", "c"}) {
        QDir(dir.path()).mkpath(folder);
        jobs << WriteJob(dir.path() + "/" + folder, "pjob.xmp");
    }
    const QString other = WriteJob(dir.path(), "other.xmp");
    auto window = OpenWindow();
    for (const QString& job : jobs)
        window->LoadModelFile(job);
    window->LoadModelFile(other);
    EXPECT_EQ(VisibleRecentTexts(*window),
              QStringList({"&1 other.xmp", "&2 pjob.xmp  (" + dir.path() + "/c)", "&3 pjob.xmp  (" + dir.path() + "/b)",
                           "&4 pjob.xmp  (" + dir.path() + "/a)"}));
    EXPECT_EQ(window->form()->actionRecentFile2->toolTip(), jobs[2]);
}

namespace {
// A window whose tools are stub programs that record the one argument they
// get (in "<program>.args") and end at once: the text editor, ParaView, the
// XML editor and the checker.
class DottedJobFiles : public WindowTest
{
protected:
    DottedJobFiles() : WindowTest({"programs"}) {}
    void SetUp() override
    {
        WindowTest::SetUp();
        ModelInfo::setProgramFolder(Path("programs"));
        WriteText(Path("programs/Specification.xml"), "<spec/>\n");
        TextEditor = Stub("editor");
        ParaViewPath = Stub("paraview");
        Stub("QXmlEdit");
        Stub("Scrutel");
    }
    void TearDown() override
    {
        ModelInfo::setProgramFolder(QString());
        TextEditor.clear();
        ParaViewPath.clear();
        WindowTest::TearDown();
    }
    QString Stub(const QString& name)
    {
        const QString path = Path("programs/" + name);
        WriteText(path, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$0.args\"\nexit 0\n");
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    // Triggers the action and returns the argument the program got; the
    // program has ended when this returns.
    QString ArgumentOf(QAction* action, const QString& program, QProcess* (ModelInfo::*process)() const)
    {
        QFile::remove(program + ".args");
        action->trigger();
        QProcess* p = (window->tools()->*process)();
        if (!p || !QTest::qWaitFor([&] { return p->state() == QProcess::NotRunning; }, 120000))
            return "not started";
        return QString::fromUtf8(ReadAll(program + ".args")).trimmed();
    }
};
} // namespace

// Job files whose names hold dots, digits and blanks, each beside the job
// whose name is its prefix up to the first dot: loaded through the menu, the
// job is named after its own file without the last extension, and View Log
// File, PostProcessing, Edit Input Data, Check and Save Job act on its own
// files; the other job's files are neither opened nor written.
TEST_F(DottedJobFiles, EachMenuActionTouchesTheJobsOwnFiles)
{
    const QByteArray example = ReadAll(ORVANTIDE_SOURCE_DIR "/examples/block-impact/block_impact.xmp");
    const struct
    {
        const char* file;
        const char* prefixJob; // nullptr: no such job beside it
    } cases[] = {{"impact_1.5mm.xmp", "impact_1"}, {"plate.v2.xmp", "plate"}, {"b_1.5.xmp", "b_1"},
                 {"c 2.xmp", "c"},                  {"long.v2.xmp", "long"},   {"usf_5000_0.9.xmp", nullptr}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString folder = Path(QString("case%1").arg(++n));
        QDir().mkpath(folder);
        const QString own = folder + "/" + c.file;
        const QString name = QFileInfo(own).completeBaseName();
        WriteText(own, example);
        const QStringList jobs = c.prefixJob ? QStringList{name, c.prefixJob} : QStringList{name};
        for (const QString& job : jobs) {
            WriteText(folder + "/" + job + ".out", "log\n");
            QDir(folder).mkpath(job + "_vtu");
            WriteText(folder + "/" + job + "_vtu/" + job + "_0.vtu", "x");
        }
        const QString prefixFile = c.prefixJob ? folder + "/" + c.prefixJob + ".xmp" : folder + "/usf_5000_0.xmp";
        if (c.prefixJob)
            WriteText(prefixFile, "<Orvantide/>\n");

        LoadJob(own);
        EXPECT_EQ(window->windowTitle(), QString(c.file) + "[*] - Orvantide");
        EXPECT_EQ(Document()->getCurrentJob()->text(), name);
        EXPECT_EQ(Document()->getCurrentHeader()->getName(), name);
        EXPECT_EQ(CurrentJobPath, folder + "/" + name);

        EXPECT_EQ(ArgumentOf(ui->actionLogFile, TextEditor, &ModelInfo::textEditorProcess), folder + "/" + name + ".out");
        EXPECT_EQ(ArgumentOf(ui->actionPostProcessing, ParaViewPath, &ModelInfo::paraViewProcess),
                  "--data=" + folder + "/" + name + "_vtu/" + name + "_..vtu");
        EXPECT_EQ(ArgumentOf(ui->actionEditInputData, Path("programs/QXmlEdit"), &ModelInfo::xmlEditorProcess), own);
        EXPECT_EQ(ArgumentOf(ui->actionCheckInputData, Path("programs/Scrutel"), &ModelInfo::checkerProcess), own);

        prompts.requests.clear();
        prompts.answerButton(QMessageBox::Yes); // the job's own file exists
        ui->actionSaveJob->trigger();
        const auto saved = Prompts("Save Model");
        ASSERT_FALSE(saved.empty());
        EXPECT_EQ(saved.back().text, "The job has been saved to file '" + own + "'.");
        if (c.prefixJob)
            EXPECT_EQ(ReadAll(prefixFile), "<Orvantide/>\n");
        else
            EXPECT_FALSE(QFile::exists(prefixFile));
        ExpectCheckedAndRun(own);
    }
}
