// What a save says about the job it writes, through the window's menus: a
// point list whose copy is declined stays the list read; number fields
// beyond the geometry are marked where typed and named at saving; a job the
// checker or the solver refuses as a whole (no body, no material, no grid, a
// body type or a material it does not know) is said so, naming who refuses
// it, and the real checker and solver agree with what is said.
#include "WorkbenchRender/WindowFixture.h"

#include "CMylistMaterial.h"
#include "LathwerkBodyDialog.h"
#include "LathwerkPreDataSetDialog.h"
#include "LathwerkXmlElement.h"
#include "MaterialDefinition.h"
#include "XML.h"
#include "pqBody.h"
#include "pqBodyTreeView.h"
#include "pqClientMainWindow.h"
#include "pqCmodal.h"
#include "pqDetonation.h"
#include "pqNumberField.h"
#include "pqPointPlane.h"
#include "ui_PointPlane.h"
#include "ui_PreDataSetDialog.h"
#include "pqUserDefinedSourceDialog.h"
#include "pqUserPrompt.h"
#include "ui_pqClientMainWindow.h"
#include "vtkModelControll.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QTest>
#include <QTextStream>
#include <memory>

namespace {

// n particles "mass x y z" inside the grid of PointJob, one a line.
QByteArray Points(int n, double mass = 0.001)
{
    QByteArray text;
    for (int i = 0; i < n; ++i)
        text += QByteArray::number(mass) + " " + QByteArray::number(4 + 0.1 * (i % 12)) + " " +
                QByteArray::number(4 + 0.1 * (i / 12 % 12)) + " " + QByteArray::number(4 + 0.1 * (i / 144)) + "\n";
    return text;
}

// A job of one body (a point body naming `list`, by default) of material
// "steel", in a grid from 0 to 10; `body` replaces the body, `grid` the grid.
QByteArray Job(const QString& list, const QString& body = QString(), const QString& grid = QString())
{
    const QString points = "    <Body name=\"points\" type=\"Point\" material=\"steel\">\n"
                           "      <Geometry file=\"" + list + "\"/>\n"
                           "    </Body>\n";
    const QString cell = "  <Grid gimp=\"0\">\n"
                         "    <Cell type=\"regular\">\n"
                         "      <DCell dx=\"0.5\" dy=\"0.5\" dz=\"0.5\"/>\n"
                         "      <XMin value=\"0\" boundary=\"0\"/> <XMax value=\"10\" boundary=\"0\"/>\n"
                         "      <YMin value=\"0\" boundary=\"0\"/> <YMax value=\"10\" boundary=\"0\"/>\n"
                         "      <ZMin value=\"0\" boundary=\"0\"/> <ZMax value=\"10\" boundary=\"0\"/>\n"
                         "    </Cell>\n"
                         "  </Grid>\n";
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Orvantide>\n"
            "  <Header><Name value=\"pjob\"/></Header>\n"
            "  <Material name=\"steel\">\n"
            "    <ReferenceDensity value=\"7850\"/>\n"
            "    <StrengthModel type=\"IsoElastic\" Young=\"2.0e11\" Poisson=\"0.3\"/>\n"
            "  </Material>\n"
            "  <Component name=\"projectile\">\n" +
            (body.isNull() ? points : body) + "  </Component>\n" + (grid.isNull() ? cell : grid) +
            "  <Solution algorithm=\"MUSL\" Integration=\"expl\">\n"
            "    <TimeStep factor=\"0.6\"/>\n"
            "    <EndTime value=\"1.0e-3\"/>\n"
            "  </Solution>\n"
            "  <Output>\n"
            "    <Console print_time=\"1.0e-4\"/>\n"
            "    <PostProcessing time_interval=\"1.0e-3\" vtk_data=\"0\" h5part=\"0\"/>\n"
            "  </Output>\n"
            "</Orvantide>\n")
        .toUtf8();
}

// The lines of the particle list a saved job's first Geometry names, read
// where the solver reads it (a relative name from the job's folder).
int NamedListLines(const QString& job)
{
    const QByteArray text = ReadAll(job);
    const int at = text.indexOf("file=\"") + 6;
    const QString named = QString::fromUtf8(text.mid(at, text.indexOf('"', at) - at));
    const QString path = QFileInfo(named).isAbsolute() ? named : QFileInfo(job).absolutePath() + "/" + named;
    return ReadAll(path).count('\n');
}

// The exit statuses of the checker and of three steps of the console solver
// on a saved file (both lie beside the test program): 0 when it takes it.
std::pair<int, int> CheckerAndSolver(const QString& path)
{
    const QString bin = QCoreApplication::applicationDirPath();
    const QString folder = QFileInfo(path).absolutePath();
    QProcess checker;
    checker.setWorkingDirectory(folder);
    checker.start(bin + "/Scrutel", {path});
    checker.waitForFinished(60000);
    QProcess solver;
    solver.setWorkingDirectory(folder);
    solver.start(bin + "/tolvapp", {path, "-nsteps", "3"});
    solver.waitForFinished(120000);
    return {checker.exitCode(), solver.exitCode()};
}

class SavedJobChecks : public WindowTest
{
protected:
    SavedJobChecks() : WindowTest({"work", "a"}) {}
    // File > Save Job As, the chooser answered with file.
    void SaveJobAs(const QString& file)
    {
        prompts.answerPath(file);
        ui->actionSaveJobAs->trigger();
    }
    pqBody* LastJob() const
    {
        QStandardItem* root = Document()->GetRootItem();
        return static_cast<pqBody*>(root->child(root->rowCount() - 1));
    }
    // New Job with the library's first material, Create Component, Create
    // Sphere: FirstBody() is then the new sphere.
    void NewJobWithASphere()
    {
        ui->actionNew_Job->trigger();
        ASSERT_NO_FATAL_FAILURE(LoadFirstLibraryMaterial(*window));
        Controller()->TreeView->setCurrentJobIndex(LastJob()->child(0));
        ui->actionContact_Component->trigger();
        ui->actionSphere->trigger();
    }
    pqBody* FirstBody() const { return static_cast<pqBody*>(LastJob()->child(0)->child(0)->child(0)); }
    QWidget* Settings() const { return LastJob()->child(0)->getBodyDlg(); }
    // The one closing message of the last save.
    QString Saved() const
    {
        const auto saved = Prompts("Save Model");
        return saved.empty() ? QString("no message") : saved.back().text;
    }
    // A field's text replaced as the user types it.
    static void Type(QLineEdit* field, const QString& text)
    {
        ASSERT_NE(field, nullptr);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }
};

} // namespace

// A loaded job whose point body names a list of 1,728 points by its absolute
// path, in a folder that holds another list of the same name: Save Job, Yes,
// then No to the copy. The job keeps naming the list it read, the folder's
// list stays, and the saved job reads and runs the 1,728 points. With Yes,
// the copy replaces the folder's list and the job names the copy.
TEST_F(SavedJobChecks, ADeclinedPointListCopyKeepsTheListRead)
{
    const QString list = Path("a/bigpoints.txt");
    WriteText(list, Points(1728));
    const QByteArray other = Points(3, 7);
    WriteText(Path("work/bigpoints.txt"), other);
    const QString job = Path("work/pjob.xmp");
    WriteText(job, Job(list));
    LoadJob(job);
    auto* points = qobject_cast<pqUserDefinedSourceDialog*>(FirstBody()->getBodyDlg());
    ASSERT_NE(points, nullptr);
    ASSERT_EQ(points->particles().size(), 1728);

    prompts.requests.clear();
    prompts.answerButton(QMessageBox::Yes); // the job file
    prompts.answerButton(QMessageBox::No);  // the particle list
    ui->actionSaveJob->trigger();
    ASSERT_EQ(Prompts("Save Particles").size(), 1u);
    EXPECT_EQ(Prompts("Save Particles")[0].text, "File 'bigpoints.txt' exists !");
    EXPECT_EQ(Saved(), "The job has been saved to file '" + job + "'.");
    EXPECT_TRUE(ReadAll(job).contains("file=\"" + list.toUtf8() + "\"")) << ReadAll(job).toStdString();
    EXPECT_EQ(ReadAll(Path("work/bigpoints.txt")), other);
    EXPECT_EQ(NamedListLines(job), 1728);
    ExpectCheckedAndRun(job);

    // Yes: the folder's list becomes the copy, which the job then names.
    prompts.requests.clear();
    prompts.answerButton(QMessageBox::Yes);
    prompts.answerButton(QMessageBox::Yes);
    ui->actionSaveJob->trigger();
    EXPECT_EQ(Saved(), "The job has been saved to file '" + job + "'.");
    EXPECT_TRUE(ReadAll(job).contains("file=\"bigpoints.txt\""));
    EXPECT_EQ(NamedListLines(job), 1728);
    ExpectCheckedAndRun(job);
}

// Number fields beyond the geometry, in a new sphere's dialog and the job's
// settings: V_x "1e999" and V_z "abc", the grid's x1 "abc" are marked where
// typed; an inner radius (2) above the outer (1) is named; Save Job As says
// the job is incomplete, each line naming who refuses it, and the checker
// and the solver do refuse the file. Mended (with a sphere angle of -5,
// which both take and which is not marked), the job is saved whole and runs.
TEST_F(SavedJobChecks, NumberFieldsAreMarkedAndNamedAtSaving)
{
    ASSERT_NO_FATAL_FAILURE(NewJobWithASphere());
    pqBody* sphere = FirstBody();
    QWidget* dialog = sphere->getBodyDlg();
    // The velocity row is in use once its group is checked.
    auto* velocity = dialog->findChild<QGroupBox*>("groupBox_2");
    ASSERT_NE(velocity, nullptr);
    auto* vx = dialog->findChild<QLineEdit*>("lineEdit_13");
    auto* vz = dialog->findChild<QLineEdit*>("lineEdit_18");
    velocity->setChecked(true);
    for (QLineEdit* field : dialog->findChildren<QLineEdit*>())
        EXPECT_FALSE(pqNumberField::isMarked(field)) << field->objectName().toStdString();
    Type(vx, "1e999");
    Type(vz, "abc");
    Type(dialog->findChild<QLineEdit*>("lineEdit_6"), "1"); // outer radius
    Type(dialog->findChild<QLineEdit*>("lineEdit_7"), "2"); // inner radius
    auto* x1 = Settings()->findChild<QLineEdit*>("lineEdit_8");
    Type(x1, "abc");
    const struct
    {
        QLineEdit* field;
        const char* tip;
    } marked[] = {{vx, "vx is not a number"}, {vz, "vz is not a number"}, {x1, "value is not a number"}};
    for (const auto& m : marked) {
        EXPECT_TRUE(pqNumberField::isMarked(m.field)) << m.tip;
        EXPECT_EQ(m.field->toolTip(), m.tip);
        EXPECT_FALSE(m.field->styleSheet().isEmpty());
    }

    const QString file = Path("work/fields.xmp");
    prompts.requests.clear();
    SaveJobAs(file);
    const QString name = sphere->text();
    EXPECT_EQ(Saved(), "The job has been saved incomplete to file '" + file +
                           "': the checker or the solver refuses it until this is mended, as each line says:\n" +
                           name + ": its Inner_Radius (2) is not below its Outer_Radius (1). (the solver makes no "
                                  "particle of the body)\n" +
                           name + ": the InitialVelocity field vx ('1e999') is not a number. (the checker and the "
                                  "solver refuse it)\n" +
                           name + ": the InitialVelocity field vz ('abc') is not a number. (the checker and the "
                                  "solver refuse it)\n"
                                  "Grid: the XMax field value ('abc') is not a number. (the checker and the solver "
                                  "refuse it)");
    const auto refused = CheckerAndSolver(file);
    EXPECT_NE(refused.first, 0);
    EXPECT_NE(refused.second, 0);

    // Mended; the angle -5 is no fault.
    Type(vx, "100");
    Type(vz, "0");
    Type(dialog->findChild<QLineEdit*>("lineEdit_7"), "0");
    Type(x1, "10");
    auto* angle = dialog->findChild<QLineEdit*>("angleEdit");
    Type(angle, "-5");
    for (QLineEdit* field : {vx, vz, x1, angle})
        EXPECT_FALSE(pqNumberField::isMarked(field)) << field->objectName().toStdString();
    prompts.requests.clear();
    prompts.answerButton(QMessageBox::Yes);
    ui->actionSaveJob->trigger();
    EXPECT_EQ(Saved(), "The job has been saved to file '" + file + "'.");
    EXPECT_TRUE(ReadAll(file).contains("angle=\"-5\""));
    ExpectCheckedAndRun(file);
}

// A new job saved with no body and no material: the save says so, naming
// who refuses each; the checker and the solver both refuse the file.
TEST_F(SavedJobChecks, AJobWithoutBodyOrMaterialIsSavedIncomplete)
{
    ui->actionNew_Job->trigger();
    const QString file = Path("work/empty.xmp");
    prompts.requests.clear();
    SaveJobAs(file);
    EXPECT_EQ(Saved(), "The job has been saved incomplete to file '" + file +
                           "': the checker or the solver refuses it until this is mended, as each line says:\n"
                           "The job has no body. (the solver refuses it)\n"
                           "The job has no material. (the checker refuses it)");
    const auto refused = CheckerAndSolver(file);
    EXPECT_NE(refused.first, 0);
    EXPECT_NE(refused.second, 0);
}

// A file whose body type the solver does not know and which has no grid:
// the load says so at once (the body is kept as written), and so does each
// save. A body whose material the file does not define is named with that
// material at saving, and keeps it in the file; the checker refuses it as the
// solver does.
TEST_F(SavedJobChecks, UnknownBodiesNoGridAndUndefinedMaterialsAreSaid)
{
    const QString list = Path("a/points.txt");
    WriteText(list, Points(8));
    const QString odd = Path("work/odd.xmp");
    WriteText(odd, Job(list,
                       "    <Body name=\"thing\" type=\"Gizmo\" material=\"steel\">\n"
                       "      <Geometry dp=\"0.1\"/>\n"
                       "    </Body>\n",
                       ""));
    LoadJob(odd);
    const QString lines = "thing: its type 'Gizmo' is not a body type of the solver.\nThe job has no Grid element.";
    ASSERT_EQ(Prompts("Load Job").size(), 1u);
    EXPECT_EQ(Prompts("Load Job")[0].kind, pqPromptRequest::Warning);
    EXPECT_EQ(Prompts("Load Job")[0].text, "The job file '" + odd + "' is loaded as it is written, but the checker "
                                                                    "and the solver refuse it until this is mended:\n" +
                                               lines);
    prompts.requests.clear();
    const QString saved = Path("work/odd2.xmp");
    SaveJobAs(saved);
    EXPECT_EQ(Saved(), "The job has been saved incomplete to file '" + saved +
                           "': the checker and the solver refuse it until this is mended:\n" + lines);
    EXPECT_TRUE(ReadAll(saved).contains("type=\"Gizmo\""));
    const auto refused = CheckerAndSolver(saved);
    EXPECT_NE(refused.first, 0);
    EXPECT_NE(refused.second, 0);

    const QString undefined = Path("work/undefined.xmp");
    QByteArray text = Job(list);
    text.replace("material=\"steel\"", "material=\"stel\"");
    WriteText(undefined, text);
    prompts.requests.clear();
    LoadJob(undefined);
    EXPECT_TRUE(Prompts("Load Job").empty());
    prompts.requests.clear();
    const QString copy = Path("work/undefined2.xmp");
    SaveJobAs(copy);
    ASSERT_EQ(Prompts("Error !").size(), 1u);
    EXPECT_EQ(Prompts("Error !")[0].text, "Material stel was not defined.");
    EXPECT_EQ(Saved(), "The job has been saved incomplete to file '" + copy +
                           "': the checker and the solver refuse it until this is mended:\n"
                           "points: its material 'stel' is not defined in the job.");
    EXPECT_TRUE(ReadAll(copy).contains("material=\"stel\""));
    const auto checked = CheckerAndSolver(copy);
    EXPECT_NE(checked.first, 0);
    EXPECT_NE(checked.second, 0);
}

namespace {
// The element at path under root ("Component/Body=block/Geometry": a Body
// by its name), made where it is missing, with the extra attributes set.
LathwerkXmlElement* At(LathwerkXmlElement* root, const QString& path, const QStringList& extra)
{
    LathwerkXmlElement* e = root;
    for (const QString& part : path.split('/')) {
        const QString name = part.section('=', 0, 0), body = part.section('=', 1);
        LathwerkXmlElement* next = nullptr;
        for (int i = 0; i < e->nestedElementCount() && !next; ++i) {
            LathwerkXmlElement* c = e->nestedElement(i);
            if (c->name() == name && (body.isEmpty() || c->attribute("name") == body))
                next = c;
        }
        e = next ? next : e->addNestedElement(name);
    }
    for (const QString& a : extra)
        e->setAttribute(a.section('=', 0, 0), a.section('=', 1));
    return e;
}
} // namespace

// The number rule's table against the programs themselves: each value, set
// in the example of every body kind, is refused by exactly whom the rule
// says (none where it says the value is taken, or that a body makes no
// particle while others do).
TEST(NumberRule, SaysWhatTheCheckerAndTheSolverRefuse)
{
    const struct
    {
        const char* path;
        const char* attribute;
        const char* value;
        QStringList extra;
    } cases[] = {
        {"Component/Body=block/Geometry", "dp", "0", {}},
        {"Component/Body=block/Geometry", "dp", "-1", {}},
        {"Component/Body=block/Geometry", "lz", "0", {}},
        {"Component/Body=block/Geometry", "lz", "-1", {}},
        {"Component/Body=sphere/Geometry", "Inner_Radius", "-1", {}},
        {"Component/Body=sphere/Geometry", "angle", "-5", {}},
        {"Component/Body=block", "density", "-1", {}},
        {"Component/Body=block", "density", "0", {}},
        {"Component/Body=block/InitialVelocity", "vx", "1e999", {}},
        {"Component/Body=block/InitialVelocity", "vz", "abc", {}},
        {"Component/Body=block/HarmExcit/EndTime", "x", "-1", {}},
        {"Grid", "mass_cutoff", "-1", {}},
        {"Grid/Cell/XMax", "value", "abc", {}},
        {"Grid/Cell/DCell", "dx", "0", {}},
        {"Grid/DynamicCell", "clear_steps", "-1", {"enable=1"}},
        {"Grid/DynamicCell", "clear_steps", "2.5", {"enable=1"}},
        {"Contact", "min_distance", "-1", {"enable=1", "distance_type=1"}},
        {"Solution/TimeStep", "factor", "0", {}},
        {"Solution/EndTime", "value", "-1", {}},
        {"Solution/EndTime", "value", "0", {}},
        {"Solution/OpenMPSetting", "nthread", "2.5", {"directionofdecomposition=0"}},
        {"Output/Console", "print_time", "-1", {}},
        {"Output/PostProcessing", "time_interval", "-1", {}},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.attribute + "=" + c.value);
        std::unique_ptr<LathwerkXmlElement> root =
            LathwerkXmlParser::parseFile(ORVANTIDE_SOURCE_DIR "/examples/bodies.xmp");
        ASSERT_NE(root, nullptr);
        LathwerkXmlElement* e = At(root.get(), c.path, c.extra);
        e->setAttribute(c.attribute, c.value);
        const QString file = dir.path() + "/case.xmp";
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QTextStream out(&f);
            root->print(out, 0);
        }
        const int refusers = pqNumberField::problem(e->name(), c.attribute, c.value).refusers;
        const auto statuses = CheckerAndSolver(file);
        EXPECT_EQ(statuses.first != 0, (refusers & pqNumberField::Checker) != 0) << "checker";
        EXPECT_EQ(statuses.second != 0, (refusers & pqNumberField::Solver) != 0) << "solver";
    }
}

// Fields that need a number left blank: the End time cleared in the
// Solution tab, a detonation point's x cleared, a time-history point added
// and not filled. Each is marked where it is left; Save Job As says the job
// is incomplete naming each, the file keeps them blank, and the checker and
// the solver refuse it. Check on the saved file says the save was
// incomplete instead of that it passed alone. Mended, the job is saved whole
// and Check passes it.
TEST_F(SavedJobChecks, BlankFieldsThatNeedANumberAreMarkedAndTheJobSavedIncomplete)
{
    ASSERT_NO_FATAL_FAILURE(NewJobWithASphere());
    auto* settings = qobject_cast<LathwerkPreDataSetDialog*>(Settings());
    ASSERT_NE(settings, nullptr);
    Ui::PreDataSetDialog& f = *settings->form();
    Type(f.lineEdit, ""); // End time
    pqPointPlane* point = f.widget->CreatePointPlane();
    Type(point->form()->lineEdit_2, ""); // x of a detonation point
    f.groupBox_17->setChecked(true);
    f.listWidget_2->item(17)->setCheckState(Qt::Checked); // pres
    QTest::mouseClick(f.addButton_2, Qt::LeftButton);
    ASSERT_EQ(f.parameterTable_2->rowCount(), 1);
    for (QLineEdit* field : {f.lineEdit, point->form()->lineEdit_2}) {
        EXPECT_TRUE(pqNumberField::isMarked(field)) << field->objectName().toStdString();
        EXPECT_TRUE(field->toolTip().endsWith(" is blank")) << field->toolTip().toStdString();
    }
    for (int c = 0; c < 3; ++c) {
        EXPECT_NE(f.parameterTable_2->item(0, c)->background(), QBrush()) << c;
        EXPECT_EQ(f.parameterTable_2->item(0, c)->toolTip(), QString("xyz"[c]) + " is blank");
    }

    const QString file = Path("work/blank.xmp");
    prompts.requests.clear();
    SaveJobAs(file);
    EXPECT_EQ(Saved(), "The job has been saved incomplete to file '" + file +
                           "': the checker and the solver refuse it until this is mended:\n"
                           "Detonation: the Item field x ('') is blank.\n"
                           "Solution: the EndTime field value ('') is blank.\n"
                           "Output: the Point field x ('') is blank.\n"
                           "Output: the Point field y ('') is blank.\n"
                           "Output: the Point field z ('') is blank.");
    const QByteArray text = ReadAll(file);
    EXPECT_TRUE(text.contains("<EndTime value=\"\"/>")) << text.toStdString();
    EXPECT_TRUE(text.contains("<Point x=\"\" y=\"\" z=\"\"/>")) << text.toStdString();
    const auto refused = CheckerAndSolver(file);
    EXPECT_NE(refused.first, 0);
    EXPECT_NE(refused.second, 0);

    // The checker alone would pass a file whose only fault it does not see
    // (the solver's): the End time mended and a particle spacing of 0.
    Type(f.lineEdit, "1e-3");
    point->form()->lineEdit_2->setText("5");
    for (int c = 0; c < 3; ++c)
        f.parameterTable_2->item(0, c)->setText("5");
    Type(FirstBody()->getBodyDlg()->findChild<QLineEdit*>("dpEdit"), "0");
    prompts.requests.clear();
    prompts.answerButton(QMessageBox::Yes);
    ui->actionSaveJob->trigger();
    const QString lead = "the solver refuses it until this is mended:\n" + FirstBody()->text() +
                         ": the Geometry field dp ('0') must be above 0.";
    EXPECT_EQ(Saved(), "The job has been saved incomplete to file '" + file + "': " + lead);
    prompts.requests.clear();
    ui->actionCheckInputData->trigger();
    ASSERT_EQ(Prompts("Check Input Data").size(), 1u);
    EXPECT_EQ(Prompts("Check Input Data")[0].kind, pqPromptRequest::Warning);
    EXPECT_EQ(Prompts("Check Input Data")[0].text,
              "File 'blank.xmp' has passed data format check, but the job was saved incomplete: " + lead);
    EXPECT_TRUE(Prompts("Congratulations !").empty());

    Type(FirstBody()->getBodyDlg()->findChild<QLineEdit*>("dpEdit"), "0.1");
    prompts.requests.clear();
    prompts.answerButton(QMessageBox::Yes);
    ui->actionSaveJob->trigger();
    EXPECT_EQ(Saved(), "The job has been saved to file '" + file + "'.");
    prompts.requests.clear();
    ui->actionCheckInputData->trigger();
    EXPECT_EQ(Prompts("Congratulations !").size(), 1u);
    EXPECT_TRUE(Prompts("Check Input Data").empty());
    ExpectCheckedAndRun(file);
}
