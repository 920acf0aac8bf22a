// Saving and loading job files through the window: a job opened without its
// model does not overwrite the model of its file; a file whose root is not a
// job's is refused.
#include "WorkbenchRender/WindowFixture.h"

#include "CreateNewModel.h"
#include "LathwerkDialog.h"
#include "LathwerkPreDataSetDialog.h"
#include "input/ParseXMP.h"
#include "ui_PreDataSetDialog.h"
#include "pqBody.h"
#include "pqBodyTreeView.h"
#include "pqUserDefinedSourceDialog.h"
#include "pqClientMainWindow.h"
#include "pqCmodal.h"
#include "pqUserPrompt.h"
#include "ui_pqClientMainWindow.h"
#include "vtkModelControll.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>

namespace {

// n particles "mass x y z", one a line.
QByteArray Points(int n)
{
    QByteArray text;
    for (int i = 0; i < n; ++i)
        text += "0.001 " + QByteArray::number(4 + 0.01 * i) + " 5 5\n";
    return text;
}

// The same n particles as the workbench writes a copy: each value in its
// shortest form followed by three blanks.
QByteArray WrittenPoints(int n)
{
    QByteArray text;
    for (int i = 0; i < n; ++i) {
        for (double v : {0.001, 4 + 0.01 * i, 5.0, 5.0})
            text += QString::number(v, 'g', QLocale::FloatingPointShortest).toLatin1() + "   ";
        text += '\n';
    }
    return text;
}

// A job of one point body whose list is the file named `list`, in a grid
// around the particles of Points and WrittenPoints.
QByteArray PointJob(const QString& list)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<Orvantide>\n"
               "  <Header><Name value=\"pjob\"/></Header>\n"
               "  <Material name=\"steel\">\n"
               "    <ReferenceDensity value=\"7850\"/>\n"
               "    <StrengthModel type=\"IsoElastic\" Young=\"2.0e11\" Poisson=\"0.3\"/>\n"
               "  </Material>\n"
               "  <Component name=\"projectile\">\n"
               "    <Body name=\"points\" type=\"Point\" material=\"steel\">\n"
               "      <Geometry file=\"%1\"/>\n"
               "      <InitialVelocity vx=\"10\" vy=\"0\" vz=\"0\"/>\n"
               "    </Body>\n"
               "  </Component>\n"
               "  <Grid gimp=\"0\" mass_cutoff=\"1.0e-12\">\n"
               "    <Cell type=\"regular\">\n"
               "      <DCell dx=\"0.5\" dy=\"0.5\" dz=\"0.5\"/>\n"
               "      <XMin value=\"0\" boundary=\"0\"/> <XMax value=\"10\" boundary=\"0\"/>\n"
               "      <YMin value=\"0\" boundary=\"0\"/> <YMax value=\"10\" boundary=\"0\"/>\n"
               "      <ZMin value=\"0\" boundary=\"0\"/> <ZMax value=\"10\" boundary=\"0\"/>\n"
               "    </Cell>\n"
               "  </Grid>\n"
               "  <Solution algorithm=\"MUSL\" Integration=\"expl\">\n"
               "    <TimeStep factor=\"0.6\"/>\n"
               "    <EndTime value=\"1.0e-3\"/>\n"
               "  </Solution>\n"
               "  <Output>\n"
               "    <Console print_time=\"1.0e-4\"/>\n"
               "    <PostProcessing time_interval=\"1.0e-3\" tecplot=\"0\" vtk_data=\"0\" h5part=\"0\"/>\n"
               "  </Output>\n"
               "</Orvantide>\n")
        .arg(list)
        .toUtf8();
}

class JobSaving : public WindowTest
{
protected:
    JobSaving() : WindowTest({"work", "a", "b"}) {}
    // New Job, Create Component with its data set selected, Create User-Defined.
    void NewJobWithAPointBody()
    {
        ui->actionNew_Job->trigger();
        QStandardItem* root = Controller()->Cmodal->GetRootItem();
        auto* job = static_cast<pqBody*>(root->child(root->rowCount() - 1));
        Controller()->TreeView->setCurrentJobIndex(job->child(0));
        ui->actionContact_Component->trigger();
        ui->actionUserDefined->trigger();
    }
    // A new job's point body, Browse the list; then Save Job As "work/job.xmp".
    void SavedJobWithPoints(const QString& list)
    {
        NewJobWithAPointBody();
        Browse(list);
        prompts.answerPath(Path("work/job"));
        ui->actionSaveJobAs->trigger();
        ASSERT_EQ(Prompts("Save Model").size(), 1u);
        prompts.requests.clear();
    }
    // The user-defined body's Browse button, answered with the list.
    void Browse(const QString& list)
    {
        pqBody* body = Controller()->Cmodal->getCurrentBody();
        ASSERT_NE(body, nullptr);
        prompts.answerPath(list);
        QTest::mouseClick(body->getBodyDlg()->findChild<QPushButton*>("pushButton_nlistFile"), Qt::LeftButton);
    }
    // The first body of the last job in the tree.
    pqBody* LastJobsFirstBody() const
    {
        QStandardItem* root = Controller()->Cmodal->GetRootItem();
        QStandardItem* item = root->child(root->rowCount() - 1);
        for (int depth = 0; depth < 3 && item; ++depth)
            item = item->child(0);
        return static_cast<pqBody*>(item);
    }
};

} // namespace

// File > Open Job on a model file, then Save Job or Save Job As onto it: the
// job carries no model, so the file is kept and the user is told to use Load
// Job. A header-only file, or a new file, is written as before.
TEST_F(JobSaving, AJobOpenedWithoutItsModelDoesNotOverwriteTheModel)
{
    const QString model = Path("two_bars.xmp");
    ASSERT_TRUE(QFile::copy(ORVANTIDE_SOURCE_DIR "/examples/two-bars/two_bars.xmp", model));
    const QByteArray before = ReadAll(model);
    ChooseInFileDialog(ui->actionOpen_Job, "FileOpenJobDialog", model);
    ASSERT_EQ(JobNames().last(), "two_bars");

    const QString refusal = "The job 'two_bars' was opened with Open Job and holds no model: saving it would "
                            "replace the model in 'two_bars.xmp' with a header alone. Load the file with Load Job "
                            "to change its model !";
    prompts.answerButton(QMessageBox::Yes);
    ui->actionSaveJob->trigger();
    prompts.answerPath(model);
    prompts.answerButton(QMessageBox::Yes);
    ui->actionSaveJobAs->trigger();
    const auto errors = Prompts("Error !");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].text, refusal);
    EXPECT_EQ(errors[1].text, refusal);
    EXPECT_TRUE(Prompts("Save Model").empty());
    EXPECT_EQ(ReadAll(model), before);

    // Saved as a new file: its header.
    prompts.requests.clear();
    prompts.answerPath(Path("header_only"));
    ui->actionSaveJobAs->trigger();
    ASSERT_EQ(Prompts("Save Model").size(), 1u);
    EXPECT_TRUE(ReadAll(Path("header_only.xmp")).contains("<Header>"));
    // That file holds no model: saving over it again is allowed.
    prompts.requests.clear();
    prompts.answerButton(QMessageBox::Yes);
    ui->actionSaveJob->trigger();
    EXPECT_TRUE(Prompts("Error !").empty());
    EXPECT_EQ(Prompts("Save Model").size(), 2u);
}

// A well-formed file whose root is not a job's: refused with its root named;
// no job is added and the recent list, title and working folder stay.
TEST_F(JobSaving, AFileThatIsNotAJobIsRefusedWithItsRootNamed)
{
    const QString file = Path("wrongroot.xmp");
    WriteText(file, "<Foo><Bar/></Foo>\n");
    const QStringList jobs = JobNames();
    const QString title = window->windowTitle();
    ChooseInFileDialog(ui->actionLoad_Job, "FileLoadModelStateDialog", file);
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].title, "Error !");
    EXPECT_EQ(prompts.requests[0].text,
              "The job file cannot be loaded: " + file + ": its root element is 'Foo', not 'Orvantide'.");
    EXPECT_EQ(JobNames(), jobs);
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_TRUE(window->recentFiles().isEmpty());
    EXPECT_TRUE(WorkingPath.isEmpty());
}

// A point list read from the job's own folder is already where the job file
// points: saving copies nothing and asks nothing; the list stays as it was.
// Saving again still asks only about the job file.
TEST_F(JobSaving, APointListInTheJobFolderIsNotCopiedOntoItself)
{
    const QString list = Path("work/points.txt");
    WriteText(list, Points(5));
    const QByteArray before = ReadAll(list);
    SavedJobWithPoints(list);
    EXPECT_TRUE(Prompts("Save Particles").empty());
    EXPECT_TRUE(Prompts("Error !").empty());
    EXPECT_EQ(ReadAll(list), before);
    EXPECT_TRUE(ReadAll(Path("work/job.xmp")).contains("file=\"points.txt\""));

    prompts.answerButton(QMessageBox::Yes); // the job file exists
    ui->actionSaveJob->trigger();
    EXPECT_TRUE(Prompts("Save Particles").empty());
    ASSERT_EQ(Prompts("Save Model").size(), 2u);
    // The body has no material: the job is saved, said incomplete.
    EXPECT_TRUE(Prompts("Save Model")[1].text.startsWith("The job has been saved incomplete to file '" +
                                                         Path("work/job.xmp") + "'"))
        << Prompts("Save Model")[1].text.toStdString();
    EXPECT_EQ(ReadAll(list), before);
}

// A copy of the point list that cannot be written (the process may write no
// file longer than a few bytes) fails the save: the reason is shown, the job
// file is left as it was, and no success message follows.
TEST_F(JobSaving, AFailedPointListCopyFailsTheSave)
{
    const QString list = Path("a/points.txt");
    WriteText(list, Points(200));
    WriteText(Path("work/first_points.txt"), Points(2));
    SavedJobWithPoints(Path("work/first_points.txt")); // the job file exists
    const QByteArray job = ReadAll(Path("work/job.xmp"));
    ASSERT_NE(job, "missing");
    Browse(list);
    prompts.requests.clear();

    ASSERT_NO_FATAL_FAILURE(WithFilesOf64BytesAtMost([&] {
        prompts.answerButton(QMessageBox::Yes); // overwrite the job file
        ui->actionSaveJob->trigger();
    }));

    // The body has no material yet: that is said too, and is not the point here.
    std::vector<pqPromptRequest> errors;
    for (const pqPromptRequest& r : Prompts("Error !"))
        if (r.text.startsWith("The particles"))
            errors.push_back(r);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "The particles could not be saved to file '" + Path("work/points.txt") +
                                  "': File too large. The file is left as it was.");
    for (const pqPromptRequest& r : Prompts("Save Model"))
        EXPECT_FALSE(r.text.startsWith("The job has been saved")) << r.text.toStdString();
    EXPECT_EQ(ReadAll(Path("work/job.xmp")), job);
    EXPECT_FALSE(QFile::exists(Path("work/points.txt")));
}

// A point body whose list was never chosen: the job is saved with its empty
// file name, and nothing is copied or asked about the work folder; the
// closing message says the job is incomplete (no material, no list).
TEST_F(JobSaving, APointBodyWithoutAListIsSavedWithoutACopy)
{
    NewJobWithAPointBody();
    const QString body = LastJobsFirstBody()->text();
    prompts.answerPath(Path("work/job"));
    ui->actionSaveJobAs->trigger();
    EXPECT_TRUE(Prompts("Save Particles").empty());
    for (const pqPromptRequest& r : Prompts("Error !"))
        EXPECT_EQ(r.text, "Body has not been assigned a material !");
    ASSERT_EQ(Prompts("Save Model").size(), 1u);
    EXPECT_EQ(Prompts("Save Model")[0].text,
              "The job has been saved incomplete to file '" + Path("work/job.xmp") +
                  "': the checker or the solver refuses it until this is mended, as each line says:\nNo material "
                  "is assigned to " +
                  body + ". (the checker and the solver refuse it)\n" + body +
                  ": no particle list is chosen. (the checker and the solver refuse it)\nThe job has no material. (the "
                  "checker refuses it)");
    EXPECT_TRUE(ReadAll(Path("work/job.xmp")).contains("file=\"\""));
}

// A load that stops on a message (the point list cannot be opened): File >
// Save Job and Save Job As chosen while the message is up do nothing, and
// once loaded, the job, which did not load whole, is not saved over its file.
TEST_F(JobSaving, ASaveWhileALoadIsStoppedOnAMessageLeavesTheJobFile)
{
    const QString job = Path("work/pjob.xmp");
    WriteText(job, PointJob("missing_points.txt"));
    const QByteArray before = ReadAll(job);

    int stops = 0;
    pqUserPrompt::Handler recorder = pqUserPrompt::setHandler({});
    pqUserPrompt::setHandler([&](const pqPromptRequest& r) {
        const pqPromptAnswer answer = recorder(r);
        if (r.text.startsWith("Unable to open file") && stops++ == 0) {
            // The user answers Yes to any overwrite question.
            prompts.answerButton(QMessageBox::Yes);
            ui->actionSaveJob->trigger();
            prompts.answerPath(job);
            prompts.answerButton(QMessageBox::Yes);
            ui->actionSaveJobAs->trigger();
            prompts.answers.clear();
        }
        return answer;
    });
    ChooseInFileDialog(ui->actionLoad_Job, "FileLoadModelStateDialog", job);
    pqUserPrompt::setHandler(recorder);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(JobNames().last(), "pjob");
    EXPECT_TRUE(Prompts("Save Model").empty());
    EXPECT_EQ(ReadAll(job), before);
    // The window's actions are back once the load has ended.
    EXPECT_TRUE(ui->actionSaveJob->isEnabled());
    EXPECT_TRUE(ui->actionSaveJobAs->isEnabled());

    // Saving the loaded job over its file is refused; so is Save As onto it.
    prompts.requests.clear();
    ui->actionSaveJob->trigger();
    prompts.answerPath(job);
    prompts.answerButton(QMessageBox::Yes);
    ui->actionSaveJobAs->trigger();
    const QString refusal = "The job 'pjob' was not loaded whole from 'pjob.xmp' (its loading reported a problem): "
                            "saving it there would replace the file with the part that was loaded. Save it under "
                            "another name with Save Job As !";
    const auto errors = Prompts("Error !");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].text, refusal);
    EXPECT_EQ(errors[1].text, refusal);
    EXPECT_TRUE(Prompts("Save Model").empty());
    EXPECT_EQ(ReadAll(job), before);

    // Saved under another name it is written, said incomplete: the list was not read.
    prompts.requests.clear();
    prompts.answers.clear();
    prompts.answerPath(Path("b/pjob"));
    ui->actionSaveJobAs->trigger();
    ASSERT_EQ(Prompts("Save Model").size(), 1u);
    EXPECT_EQ(Prompts("Save Model")[0].text,
              "The job has been saved incomplete to file '" + Path("b/pjob.xmp") +
                  "': the solver refuses it until this is mended:\npoints: its particle list "
                  "'missing_points.txt' was not read, so no copy of it was written to '" +
                  Path("b/missing_points.txt") + "'.");
    EXPECT_FALSE(QFile::exists(Path("b/missing_points.txt")));
    EXPECT_EQ(ReadAll(job), before);
}

// A point list named by an absolute path, or by a path relative to the job's
// folder, is read where the solver reads it, not from a file of the same
// name in the job's folder; Save Job As copies the whole list. A format
// error names the file and the line.
TEST_F(JobSaving, APointListIsReadWhereTheSolverReadsItAndCopiedWhole)
{
    QDir(dir.path()).mkpath("work/sub");
    WriteText(Path("a/bigpoints.txt"), WrittenPoints(300));
    WriteText(Path("work/sub/bigpoints.txt"), WrittenPoints(40));
    // Decoys of the same name in the job's folder.
    WriteText(Path("work/bigpoints.txt"), Points(3));
    const struct
    {
        const char* job;
        QString named, read;
        int particles;
    } cases[] = {{"absolute", Path("a/bigpoints.txt"), Path("a/bigpoints.txt"), 300},
                 {"relative", "sub/bigpoints.txt", Path("work/sub/bigpoints.txt"), 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job);
        prompts.requests.clear();
        const QString job = Path(QString("work/%1.xmp").arg(c.job));
        WriteText(job, PointJob(c.named));
        ChooseInFileDialog(ui->actionLoad_Job, "FileLoadModelStateDialog", job);
        for (const pqPromptRequest& r : prompts.requests)
            ADD_FAILURE() << r.title.toStdString() << ": " << r.text.toStdString();
        auto* points = qobject_cast<pqUserDefinedSourceDialog*>(LastJobsFirstBody()->getBodyDlg());
        ASSERT_NE(points, nullptr);
        EXPECT_EQ(points->particles().size(), c.particles);

        const QString saved = Path(QString("b/%1.xmp").arg(c.job));
        QFile::remove(Path("b/bigpoints.txt"));
        prompts.answerPath(saved.chopped(4));
        ui->actionSaveJobAs->trigger();
        ASSERT_EQ(Prompts("Save Model").size(), 1u);
        EXPECT_EQ(Prompts("Save Model")[0].text, "The job has been saved to file '" + saved + "'.");
        EXPECT_EQ(ReadAll(Path("b/bigpoints.txt")), ReadAll(c.read));
        EXPECT_TRUE(ReadAll(saved).contains("file=\"bigpoints.txt\""));
        ExpectCheckedAndRun(saved);
    }

    prompts.requests.clear();
    WriteText(Path("a/bad.txt"), "1 4 5 5\n\n1 2 3\n");
    WriteText(Path("work/bad.xmp"), PointJob(Path("a/bad.txt")));
    ChooseInFileDialog(ui->actionLoad_Job, "FileLoadModelStateDialog", Path("work/bad.xmp"));
    ASSERT_EQ(Prompts("Error !").size(), 1u);
    EXPECT_EQ(Prompts("Error !")[0].text, "There is error in the file format ! '" + Path("a/bad.txt") +
                                              "', line 3: '1 2 3' does not give four values (mass x y z).");
}

// File > Exit with a loaded job whose model was changed and not saved asks
// first, naming the job; No keeps the window. An unchanged or saved job
// quits without the question.
TEST_F(JobSaving, ExitAsksAboutALoadedJobsUnsavedChanges)
{
    const QString job = Path("work/bars.xmp");
    ASSERT_TRUE(QFile::copy(ORVANTIDE_SOURCE_DIR "/examples/two-bars/two_bars.xmp", job));
    QFile::setPermissions(job, QFile::ReadOwner | QFile::WriteOwner);
    ChooseInFileDialog(ui->actionLoad_Job, "FileLoadModelStateDialog", job);
    prompts.requests.clear();
    ui->actionFileExit->trigger();
    EXPECT_TRUE(Prompts("Unsaved changes").empty());

    pqBody* body = LastJobsFirstBody();
    ASSERT_NE(body, nullptr);
    auto* x0 = body->getBodyDlg()->findChild<QLineEdit*>("x0Edit");
    ASSERT_NE(x0, nullptr);
    ASSERT_EQ(x0->text(), "0.002");
    x0->setText("0.0015");
    prompts.answerButton(QMessageBox::No);
    ui->actionFileExit->trigger();
    const auto asked = Prompts("Unsaved changes");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "The job 'bars' has changes that are not saved.");
    EXPECT_EQ(asked[0].informative, "Quit Orvantide without saving them ?");
    EXPECT_EQ(asked[0].defaultButton, QMessageBox::No);

    prompts.requests.clear();
    Controller()->Cmodal->setCurrentJobIndex(Controller()->Cmodal->GetRootItem()->child(1));
    prompts.answerButton(QMessageBox::Yes); // overwrite
    ui->actionSaveJob->trigger();
    ASSERT_EQ(Prompts("Save Model").size(), 2u);
    EXPECT_EQ(Prompts("Save Model")[1].text, "The job has been saved to file '" + job + "'.");
    prompts.requests.clear();
    ui->actionFileExit->trigger();
    EXPECT_TRUE(Prompts("Unsaved changes").empty());
    ExpectCheckedAndRun(job);
}

// A point list's path typed into the File field instead of chosen with
// Browse: Save Job As reads it where the solver reads it (an absolute path
// as it is, a relative one from the job's folder), writes its copy beside
// the job and says the job is saved whole; the checker and the solver take
// the file. A typed path that cannot be read is said, and the job is saved
// incomplete naming it, with no copy of the list read before.
TEST_F(JobSaving, APointListTypedIntoTheFileFieldIsReadAndCopied)
{
    QDir(dir.path()).mkpath("work/sub");
    WriteText(Path("a/typed.txt"), WrittenPoints(30));
    WriteText(Path("work/sub/rel.txt"), WrittenPoints(20));
    WriteText(Path("a/first.txt"), WrittenPoints(5));
    const struct
    {
        const char* name;
        QString typed, copy;
        int particles;
    } cases[] = {{"absolute", Path("a/typed.txt"), "typed.txt", 30}, {"relative", "sub/rel.txt", "rel.txt", 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.requests.clear();
        const QString job = Path(QString("work/%1.xmp").arg(c.name));
        WriteText(job, PointJob(Path("a/first.txt")));
        ChooseInFileDialog(ui->actionLoad_Job, "FileLoadModelStateDialog", job);
        auto* points = qobject_cast<pqUserDefinedSourceDialog*>(LastJobsFirstBody()->getBodyDlg());
        ASSERT_NE(points, nullptr);
        ASSERT_EQ(points->particles().size(), 5);
        auto* field = points->findChild<QLineEdit*>("nlistFileLineEdit");
        ASSERT_NE(field, nullptr);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, c.typed);

        const QString saved = Path(QString("work/%1_saved.xmp").arg(c.name));
        prompts.requests.clear();
        prompts.answerPath(saved);
        ui->actionSaveJobAs->trigger();
        ASSERT_EQ(Prompts("Save Model").size(), 1u);
        EXPECT_EQ(Prompts("Save Model")[0].text, "The job has been saved to file '" + saved + "'.");
        EXPECT_EQ(points->particles().size(), c.particles);
        EXPECT_TRUE(ReadAll(saved).contains("file=\"" + c.copy.toUtf8() + "\"")) << ReadAll(saved).toStdString();
        EXPECT_EQ(ReadAll(Path("work/" + c.copy)), WrittenPoints(c.particles));
        ExpectCheckedAndRun(saved);
    }

    // A path that names no file.
    auto* points = qobject_cast<pqUserDefinedSourceDialog*>(LastJobsFirstBody()->getBodyDlg());
    auto* field = points->findChild<QLineEdit*>("nlistFileLineEdit");
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, Path("a/none.txt"));
    prompts.requests.clear();
    prompts.answerPath(Path("work/none.xmp"));
    ui->actionSaveJobAs->trigger();
    ASSERT_EQ(Prompts("Error !").size(), 1u);
    EXPECT_EQ(Prompts("Error !")[0].text, "Unable to open file " + Path("a/none.txt") + "!");
    ASSERT_EQ(Prompts("Save Model").size(), 1u);
    EXPECT_EQ(Prompts("Save Model")[0].text,
              "The job has been saved incomplete to file '" + Path("work/none.xmp") +
                  "': the solver refuses it until this is mended:\n" + LastJobsFirstBody()->text() +
                  ": its particle list '" + Path("a/none.txt") + "' was not read, so no copy of it was written to '" +
                  Path("work/none.txt") + "'.");
    EXPECT_FALSE(QFile::exists(Path("work/none.txt")));
}

// Ticking Gravity offers g downwards in the job's units: the block-impact
// example (kg, m, s), a new job (mg, mm, ms) and a new job set to g, cm, us.
// Saved, the solver reads each value as 9.8 m/s^2 once the file's units are
// taken out. A value typed before the tick is kept; a file's gravity is
// read as it is.
TEST_F(JobSaving, GravityIsOfferedAsGInTheJobsUnits)
{
    const struct
    {
        const char* name;
        const char* units[3]; // mass, length and time, as the header offers them ("": a loaded file's)
        const char* offered;
        int length, time;     // powers of ten of a metre and a second in the job's units
    } cases[] = {{"SI example", {"", "", ""}, "-9.8", 0, 0},
                 {"new job", {"mg", "mm", "ms"}, "-9.8e-3", 3, 3},
                 {"new job in g, cm, us", {"g", "cm", "us"}, "-9.8e-10", 2, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.units[0] == '\0') {
            LoadJob(ORVANTIDE_SOURCE_DIR "/examples/block-impact/block_impact.xmp");
        } else {
            ui->actionNew_Job->trigger();
            CreateNewModel* header = Document()->getCurrentHeader();
            ASSERT_NE(header, nullptr);
            const char* const boxes[3] = {"comboBox_1", "comboBox_2", "comboBox_3"};
            for (int i = 0; i < 3; ++i) {
                auto* box = header->findChild<QComboBox*>(boxes[i]);
                ASSERT_NE(box, nullptr);
                box->setCurrentIndex(box->findText(c.units[i]));
            }
        }
        LathwerkPreDataSetDialog* settings = Document()->getPreDataSet();
        ASSERT_NE(settings, nullptr);
        Ui::PreDataSetDialog& f = *settings->form();
        f.groupBox_12->setChecked(true);
        EXPECT_EQ(f.lineEdit_3->text(), "0");
        EXPECT_EQ(f.lineEdit_18->text(), "0");
        EXPECT_EQ(f.lineEdit_19->text(), c.offered);

        const QString saved = Path(QString("b/gravity%1.xmp").arg(&c - cases));
        prompts.answerPath(saved);
        ui->actionSaveJobAs->trigger();
        CParseXMP parser;
        parser.setFile(saved.toStdString());
        ASSERT_TRUE(parser.parse());
        const double az = parser.Solution.Gravity.at("az");
        EXPECT_NEAR(az * std::pow(10.0, 2 * c.time - c.length), -9.8, 1e-12);

        // Unticked and ticked again, the value offered stays; one typed is kept.
        f.groupBox_12->setChecked(false);
        f.lineEdit_19->setText("-1");
        f.groupBox_12->setChecked(true);
        EXPECT_EQ(f.lineEdit_19->text(), "-1");
    }
    LoadJob(ORVANTIDE_SOURCE_DIR "/examples/implicit-column/implicit_column.xmp");
    Ui::PreDataSetDialog& f = *Document()->getPreDataSet()->form();
    EXPECT_TRUE(f.groupBox_12->isChecked());
    EXPECT_EQ(f.lineEdit_19->text(), "-9.8");
}
