// A job loaded and saved again is the same job: every example and test case
// saved by the document reads as the file it came from and runs alike; what
// the workbench does not model is kept; units convert material values only
// when the user changes them; a new job with its defaults passes the checker
// and runs; the delivered material library serves a job.
#include "Model/ElementDifference.h"
#include "Model/ModelFixtures.h"

#include "LathwerkKeptBodyDialog.h"
#include "LathwerkPreDataSetDialog.h"
#include "MaterialDefinition.h"
#include "CMylistMaterial.h"
#include "pqKeptInput.h"
#include "pqUserDefinedSourceDialog.h"
#include "vtkModelProp3D.h"
#include "ui_LathwerkKeptBodyDialog.h"
#include "ui_PreDataSetDialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTextStream>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {
// The source tree's path, compiled in through a macro. Examples and test cases are read below it,
// while programs and the delivered material files come from Bin().
const QString kSource = QStringLiteral(ORVANTIDE_SOURCE_DIR);

// The folder of the running test program. The solver, the checker, the material definition and the
// library are looked up beside it, so this needs a live QCoreApplication and belongs in test
// bodies, not in static initialisers.
QString Bin() { return QCoreApplication::applicationDirPath(); }

// While it lives the document reads the delivered material definition, as
// the workbench does, instead of the tests' short one.
class DeliveredDefinition
{
public:
    DeliveredDefinition() : m_previous(qgetenv("ORVANTIDE_ROOT"))
    {
        // TestRoot() runs before the variable is read again, so the value put back at the end is
        // the one in force after that call, not the one found on entry.
        TestRoot();
        m_previous = qgetenv("ORVANTIDE_ROOT");
        QDir().mkpath(m_root.path() + "/bin");
        QDir().mkpath(m_root.path() + "/data");
        // QFile::copy does not create folders, so bin must exist by now.
        QFile::copy(Bin() + "/material_definition.def", m_root.path() + "/bin/material_definition.def");
        // Set last, when the folder is complete. A Document has to be created after this object to
        // see the delivered definition.
        qputenv("ORVANTIDE_ROOT", m_root.path().toUtf8());
    }
    // A destructor's body runs before its members are destroyed, so the variable has left the
    // temporary folder by the time m_root deletes it.
    ~DeliveredDefinition() { qputenv("ORVANTIDE_ROOT", m_previous); }

private:
    QTemporaryDir m_root;
    QByteArray m_previous;
};

// Copies a folder's files (not its sub-folders) into another.
void CopyFiles(const QString& from, const QString& to)
{
    // A file that already exists in the target is left as it is, since QFile::copy does not
    // overwrite.
    for (const QFileInfo& f : QDir(from).entryInfoList(QDir::Files))
        QFile::copy(f.absoluteFilePath(), to + "/" + f.fileName());
}

struct SolverRun
{
    // Stays -1 when the solver could not start, ran out of time or crashed, so a test expecting 0
    // fails in each of these cases.
    int exitCode = -1;
    QByteArray output;
    // The lines of the .sta file, kept apart so that two runs can be compared line by line.
    QList<QByteArray> sta;
};

// The console solver on a case for some status reports; the step listing's lines.
SolverRun RunSolver(const QString& xmp, int steps)
{
    QProcess solver;
    // Run in the case's own folder, so that relative file names in the case resolve there and the
    // .sta file is found beside it afterwards.
    solver.setWorkingDirectory(QFileInfo(xmp).absolutePath());
    // Both streams end up in one text, which the tests print when an expectation on the exit code
    // fails.
    solver.setProcessChannelMode(QProcess::MergedChannels);
    solver.start(Bin() + "/tolvapp", {xmp, "-nsteps", QString::number(steps)});
    SolverRun run;
    // The limit is five minutes. waitForFinished also returns false when the program never
    // started.
    if (!solver.waitForFinished(300000)) {
        solver.kill();
        // Waits for the killed process to end, so that the QProcess is not destroyed while its
        // program still runs.
        solver.waitForFinished();
        return run;
    }
    run.output = solver.readAll();
    // After a crash exitCode() means nothing, so the crash is turned into -1.
    run.exitCode = solver.exitStatus() == QProcess::NormalExit ? solver.exitCode() : -1;
    // completeBaseName drops just the last suffix: saved_again.xmp gives saved_again.sta. Two
    // cases in one folder therefore keep separate listings.
    QFile sta(QFileInfo(xmp).absolutePath() + "/" + QFileInfo(xmp).completeBaseName() + ".sta");
    // split returns one empty entry even for an empty file, so an empty list means that the
    // listing could not be opened or the run timed out.
    if (sta.open(QIODevice::ReadOnly | QIODevice::Text))
        run.sta = sta.readAll().trimmed().split('\n');
    return run;
}

// Returns the checker's exit code and fills output with both of its streams. When the checker does
// not start or takes over a minute the result is -1 and output is left untouched.
int RunChecker(const QString& xmp, QByteArray* output)
{
    QProcess checker;
    checker.setWorkingDirectory(QFileInfo(xmp).absolutePath());
    checker.setProcessChannelMode(QProcess::MergedChannels);
    checker.start(Bin() + "/Scrutel", {xmp});
    if (!checker.waitForFinished(60000))
        return -1;
    *output = checker.readAll();
    return checker.exitCode();
}

// Loads a file into the document as the main window does.
bool Load(Document& d, const QString& path)
{
    QString error;
    // The parsed tree is owned here and freed on return; the document gets a plain pointer to it.
    // A null tree means that the file could not be read, and the document is then not touched.
    const auto root = LathwerkXmlParser::parseFile(path, &error);
    if (!root)
        return false;
    d.modal->LoadModelFile(root.get(), path);
    return true;
}

// An example copied into a fresh folder and loaded as the main window loads a
// job, with the delivered material definition in force and the prompts
// recorded.
struct LoadedCopy
{
    // The order of the members matters. The definition comes first so that the environment is set
    // when the Document is built, and the Document comes last so that it is destroyed before the
    // prompts, the folder and the environment it works with.
    DeliveredDefinition definition;
    QTemporaryDir dir;
    QString copy;
    pqUserPromptRecorder prompts;
    Document d;

    // Copies the example (a path below the source folder) into dir and loads
    // the copy; false when either fails.
    bool load(const QString& example)
    {
        // Only the .xmp itself is copied, not the files beside it, so an example that refers to
        // other files needs CopyFiles instead.
        copy = dir.path() + "/" + QFileInfo(example).fileName();
        return QFile::copy(kSource + "/" + example, copy) && Load(d, copy);
    }
};

// File > Save Job As with the chosen path.
void SaveAs(Document& d, pqUserPromptRecorder& prompts, const QString& path)
{
    // The answer has to be in place before SaveJobAs runs, because the path is asked for during
    // that call.
    prompts.answerPath(path);
    d.modal->SaveJobAs();
}

// Picks the errors, critical messages and warnings out of the recorded prompts; questions and file
// choosers are passed over. Comparing the result with an empty list makes a failing test print the
// texts themselves.
QStringList Complaints(const pqUserPromptRecorder& prompts)
{
    QStringList texts;
    for (const pqPromptRequest& r : prompts.requests)
        if (r.kind == pqPromptRequest::ErrorMessage || r.kind == pqPromptRequest::Critical ||
            r.kind == pqPromptRequest::Warning)
            texts << r.text;
    return texts;
}

// Lists the .xmp files of both trees as paths relative to kSource, which become the parameters of
// the round trip. A case added to either tree is tested without any change here.
std::vector<std::string> Cases()
{
    std::vector<std::string> cases;
    for (const QString& top : {QStringLiteral("examples"), QStringLiteral("data/TestDatabase")}) {
        QDirIterator it(kSource + "/" + top, {"*.xmp"}, QDir::Files, QDirIterator::Subdirectories);
        QStringList found;
        // The extra 1 removes the slash after the source folder, which leaves names such as
        // examples/bodies.xmp.
        while (it.hasNext())
            found << it.next().mid(kSource.size() + 1);
        // QDirIterator promises no order, so sorting keeps the order of the tests the same on each
        // machine.
        found.sort();
        for (const QString& f : found)
            cases.push_back(f.toStdString());
    }
    return cases;
}

// googletest accepts only letters, digits and underscores in a parameter's name, so
// examples/bodies.xmp becomes examples_bodies_xmp. Names must also be unique: two paths that
// differ just in punctuation would clash.
std::string CaseName(const testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}
} // namespace

// --------------------------------------------------------------- the merge
TEST(KeptInput, WhatTheUserLeftAloneIsWrittenAsRead)
{
    // Each row gives three trees to the merge: read is the file, loaded is what the document wrote
    // right after loading it, and now is what it writes at saving. Where loaded and now agree the
    // user changed nothing and the file's version stands; where they differ the user's version
    // wins.
    struct Case
    {
        const char* what;
        const char* read;
        const char* loaded;
        const char* now;
        const char* expected;
    };
    // The vtk rows show the rule with numbers. The file has 2 and the document can only show 0. If
    // it still says 0 at saving, the file's 2 is written; if it says 1, the user chose that and 1
    // is written.
    const Case cases[] = {
        {"unchanged: the file's texts and order", "<R><A v=\"2.0e11\"/><B/></R>", "<R><B/><A v=\"200000000000\"/></R>",
         "<R><B/><A v=\"200000000000\"/></R>", "<R><A v=\"2.0e11\"/><B/></R>"},
        {"a code the chooser lacks", "<R><P vtk=\"2\"/></R>", "<R><P vtk=\"0\"/></R>", "<R><P vtk=\"0\"/></R>",
         "<R><P vtk=\"2\"/></R>"},
        {"the user's change wins", "<R><P vtk=\"2\"/></R>", "<R><P vtk=\"0\"/></R>", "<R><P vtk=\"1\"/></R>",
         "<R><P vtk=\"1\"/></R>"},
        {"attributes and elements not modelled stay in place",
         "<R><A/><S x=\"1\" tecplot=\"1\"><F a=\"1\"><H/></F><T/></S><L/></R>", "<R><A/><S x=\"1\"><T/></S></R>",
         "<R><A/><S x=\"3\"><T/></S></R>", "<R><A/><S x=\"3\" tecplot=\"1\"><F a=\"1\"><H/></F><T/></S><L/></R>"},
        {"what the writer added and the user left is left out", "<R><S/></R>",
         "<R><S algorithm=\"USL\"/><Unit m=\"kg\"/></R>", "<R><S algorithm=\"USL\"/><Unit m=\"kg\"/></R>",
         "<R><S/></R>"},
        {"an added element the user changed is written whole", "<R><S/></R>", "<R><S/><Unit m=\"kg\" l=\"m\"/></R>",
         "<R><S/><Unit m=\"g\" l=\"m\"/></R>", "<R><S/><Unit m=\"g\" l=\"m\"/></R>"},
        {"removed by the user", "<R><B name=\"a\"/><B name=\"b\"/></R>", "<R><B name=\"a\"/><B name=\"b\"/></R>",
         "<R><B name=\"b\"/></R>", "<R><B name=\"b\"/></R>"},
        {"added by the user, before what follows it", "<R><M name=\"a\"/><C/></R>", "<R><M name=\"a\"/><C/></R>",
         "<R><M name=\"a\"/><M name=\"n\"/><C/></R>", "<R><M name=\"a\"/><M name=\"n\"/><C/></R>"},
        {"another kind drops the old kind's attributes", "<R><S type=\"JC\" B=\"5\" C0=\"1\"/></R>",
         "<R><S type=\"JC\" B=\"5\"/></R>", "<R><S type=\"El\" Y=\"2\"/></R>", "<R><S type=\"El\" Y=\"2\"/></R>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = LathwerkXmlParser::parseData(c.read);
        const auto loaded = LathwerkXmlParser::parseData(c.loaded);
        const auto now = LathwerkXmlParser::parseData(c.now);
        // The expected text is parsed and printed like the merged tree, so layout does not matter,
        // while the order of elements and attributes does.
        const auto expected = LathwerkXmlParser::parseData(c.expected);
        const auto merged = pqKeptInput::merge(*read, *loaded, *now);
        EXPECT_EQ(merged->toString(), expected->toString());
    }

    // A renamed item is matched by its key, so its unmodelled parts stay.
    const auto read = LathwerkXmlParser::parseData("<R><B name=\"a\" extra=\"1\"/></R>");
    const auto loaded = LathwerkXmlParser::parseData("<R><B name=\"a\"/></R>");
    const auto now = LathwerkXmlParser::parseData("<R><B name=\"z\"/></R>");
    // The same key on both sides ties the element named a to the one now named z. By name alone
    // this would look like one item removed and another added, and the extra attribute would have
    // nothing to stay with.
    loaded->nestedElement(0)->setKey("k");
    now->nestedElement(0)->setKey("k");
    // Compared with literal text, so this also fixes the printed layout: two spaces of indent and
    // a final line break.
    EXPECT_EQ(pqKeptInput::merge(*read, *loaded, *now)->toString(), "<R>\n  <B name=\"z\" extra=\"1\"/>\n</R>\n");
}

// ------------------------------------------------- every example round trip
class RoundTrip : public testing::TestWithParam<std::string>
{
};

TEST_P(RoundTrip, SavedAgainIsTheSameJobAndRunsAlike)
{
    // Created before the Document, which reads the definition through the environment.
    DeliveredDefinition definition;
    const QString original = kSource + "/" + QString::fromStdString(GetParam());
    QTemporaryDir dir(QDir::tempPath() + "/roundtrip-XXXXXX");
    // The whole folder is copied because a case may refer to files beside it, and the saved job is
    // written to the same place so that its relative names still resolve.
    CopyFiles(QFileInfo(original).absolutePath(), dir.path());
    const QString copy = dir.path() + "/" + QFileInfo(original).fileName();
    const QString saved = dir.path() + "/saved_again.xmp";

    pqUserPromptRecorder prompts;
    {
        // The block ends the document's life before the saved file is examined, so the checks
        // below depend on the disk alone.
        Document d;
        ASSERT_TRUE(Load(d, copy));
        SaveAs(d, prompts, saved);
    }
    EXPECT_EQ(Complaints(prompts), QStringList());
    ASSERT_TRUE(QFileInfo::exists(saved));
    // Difference returns an empty string when the two files say the same, and otherwise a text
    // that the failing test prints.
    EXPECT_EQ(Difference(copy, saved), QString());

    QByteArray checkedBefore, checkedAfter;
    // The two results must agree but need not be 0: a case that the checker rejects has to be
    // rejected alike after saving.
    EXPECT_EQ(RunChecker(copy, &checkedBefore), RunChecker(saved, &checkedAfter)) << checkedAfter.toStdString();

    const SolverRun before = RunSolver(copy, 10);
    const SolverRun after = RunSolver(saved, 10);
    EXPECT_EQ(before.exitCode, after.exitCode) << after.output.toStdString();
    // Without this, two runs that both left no listing would compare equal below.
    ASSERT_FALSE(before.sta.isEmpty()) << before.output.toStdString();
    EXPECT_EQ(before.sta, after.sta);
}

INSTANTIATE_TEST_SUITE_P(EveryExampleAndTestCase, RoundTrip, testing::ValuesIn(Cases()), CaseName);

// ------------------------------------------------------ kept bodies in the tree
TEST(RoundTrip, StructuralBodiesAreKeptItemsThatCanBeHiddenAndDeleted)
{
    // The parameterised tests run under EveryExampleAndTestCase/RoundTrip, so the plain tests from
    // here on form a suite of their own called RoundTrip.
    LoadedCopy job;
    ASSERT_TRUE(job.load("examples/fe-mp-impact/fe_mp_impact.xmp"));
    // The tree goes from job to component set to component to body. This example has two
    // components, and the plate is the first body of the second.
    pqBody* set = job.d.job(0)->child(0);
    ASSERT_EQ(set->rowCount(), 2);
    pqBody* plate = set->child(1)->child(0);
    ASSERT_EQ(plate->text(), "plate");
    auto* kept = qobject_cast<LathwerkKeptBodyDialog*>(plate->getBodyDlg());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->keyword(), "BlockForFEM");
    EXPECT_EQ(kept->form()->keywordLabel->text(), "BlockForFEM");
    EXPECT_EQ(kept->form()->materialLabel->text(), "aluminium");
    EXPECT_TRUE(kept->form()->noteLabel->text().contains("kept as it is written in the input file"));
    // Selecting shows its dialog; hiding hides its box in the preview.
    job.d.select(plate);
    job.d.modal->setCurrentSelectBody(plate);
    EXPECT_EQ(job.d.modal->getCurrentModelDialog(), kept);
    ASSERT_TRUE(kept->actor());
    // Unticking the box must reach the actor through the dialog's own signal; nothing is redrawn
    // here.
    kept->form()->checkBox_2->setChecked(false);
    EXPECT_FALSE(kept->actor()->GetVisibility());

    // Deleting it deletes it from the saved job, material included.
    job.prompts.answerButton(QMessageBox::Yes);
    // Deleting asks for confirmation, hence the Yes given beforehand. The component itself stays
    // in the tree, now empty.
    job.d.modal->deleteCurrentItem();
    EXPECT_EQ(set->child(1)->rowCount(), 0);
    job.d.select(job.d.job(0));
    ASSERT_TRUE(job.d.modal->writeJobFile(job.dir.path() + "/no_plate.xmp"));
    const auto root = LathwerkXmlParser::parseFile(job.dir.path() + "/no_plate.xmp");
    ASSERT_TRUE(root);
    int bodies = 0, materials = 0;
    for (int i = 0; i < root->nestedElementCount(); ++i) {
        const LathwerkXmlElement* e = root->nestedElement(i);
        // The comparison adds 1 for a Material element and 0 for others. Bodies are counted as the
        // children of each Component, so the emptied component adds none.
        materials += e->name() == "Material";
        if (e->name() == "Component")
            bodies += e->nestedElementCount();
    }
    EXPECT_EQ(bodies, 1);
    EXPECT_EQ(materials, 1);
    // The solver settings for structural bodies are no part of the plate, so they must outlive it.
    EXPECT_TRUE(root->findNestedElementByName("Solution")->findNestedElementByName("FEMSetting"));
}

TEST(RoundTrip, AnEditIsWrittenAndWhatTheWorkbenchDoesNotModelStays)
{
    LoadedCopy job;
    ASSERT_TRUE(job.load("examples/fe-mp-impact/fe_mp_impact.xmp"));
    // The steps lead from job to set to first component to its first body, the projectile. Unlike
    // the plate it has a full body dialog that can be edited.
    LathwerkDialog* projectile = job.d.job(0)->child(0)->child(0)->child(0)->getBodyDlg();
    ASSERT_TRUE(qobject_cast<LathwerkBodyDialog*>(projectile));
    projectile->findChild<QLineEdit*>("lineEdit_18")->setText("-1500");
    const QString saved = job.dir.path() + "/faster.xmp";
    ASSERT_TRUE(job.d.modal->writeJobFile(saved));
    EXPECT_EQ(Complaints(job.prompts), QStringList());

    // Only the velocity differs from the file.
    const auto root = LathwerkXmlParser::parseFile(saved);
    const auto original = LathwerkXmlParser::parseFile(job.copy);
    // The body is reached by position: the fourth element below the root is its component.
    // Reordering the example's top-level elements would break this lookup.
    LathwerkXmlElement* velocity =
        root->nestedElement(3)->nestedElement(0)->findNestedElementByName("InitialVelocity");
    ASSERT_TRUE(velocity);
    EXPECT_EQ(velocity->attribute("vz").value_or(""), "-1500");
    // Puts the file's own value back in the parsed tree, so that the comparison after it covers
    // all the rest. Any difference still found was not asked for by the user.
    velocity->setAttribute("vz", "-1200");
    EXPECT_EQ(Difference(*original, *root), QString());

    QByteArray before, after;
    EXPECT_EQ(RunChecker(job.copy, &before), RunChecker(saved, &after)) << after.toStdString();
    const SolverRun run = RunSolver(saved, 3);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

TEST(RoundTrip, ATimeHistoryParticleStaysAParticleWhenTheTableChanges)
{
    LoadedCopy job;
    ASSERT_TRUE(job.load("examples/block-impact/block_impact.xmp"));
    Ui::PreDataSetDialog* ui = job.d.modal->getPreDataSet()->form();
    // The single row is the particle given in the file; the row added next gets index 1.
    ASSERT_EQ(ui->parameterTable_2->rowCount(), 1);
    ui->addButton_2->click(); // a grid point, put at the origin
    for (int c = 0; c < 3; ++c)
        ui->parameterTable_2->item(1, c)->setText("0");
    ASSERT_TRUE(job.d.modal->writeJobFile(job.dir.path() + "/two_points.xmp"));
    const auto root = LathwerkXmlParser::parseFile(job.dir.path() + "/two_points.xmp");
    const LathwerkXmlElement* history =
        root->findNestedElementByName("Output")->findNestedElementByName("TimeHistory");
    ASSERT_TRUE(history);
    ASSERT_EQ(history->nestedElementCount(), 2);
    // The table shows both kinds of row alike, so the particle could easily come back as a point
    // once the table is written. Its kind and its x must both survive the added row.
    EXPECT_EQ(history->nestedElement(0)->name(), "Particle");
    EXPECT_EQ(history->nestedElement(0)->attribute("x").value_or(""), "0.00075");
    EXPECT_EQ(history->nestedElement(1)->name(), "Point");
}

TEST(RoundTrip, AnInlinePointListStaysInTheFile)
{
    LoadedCopy job;
    ASSERT_TRUE(job.load("examples/bodies.xmp"));
    // The fourth body of the first component is the one whose particles stand in the input file
    // itself.
    pqBody* points = job.d.job(0)->child(0)->child(0)->child(3);
    auto* dialog = qobject_cast<pqUserDefinedSourceDialog*>(points->getBodyDlg());
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->hasInlineList());
    ASSERT_EQ(dialog->particles().size(), 3);
    EXPECT_EQ(dialog->particles()[2], (pqUserDefinedSourceDialog::Particle{3, 0.5, 0.5, 2}));
    // The dialog itself writes the list, and no particle file.
    job.d.select(job.d.job(0));
    const std::unique_ptr<LathwerkXmlElement> written = job.d.modal->writeJobTree();
    ASSERT_TRUE(job.d.modal->getCurrentJob()->keptInput());
    // Both trees come from the dialogs, one written now and one at loading. They are checked
    // before the saved file because the merge could bring the list back from the file and hide a
    // dialog that does not write it.
    const LathwerkXmlElement* const trees[2] = {written.get(), job.d.modal->getCurrentJob()->keptInput()->asLoaded()};
    for (const LathwerkXmlElement* root : trees) {
        const LathwerkXmlElement* geometry =
            root->findNestedElementByName("Component")->nestedElement(3)->findNestedElementByName("Geometry");
        ASSERT_TRUE(geometry);
        // A file attribute would mean that the particles had been moved out to a separate file.
        EXPECT_FALSE(geometry->attribute("file"));
        ASSERT_EQ(geometry->nestedElementCount(), 3);
        EXPECT_EQ(geometry->nestedElement(1)->attribute("mass").value_or(""), "2");
    }
    ASSERT_TRUE(job.d.modal->writeJobFile(job.dir.path() + "/again.xmp"));
    // entryList sorts by name, and the exact list shows that saving left no particle file in the
    // folder.
    EXPECT_EQ(QDir(job.dir.path()).entryList(QDir::Files), QStringList({"again.xmp", "bodies.xmp"}));
}

// ------------------------------------------------------------------- units
TEST(RoundTrip, AFileWithoutUnitsIsInTheSolversUnitsAndScalesOnlyWhenTheUserChangesThem)
{
    LoadedCopy job;
    ASSERT_TRUE(job.load("examples/block-impact/block_impact.xmp"));
    CreateNewModel* header = job.d.modal->getCurrentHeader();
    EXPECT_EQ(header->form()->comboBox_1->currentText(), "kg");
    EXPECT_EQ(header->form()->comboBox_2->currentText(), "m");
    EXPECT_EQ(header->form()->comboBox_3->currentText(), "s");
    // Held in the definition's units: g/cm^3 and MPa.
    const CMaterialPtr steel = job.d.modal->GetCurrentXml()->GetMaterial("steel");
    ASSERT_TRUE(steel);
    // The file's 7850 kg/m^3 is 7.85 g/cm^3, and its 2.0e11 Pa is 200000 MPa on the next line.
    EXPECT_EQ(steel->DensityValue, "7.85");
    EXPECT_EQ(steel->StrengthTerms[1]->value, "200000");

    // Reads the density and the Young's modulus of the first material from a saved file as text,
    // so the way a number is written counts as well as its value.
    const auto material = [&](const QString& name) {
        const auto root = LathwerkXmlParser::parseFile(job.dir.path() + "/" + name);
        const LathwerkXmlElement* m = root->findNestedElementByName("Material");
        return std::make_pair(m->findNestedElementByName("ReferenceDensity")->attribute("value").value_or(""),
                              m->findNestedElementByName("StrengthModel")->attribute("Young").value_or(""));
    };
    const auto unit = [&](const QString& name) {
        const auto root = LathwerkXmlParser::parseFile(job.dir.path() + "/" + name);
        return root->findNestedElementByName("Header")->findNestedElementByName("Unit") != nullptr;
    };
    ASSERT_TRUE(job.d.modal->writeJobFile(job.dir.path() + "/same.xmp"));
    // The modulus is 2.0e11 as in the file, not 200000000000, because the units were not touched.
    EXPECT_EQ(material("same.xmp"), std::make_pair(QString("7850"), QString("2.0e11")));
    // The file had no Unit element, and one that the user did not change is not added.
    EXPECT_FALSE(unit("same.xmp"));

    // mg, mm, ms: kg/m^3 to mg/mm^3 is 1e-3... times 1e3 (g/cm^3 = mg/mm^3); Pa to mg/(mm ms^2) is 1e-3.
    for (QComboBox* box : {header->form()->comboBox_1, header->form()->comboBox_2, header->form()->comboBox_3})
        box->setCurrentIndex(0);
    ASSERT_TRUE(job.d.modal->writeJobFile(job.dir.path() + "/small.xmp"));
    // 1 Pa is 1 kg/(m s^2), or 1e6 mg / (1e3 mm x 1e6 ms^2) = 1e-3 in the new units, so 2.0e11
    // becomes 200000000.
    EXPECT_EQ(material("small.xmp"), std::make_pair(QString("7.85"), QString("200000000")));
    EXPECT_TRUE(unit("small.xmp"));

    // Index 2 is kg, m and s again, the state at loading.
    for (QComboBox* box : {header->form()->comboBox_1, header->form()->comboBox_2, header->form()->comboBox_3})
        box->setCurrentIndex(2);
    ASSERT_TRUE(job.d.modal->writeJobFile(job.dir.path() + "/back.xmp"));
    // With the units back, the document writes what it wrote at loading, so the merge returns the
    // file's own texts instead of converted numbers.
    EXPECT_EQ(material("back.xmp"), std::make_pair(QString("7850"), QString("2.0e11")));
    EXPECT_EQ(Difference(job.copy, job.dir.path() + "/back.xmp"), QString());
    EXPECT_EQ(Complaints(job.prompts), QStringList());
}

// ----------------------------------------------------------- a new job
namespace {
// Loads the named materials of the delivered library into the job's set
// through the material manager's Load dialog.
void LoadFromDeliveredLibrary(Document& d, const QStringList& names)
{
    MaterialDefinition& manager = d.modal->getController()->MaterialDialog;
    manager.setLibraryPath(Bin() + "/material_library.mlb");
    QPushButton* load = manager.button("Load");
    ASSERT_TRUE(load);
    // The signals are emitted directly, so the connected slots run without mouse events. The
    // library path must be set before this, as the list is filled from it.
    emit load->released();
    CMylistMaterial* dialog = manager.loadDialog();
    ASSERT_TRUE(dialog->isVisible());
    for (const QString& name : names) {
        int row = -1;
        for (int r = 0; r < dialog->model()->rowCount(); ++r)
            if (dialog->model()->item(r, 0)->text() == name)
                row = r;
        // A fatal assertion in a helper leaves the helper only. The calling test goes on, so a
        // missing name shows up there as further failures.
        ASSERT_GE(row, 0) << name.toStdString();
        // Select without Clear adds each row to the selection, so that all the named materials are
        // loaded by one press.
        dialog->tree()->selectionModel()->select(dialog->model()->index(row, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    dialog->loadButton()->setEnabled(true);
    emit dialog->loadButton()->pressed();
    QPushButton* ok = manager.button("Ok");
    ASSERT_TRUE(ok);
    emit ok->released();
}
} // namespace

TEST(NewJob, OneBodyOfEachKindWithTheDefaultsPassesTheCheckerAndRuns)
{
    DeliveredDefinition definition;
    QTemporaryDir dir;
    pqUserPromptRecorder prompts;
    Document d;
    d.modal->createDefaultJob();
    LoadFromDeliveredLibrary(d, {"steel-4340"});
    // Also proves that the helper got to its end, since its own assertions do not stop this test.
    ASSERT_EQ(d.modal->GetCurrentXml()->materialList(), QStringList({"steel-4340"}));
    CreateNewModel* header = d.modal->getCurrentHeader();
    header->form()->lineEdit->setText(dir.path());
    header->form()->lineEdit_2->setText("every_kind");

    pqBody* set = d.job(0)->child(0);
    // createComponent and createBody take no parent; they work on the selected item, so the
    // selection has to be set before each call.
    d.select(set);
    d.modal->createComponent();
    pqBody* component = set->child(0);
    QFile list(dir.path() + "/points.txt");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Text));
    list.write("0.001 4 4 4\n0.001 4.1 4 4\n");
    // Closing flushes the two lines to disk before the dialog reads the file.
    list.close();
    for (const char* kind : {"Block", "Cylinder", "Sphere", "Ogive", "Point"}) {
        d.select(component);
        d.modal->createBody(kind);
    }
    ASSERT_EQ(component->rowCount(), 5);
    // The bodies are appended in the order of the list above, so the point body is child 4.
    auto* points = qobject_cast<pqUserDefinedSourceDialog*>(component->child(4)->getBodyDlg());
    ASSERT_TRUE(points);
    // The button opens a file chooser, so its answer must be ready before the click.
    prompts.answerPath(list.fileName());
    points->findChild<QPushButton*>("pushButton_nlistFile")->click();
    ASSERT_EQ(points->particles().size(), 2);

    const QString path = dir.path() + "/every_kind.xmp";
    d.select(d.job(0));
    ASSERT_TRUE(d.modal->writeJobFile(path));
    EXPECT_EQ(Complaints(prompts), QStringList());
    QByteArray output;
    // Here the code must be 0, unlike in the round trip, because the job is made of defaults
    // alone.
    EXPECT_EQ(RunChecker(path, &output), 0) << output.toStdString();
    const SolverRun run = RunSolver(path, 3);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();

    // The result variables a new job writes.
    const auto root = LathwerkXmlParser::parseFile(path);
    const LathwerkXmlElement* post = root->findNestedElementByName("Output")->findNestedElementByName("PostProcessing");
    EXPECT_EQ(post->attribute("var").value_or(""), "body|epef|pres|seqv|velocity_0|velocity_1|velocity_2");
}

// ---------------------------------------------------------- the library
TEST(DeliveredLibrary, HoldsTheCommonImpactMaterialsWithTheirSources)
{
    const QString path = Bin() + "/material_library.mlb";
    ASSERT_TRUE(QFileInfo::exists(path));
    ASSERT_TRUE(QFileInfo::exists(Bin() + "/material_definition.def"));
    XML library;
    ASSERT_TRUE(library.readFile(path));
    // The order of the names counts too, as the lists are compared entry by entry.
    EXPECT_EQ(library.materialList(),
              QStringList({"steel-4340", "aluminium-2024-T351", "copper-OFHC", "tungsten-alloy"}));
    for (const QString& name : library.materialList()) {
        SCOPED_TRACE(name.toStdString());
        const CMaterialPtr m = library.GetMaterial(name);
        EXPECT_EQ(m->StrengthKeyword, "JohnsonCook");
        EXPECT_EQ(m->EOSKeyword, "Gruneisen");
        EXPECT_TRUE(m->Reference.contains("Johnson G.R., Cook W.H. (1983)"));
        EXPECT_TRUE(m->Reference.contains("Steinberg D.J. (1996)"));
        EXPECT_GT(m->DensityValue.toDouble(), 2.0);
    }
}

TEST(DeliveredLibrary, SteelAssignedToABlockRunsInTheSolver)
{
    DeliveredDefinition definition;
    QTemporaryDir dir;
    pqUserPromptRecorder prompts;
    Document d;
    d.modal->createDefaultJob();
    // Two materials are loaded so that the block has a real choice and the assignment below is put
    // to the test.
    LoadFromDeliveredLibrary(d, {"steel-4340", "copper-OFHC"});
    CreateNewModel* header = d.modal->getCurrentHeader();
    header->form()->lineEdit->setText(dir.path());
    header->form()->lineEdit_2->setText("steel_block");
    for (QComboBox* box : {header->form()->comboBox_1, header->form()->comboBox_2, header->form()->comboBox_3})
        box->setCurrentIndex(0); // mg, mm, ms
    pqBody* set = d.job(0)->child(0);
    d.select(set);
    d.modal->createComponent();
    d.select(set->child(0));
    d.modal->createBody("Block");
    auto* block = qobject_cast<LathwerkBodyDialog*>(set->child(0)->child(0)->getBodyDlg());
    ASSERT_TRUE(block);
    // findText gives -1 for an absent name, which would leave the box without a choice; the check
    // on the written material's name would then fail.
    block->materialBox()->setCurrentIndex(block->materialBox()->findText("steel-4340"));
    d.select(d.job(0));
    const QString path = dir.path() + "/steel_block.xmp";
    ASSERT_TRUE(d.modal->writeJobFile(path));
    EXPECT_EQ(Complaints(prompts), QStringList());
    const auto root = LathwerkXmlParser::parseFile(path);
    const LathwerkXmlElement* m = root->findNestedElementByName("Material");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->attribute("name").value_or(""), "steel-4340");
    // The library's g/cm^3 and MPa in the new job's mg, mm, ms.
    EXPECT_EQ(m->findNestedElementByName("ReferenceDensity")->attribute("value").value_or(""), "7.83");
    // 792 MPa is 7.92e8 Pa, and times 1e-3 that is 792000 mg/(mm ms^2). The density keeps its
    // number because 1 g/cm^3 equals 1 mg/mm^3.
    EXPECT_EQ(m->findNestedElementByName("StrengthModel")->attribute("Yield0").value_or(""), "792000");
    QByteArray output;
    EXPECT_EQ(RunChecker(path, &output), 0) << output.toStdString();
    const SolverRun run = RunSolver(path, 3);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

TEST(DeliveredLibrary, LibraryOpensAChooserEvenWhenTheDefaultFileIsMissing)
{
    pqUserPromptRecorder prompts;
    MaterialDefinition manager;
    XML library, current;
    manager.setXml(&library, &current);
    QTemporaryDir dir;
    // This file is never created, so the manager starts with a default library that does not
    // exist.
    manager.setLibraryPath(dir.path() + "/gone.mlb");
    const QString other = dir.path() + "/other.mlb";
    ASSERT_TRUE(QFile::copy(Bin() + "/material_library.mlb", other));
    prompts.answerPath(other);
    emit manager.button("Library")->released();
    // Exactly one prompt: the chooser opens at once, with no message about the missing file before
    // it.
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].kind, pqPromptRequest::OpenFile);
    EXPECT_EQ(manager.libraryPath(), other);
    // The four materials of the delivered library, read through the copy into the library object
    // given to setXml.
    EXPECT_EQ(library.count(), 4);
}
