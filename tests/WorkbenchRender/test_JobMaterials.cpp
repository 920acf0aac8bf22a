// Each job keeps its own materials: two examples that name a material alike
// are each saved as they were read, whichever is loaded first; a library
// material of a job's material's name asks before it takes the job's place;
// and loading every example leaves none of them changed when quitting.
#include "Model/ElementDifference.h"
#include "WorkbenchRender/WindowFixture.h"

#include "CMylistMaterial.h"
#include "MaterialDefinition.h"
#include "XML.h"
#include "pqBody.h"
#include "pqBodyTreeView.h"
#include "pqMaterialComboBox.h"
#include "pqMaterialLineEdit.h"
#include "pqMaterialList.h"
#include "CSaveMaterial.h"
#include "pqModifyMaterialDialog.h"
#include "pqNewBuildApplay.h"
#include "pqNewMaterialDialog.h"
#include "ui_pqNewBuildApplay.h"
#include "ui_pqSaveMaterial.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTreeView>
#include <functional>
#include <map>

namespace {

const QString kExamples = QStringLiteral(ORVANTIDE_SOURCE_DIR "/examples");

// While it lives, loading reads the delivered material definition (as the
// installed workbench does) instead of the tests' short one.
class DeliveredDefinition
{
public:
    DeliveredDefinition()
        : m_file(qEnvironmentVariable("ORVANTIDE_ROOT") + "/bin/material_definition.def"), m_saved(ReadAll(m_file))
    {
        QFile::remove(m_file);
        QFile::copy(QCoreApplication::applicationDirPath() + "/material_definition.def", m_file);
    }
    ~DeliveredDefinition()
    {
        QFile::remove(m_file);
        WriteText(m_file, m_saved);
    }

private:
    QString m_file;
    QByteArray m_saved;
};

// The attribute of the first element of that name below the Material of
// that name, in a job file.
QString MaterialValue(const QString& file, const QString& material, const char* element, const char* attribute)
{
    const auto root = LathwerkXmlParser::parseFile(file);
    for (int i = 0; root && i < root->nestedElementCount(); ++i) {
        const LathwerkXmlElement* m = root->nestedElement(i);
        if (m->name() == "Material" && m->attribute("name") == material)
            if (const LathwerkXmlElement* e = m->findNestedElementByName(element))
                return e->attribute(attribute).value_or("absent");
    }
    return "absent";
}

class JobMaterials : public WindowTest
{
protected:
    JobMaterials() : WindowTest({"work"}) {}
    // The example copied into work/ (over an earlier copy).
    QString Copied(const QString& example)
    {
        const QString copy = Path("work/" + QFileInfo(example).fileName());
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(kExamples + "/" + example, copy));
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        return copy;
    }
    pqJob* JobNamed(const QString& name) const
    {
        QStandardItem* root = Document()->GetRootItem();
        for (int i = 0; i < root->rowCount(); ++i)
            if (root->child(i)->text() == name)
                return static_cast<pqJob*>(root->child(i));
        return nullptr;
    }
    // Presses the job in the tree as a user does.
    void Press(const QString& job)
    {
        pqBody* item = JobNamed(job);
        ASSERT_NE(item, nullptr) << job.toStdString();
        PressInTree(Controller()->TreeView, item);
        ASSERT_EQ(Document()->getCurrentJob(), item);
    }
    // The one prompt of that title: a question with these texts, No by default.
    void ExpectOneQuestion(const QString& title, const QString& text, const QString& informative) const
    {
        const auto asked = Prompts(title);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].kind, pqPromptRequest::Question);
        EXPECT_EQ(asked[0].text, text);
        EXPECT_EQ(asked[0].informative, informative);
        EXPECT_EQ(asked[0].defaultButton, QMessageBox::No);
    }
    // File > Save Job, Yes to writing over the file.
    void SaveJob()
    {
        prompts.requests.clear();
        prompts.answerButton(QMessageBox::Yes);
        ui->actionSaveJob->trigger();
        ASSERT_EQ(Prompts("Save Model").size(), 2u);
        EXPECT_EQ(Prompts("Save Model")[1].kind, pqPromptRequest::Information) << Prompts("Save Model")[1].text.toStdString();
    }
    MaterialDefinition& Manager() const { return Document()->getController()->MaterialDialog; }
    // The names of the materials of every job of the tree.
    std::map<QString, QStringList> MaterialsOfEveryJob() const
    {
        std::map<QString, QStringList> names;
        QStandardItem* root = Document()->GetRootItem();
        for (int i = 0; i < root->rowCount(); ++i)
            names[root->child(i)->text()] = static_cast<pqJob*>(root->child(i))->materials()->materialList();
        return names;
    }
    // The first body of the job, depth first.
    pqBody* FirstBodyOf(const QString& job) const
    {
        std::function<pqBody*(pqBody*)> find = [&find](pqBody* item) -> pqBody* {
            if (item->getType() == QLatin1String("pqBody"))
                return item;
            for (int r = 0; r < item->rowCount(); ++r)
                if (pqBody* b = find(item->child(r)))
                    return b;
            return nullptr;
        };
        return find(JobNamed(job));
    }
};

// The chooser's row of a model's parameter.
pqMaterialLineEdit* RowOf(pqMaterialComboBox* chooser, const QString& model, const QString& keyword)
{
    int n = 0;
    const int index = chooser->getMaterialList()->getList().indexOf(model);
    pqMaterialLineEdit** rows = chooser->getMaterialList()->getMaterialLineEditPointer(index, &n);
    for (int i = 0; rows && i < n; ++i)
        if (rows[i]->Name() == keyword)
            return rows[i];
    return nullptr;
}

} // namespace

// Both examples name "steel": a Johnson-Cook steel with a Gruneisen equation
// of state, and an elastic one. Loaded in either order, each job saved is
// its own file again, element by element, and the checker and the solver
// take both.
TEST_F(JobMaterials, TwoJobsNamingAMaterialAlikeEachSaveTheirOwn)
{
    const DeliveredDefinition definition;
    const QStringList examples = {"steel-impact/steel_impact.xmp", "block-impact/block_impact.xmp"};
    for (const QStringList& order : {examples, QStringList{examples[1], examples[0]}}) {
        SCOPED_TRACE(order.join(" then ").toStdString());
        window.reset();
        OpenWindow();
        for (const QString& example : order)
            LoadJob(Copied(example));
        ASSERT_EQ(JobNames(), (QStringList{"Job1", QFileInfo(order[0]).baseName(), QFileInfo(order[1]).baseName()}));
        for (const QString& example : order) {
            const QString name = QFileInfo(example).baseName();
            SCOPED_TRACE(name.toStdString());
            Press(name);
            SaveJob();
            const QString saved = Path("work/" + name + ".xmp");
            EXPECT_EQ(Difference(kExamples + "/" + example, saved), QString());
        }
    }
    EXPECT_EQ(MaterialValue(Path("work/steel_impact.xmp"), "steel", "EquationOfState", "type"), "Gruneisen");
    EXPECT_EQ(MaterialValue(Path("work/block_impact.xmp"), "steel", "StrengthModel", "type"), "IsoElastic");
    for (const char* saved : {"work/steel_impact.xmp", "work/block_impact.xmp"})
        ExpectCheckedAndRun(Path(saved));
}

// The job's elastic steel edited (Young 250 GPa), then the library's
// "steel" (a Johnson-Cook 4340 steel) loaded through Models > Material >
// Library and Load: the question comes first; No keeps the job's edit, Yes
// takes the library's steel. Another job's steel is left alone throughout.
TEST_F(JobMaterials, ALibraryMaterialOfAJobsMaterialsNameAsksFirst)
{
    const DeliveredDefinition definition;
    const QString job = Copied("block-impact/block_impact.xmp");
    LoadJob(Copied("steel-impact/steel_impact.xmp"));
    LoadJob(job);
    ASSERT_EQ(Document()->getCurrentJob(), JobNamed("block_impact"));

    // A library holding a "steel" of its own: the delivered 4340 steel renamed.
    XML library;
    ASSERT_TRUE(library.readFile(QCoreApplication::applicationDirPath() + "/material_library.mlb"));
    const CMaterialPtr delivered = library.GetMaterial("steel-4340");
    ASSERT_TRUE(delivered);
    XML mine;
    const auto steel = CMaterialPtr::create(*delivered);
    steel->Name = steel->ListName = "steel";
    mine.addMaterial(steel);
    const QString libraryFile = Path("work/mine.mlb");
    ASSERT_TRUE(mine.writeLibrary(libraryFile));

    // Models > Material; "steel" chosen, Modify, Young 2.5e5 (MPa), Apply.
    ui->actionMaterial->trigger();
    MaterialDefinition& manager = Manager();
    ASSERT_TRUE(manager.isVisible());
    ASSERT_EQ(manager.listWidget()->count(), 1);
    manager.listWidget()->setCurrentRow(0);
    emit manager.button("Modify")->released();
    pqModifyMaterialDialog* modify = manager.modifyDialog();
    pqMaterialLineEdit* young = RowOf(modify->strengthChooser(), "IsoElastic", "Young");
    ASSERT_NE(young, nullptr);
    young->setValue("2.5e5");
    prompts.requests.clear();
    emit modify->buttonBar()->form()->pushButton->pressed();
    for (const pqPromptRequest& r : prompts.requests)
        ADD_FAILURE() << r.title.toStdString() << ": " << r.text.toStdString();
    ASSERT_TRUE(manager.isVisible());

    // Library: the chosen file; Load: "steel" chosen and loaded.
    const auto loadSteel = [&](QMessageBox::StandardButton answer) {
        prompts.requests.clear();
        prompts.answerPath(libraryFile);
        emit manager.button("Library")->released();
        emit manager.button("Load")->released();
        CMylistMaterial* load = manager.loadDialog();
        ASSERT_TRUE(load->isVisible());
        ASSERT_EQ(load->model()->rowCount(), 1);
        load->tree()->selectionModel()->select(load->model()->index(0, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
        prompts.answerButton(answer);
        emit load->loadButton()->pressed();
        ASSERT_NO_FATAL_FAILURE(
            ExpectOneQuestion("Load Material Model", "The job 'block_impact' has a material 'steel' of its own already.",
                              "Replace it with the library's 'steel' ? No keeps the job's material as it is."));
        emit manager.button("Ok")->released();
    };

    loadSteel(QMessageBox::No);
    SaveJob();
    EXPECT_EQ(MaterialValue(job, "steel", "StrengthModel", "type"), "IsoElastic");
    EXPECT_EQ(MaterialValue(job, "steel", "StrengthModel", "Young").toDouble(), 2.5e11);
    EXPECT_EQ(MaterialValue(job, "steel", "ReferenceDensity", "value").toDouble(), 7850.0);

    // The library's steel-4340: 7.83 g/cm^3, Johnson-Cook, Yield0 792 MPa.
    ui->actionMaterial->trigger();
    loadSteel(QMessageBox::Yes);
    SaveJob();
    EXPECT_EQ(MaterialValue(job, "steel", "StrengthModel", "type"), "JohnsonCook");
    EXPECT_EQ(MaterialValue(job, "steel", "StrengthModel", "Yield0").toDouble(), 7.92e8);
    EXPECT_EQ(MaterialValue(job, "steel", "ReferenceDensity", "value").toDouble(), 7830.0);
    ExpectCheckedAndRun(job);

    // The other job's steel is its own throughout.
    Press("steel_impact");
    SaveJob();
    EXPECT_EQ(Difference(kExamples + "/steel-impact/steel_impact.xmp", Path("work/steel_impact.xmp")), QString());
}

// Every example loaded one after the other and none touched: quitting asks
// nothing, and closing the window neither.
TEST_F(JobMaterials, QuittingAfterLoadingEveryExampleListsNoneAsChanged)
{
    const DeliveredDefinition definition;
    QStringList files;
    QDirIterator it(kExamples, {"*.xmp"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    ASSERT_EQ(files.size(), 11);
    for (const QString& file : files)
        LoadJob(file);
    ASSERT_EQ(JobNames().size(), 12);
    EXPECT_EQ(Document()->jobsWithUnsavedEdits(), QStringList());
    prompts.requests.clear();
    prompts.answerButton(QMessageBox::No);
    ui->actionFileExit->trigger();
    prompts.answerButton(QMessageBox::No);
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(Prompts("Unsaved changes").empty());
}

// A material dialog open on a job's materials goes with that job (Edit >
// Delete, or File > Load Job of its file): it closes, and its button pressed
// all the same changes no job and writes no file. New Job leaves it on its
// own job, and closing the window with it open crashes nothing. The manager
// itself stays open on the job that is current then.
TEST_F(JobMaterials, AMaterialDialogWhoseJobGoesClosesWithIt)
{
    const DeliveredDefinition definition;
    const QString library = Path("work/mine");
    for (const QString& kind : {"New", "Load", "Save", "Modify", "Manager"})
        for (const Way way : {Delete, LoadAgain, NewJob, CloseWindow}) {
            SCOPED_TRACE((kind + " / " + WayName(way)).toStdString());
            window.reset();
            OpenWindow();
            prompts.answers.clear();
            QFile::remove(library + ".mlb");
            const QString file = Copied("steel-impact/steel_impact.xmp");
            LoadJob(file);
            LoadJob(Copied("block-impact/block_impact.xmp"));
            Press("steel_impact");
            ui->actionMaterial->trigger();
            MaterialDefinition& manager = Manager();
            manager.listWidget()->setCurrentRow(0);
            if (kind != "Manager")
                emit manager.button(kind)->released();
            QWidget* dialog = nullptr;
            std::function<void()> act; // the button that acts on the job
            if (kind == "New") {
                pqNewMaterialDialog* d = manager.newDialog();
                d->nameRow()->setValue("fresh");
                d->densityRow()->setValue("7.85");
                pqMaterialComboBox* strength = d->strengthChooser();
                strength->setCurrentMaterial(strength->getMaterialList()->getList().indexOf("IsoElastic"));
                for (const auto& [keyword, value] : {std::pair{"Young", "2e5"}, {"Poisson", "0.3"},
                                                     {"MaxVolFactor", "2"}, {"MinVolFactor", "0.5"}})
                    RowOf(strength, "IsoElastic", keyword)->setValue(value);
                for (pqMaterialComboBox* c : {d->eosChooser(), d->failureChooser()})
                    c->setCurrentMaterial(c->getMaterialList()->getList().indexOf("None"));
                dialog = d->scrollArea();
                act = [d] { emit d->buttonBar()->form()->pushButton->pressed(); };
            } else if (kind == "Load") {
                CMylistMaterial* d = manager.loadDialog();
                d->tree()->selectionModel()->select(d->model()->index(0, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
                dialog = d;
                act = [d] { emit d->loadButton()->pressed(); };
            } else if (kind == "Save") {
                CSaveMaterial* d = manager.saveDialog();
                d->form()->listWidget->item(0)->setSelected(true);
                d->form()->NewlibraryRadio->setChecked(true);
                dialog = d;
                act = [this, d, library] {
                    prompts.answerPath(library);
                    emit d->form()->pushButtonApply->pressed();
                };
            } else if (kind == "Manager") {
                dialog = &manager;
                act = [&manager] { emit manager.button("Ok")->released(); };
            } else {
                pqModifyMaterialDialog* d = manager.modifyDialog();
                RowOf(d->strengthChooser(), "JohnsonCook", "Yield0")->setValue("1");
                dialog = d->scrollArea();
                act = [d] { emit d->buttonBar()->form()->pushButton->pressed(); };
            }
            ASSERT_TRUE(dialog->isVisible());

            if (!EndCurrentJob(way, file))
                continue;
            prompts.answers.clear();
            const bool gone = way != NewJob;
            ASSERT_EQ(JobNames().contains("Job4"), !gone);
            EXPECT_EQ(dialog->isVisible(), !gone || kind == "Manager");
            if (kind == "Manager")
                EXPECT_EQ(manager.listWidget()->count(), Document()->GetCurrentXml()->count());
            const std::map<QString, QStringList> before = MaterialsOfEveryJob();
            act();
            std::map<QString, QStringList> expected = before;
            if (!gone && kind == "New")
                expected["steel_impact"] << "fresh";
            else if (!gone && kind == "Load")
                expected["steel_impact"] << static_cast<CMylistMaterial*>(dialog)->model()->item(0)->text();
            EXPECT_EQ(MaterialsOfEveryJob(), expected);
            EXPECT_EQ(QFile::exists(library + ".mlb"), !gone && kind == "Save");
            // The reread job's steel is the file's (Yield0 792 MPa), not the
            // one the Modify dialog had open.
            if (way == LoadAgain) {
                const CMaterialPtr steel = JobNamed("steel_impact")->materials()->GetMaterial("steel");
                ASSERT_TRUE(steel);
                for (const tagSTRUCTPtr& row : steel->StrengthTerms)
                    if (row->keyword == "Yield0")
                        EXPECT_EQ(row->value.toDouble(), 792.0);
            }
        }
}

// Pressing a body of another job makes that job current: the title names
// its file and the material manager lists its materials; Ok there leaves
// the job's bodies their materials, and the job saved is the file read.
TEST_F(JobMaterials, PressingABodyOfAnotherJobMakesItsJobCurrent)
{
    const DeliveredDefinition definition;
    LoadJob(Copied("fe-mp-impact/fe_mp_impact.xmp"));
    LoadJob(Copied("block-impact/block_impact.xmp"));
    Press("fe_mp_impact");
    ASSERT_TRUE(window->windowTitle().startsWith("fe_mp_impact.xmp"));
    pqBody* body = FirstBodyOf("block_impact");
    ASSERT_NE(body, nullptr);
    PressInTree(Controller()->TreeView, body);
    EXPECT_EQ(Document()->getCurrentJob(), JobNamed("block_impact"));
    EXPECT_EQ(Document()->GetCurrentSelectBody(), body);
    EXPECT_TRUE(window->windowTitle().startsWith("block_impact.xmp")) << window->windowTitle().toStdString();

    ui->actionMaterial->trigger();
    ASSERT_EQ(Manager().listWidget()->count(), 1);
    EXPECT_EQ(Manager().listWidget()->item(0)->text(), "steel");
    emit Manager().button("Ok")->released();
    SaveJob();
    EXPECT_EQ(Difference(kExamples + "/block-impact/block_impact.xmp", Path("work/block_impact.xmp")), QString());

    // And back: a body of the first job makes it current again.
    PressInTree(Controller()->TreeView, FirstBodyOf("fe_mp_impact"));
    EXPECT_EQ(Document()->getCurrentJob(), JobNamed("fe_mp_impact"));
    EXPECT_EQ(Document()->GetCurrentXml()->materialList(), QStringList({"steel", "aluminium"}));
}

// A material deleted from under a body leaves the saved job incomplete,
// whatever the body's kind: the particle cylinder has no material left, the
// hexahedron plate names one the job no longer defines.
TEST_F(JobMaterials, AMaterialDeletedFromUnderAnyBodyLeavesTheJobIncomplete)
{
    const DeliveredDefinition definition;
    const struct
    {
        const char* material;
        const char* error;
        const char* lead;
        const char* note;
    } cases[] = {
        {"steel", "Cylinder has not been assigned a material !", "the checker and the solver refuse it",
         "No material is assigned to projectile."},
        {"aluminium", "Material aluminium was not defined.", "the checker and the solver refuse it",
         "plate: its material 'aluminium' is not defined in the job."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.material);
        window.reset();
        OpenWindow();
        const QString file = Copied("fe-mp-impact/fe_mp_impact.xmp");
        LoadJob(file);
        ui->actionMaterial->trigger();
        const QList<QListWidgetItem*> items = Manager().listWidget()->findItems(c.material, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        Manager().listWidget()->setCurrentItem(items[0]);
        prompts.answerButton(QMessageBox::Yes);
        emit Manager().button("Delete")->released();
        emit Manager().button("Ok")->released();
        prompts.requests.clear();
        prompts.answerButton(QMessageBox::Yes);
        ui->actionSaveJob->trigger();
        const auto errors = Prompts("Error !");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text, c.error);
        const auto saved = Prompts("Save Model");
        ASSERT_EQ(saved.size(), 2u);
        EXPECT_EQ(saved[1].kind, pqPromptRequest::Warning);
        EXPECT_EQ(saved[1].text, "The job has been saved incomplete to file '" + file + "': " + c.lead +
                                     " until this is mended:\n" + c.note);
        EXPECT_EQ(MaterialValue(file, c.material, "ReferenceDensity", "value"), "absent");
    }
}

// Modify takes a material whose file leaves parameters of its model out:
// the rows show the values the solver gives them (the damage constants and
// volume factors 0, which leave the volume limits to the Solution section),
// Apply asks nothing, and the job saved with them checks and runs. The
// example's steel and the delivered library's steel-4340 alike.
TEST_F(JobMaterials, ModifyTakesAMaterialWhoseFileLeavesParametersOut)
{
    const DeliveredDefinition definition;
    const QString job = Copied("steel-impact/steel_impact.xmp");
    LoadJob(job);
    ui->actionMaterial->trigger();
    MaterialDefinition& manager = Manager();
    emit manager.button("Load")->released();
    CMylistMaterial* load = manager.loadDialog();
    const QList<QStandardItem*> found = load->model()->findItems("steel-4340");
    ASSERT_EQ(found.size(), 1);
    load->tree()->selectionModel()->select(found[0]->index(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    emit load->loadButton()->pressed();
    ASSERT_EQ(manager.listWidget()->count(), 2);

    for (int row = 0; row < 2; ++row) {
        manager.listWidget()->setCurrentRow(row);
        SCOPED_TRACE(manager.listWidget()->currentItem()->text().toStdString());
        emit manager.button("Modify")->released();
        pqModifyMaterialDialog* modify = manager.modifyDialog();
        ASSERT_EQ(modify->strengthChooser()->Value(), "JohnsonCook");
        for (const char* keyword : {"D1", "D2", "D3", "D4", "D5", "MaxVolFactor", "MinVolFactor"})
            EXPECT_EQ(RowOf(modify->strengthChooser(), "JohnsonCook", keyword)->Value(), "0") << keyword;
        EXPECT_EQ(RowOf(modify->strengthChooser(), "JohnsonCook", "Yield0")->Value().toDouble(), 792.0);
        // The solver computes the temperature of a Johnson-Cook material
        // unless told not to (a new one is offered 0).
        EXPECT_EQ(RowOf(modify->strengthChooser(), "JohnsonCook", "ComputeTemperature")->Value(), "1");
        prompts.requests.clear();
        emit modify->buttonBar()->form()->pushButton->pressed();
        for (const pqPromptRequest& r : prompts.requests)
            ADD_FAILURE() << r.title.toStdString() << ": " << r.text.toStdString();
        EXPECT_FALSE(modify->scrollArea()->isVisible());
        ASSERT_TRUE(manager.isVisible());
    }
    emit manager.button("Ok")->released();
    SaveJob();
    EXPECT_EQ(MaterialValue(job, "steel", "StrengthModel", "D1"), "0");
    EXPECT_EQ(MaterialValue(job, "steel", "StrengthModel", "MinVolFactor"), "0");
    EXPECT_EQ(MaterialValue(job, "steel", "StrengthModel", "ComputeTemperature"), "1");
    EXPECT_EQ(MaterialValue(job, "steel", "StrengthModel", "Yield0").toDouble(), 7.92e8);
    ExpectCheckedAndRun(job);
}

// Models > Material > New under the name of the job's aluminium (70 GPa):
// Apply asks, naming the job; No keeps the job's aluminium and the dialog
// open, Yes puts the new one (1 GPa) in its place.
TEST_F(JobMaterials, ANewMaterialOfAJobsMaterialsNameAsksFirst)
{
    const DeliveredDefinition definition;
    const QString job = Copied("two-bars/two_bars.xmp");
    LoadJob(job);
    ui->actionMaterial->trigger();
    emit Manager().button("New")->released();
    pqNewMaterialDialog* d = Manager().newDialog();
    d->nameRow()->setValue("aluminium");
    d->densityRow()->setValue("2.7");
    pqMaterialComboBox* strength = d->strengthChooser();
    strength->setCurrentMaterial(strength->getMaterialList()->getList().indexOf("IsoElastic"));
    for (const auto& [keyword, value] :
         {std::pair{"Young", "1000"}, {"Poisson", "0.3"}, {"MaxVolFactor", "0"}, {"MinVolFactor", "0"}})
        RowOf(strength, "IsoElastic", keyword)->setValue(value);
    for (pqMaterialComboBox* c : {d->eosChooser(), d->failureChooser()})
        c->setCurrentMaterial(c->getMaterialList()->getList().indexOf("None"));
    const auto young = [this] {
        for (const tagSTRUCTPtr& row : Document()->GetCurrentXml()->GetMaterial("aluminium")->StrengthTerms)
            if (row->keyword == "Young")
                return row->value.toDouble();
        return 0.0;
    };
    ASSERT_EQ(young(), 7.0e4); // MPa
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::No ? "No" : "Yes");
        prompts.requests.clear();
        prompts.answerButton(answer);
        emit d->buttonBar()->form()->pushButton->pressed();
        ASSERT_NO_FATAL_FAILURE(
            ExpectOneQuestion("Material Data Input", "The job 'two_bars' has a material 'aluminium' of its own already.",
                              "Replace it with the new 'aluminium' ? No keeps the job's material as it is."));
        EXPECT_EQ(d->scrollArea()->isVisible(), answer == QMessageBox::No);
        EXPECT_EQ(young(), answer == QMessageBox::No ? 7.0e4 : 1000.0);
        EXPECT_EQ(Document()->GetCurrentXml()->count(), 1);
    }
}

// Models > Material, a material chosen, Modify, a parameter typed, then
// Cancle or the window closed: Review and Modify show the job's value again,
// and another Modify's Apply (Poisson changed) saves the job's value. The
// block-impact example's elastic steel and the steel-impact example's
// Johnson-Cook steel; the saved jobs check and run.
TEST_F(JobMaterials, ACancelledModifyLeavesTheMaterialAsTheJobHoldsIt)
{
    const DeliveredDefinition definition;
    const struct
    {
        const char* example;
        const char* model;
        const char* keyword;
        double held; // in the editor's unit (MPa)
    } cases[] = {{"block-impact/block_impact.xmp", "IsoElastic", "Young", 2.0e5},
                 {"steel-impact/steel_impact.xmp", "JohnsonCook", "Yield0", 792.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.example);
        window.reset();
        OpenWindow();
        const QString job = Copied(c.example);
        LoadJob(job);
        ui->actionMaterial->trigger();
        MaterialDefinition& manager = Manager();
        const QList<QListWidgetItem*> items = manager.listWidget()->findItems("steel", Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        manager.listWidget()->setCurrentItem(items[0]);
        pqModifyMaterialDialog* modify = manager.modifyDialog();
        const auto row = [&](const char* keyword) { return RowOf(modify->strengthChooser(), c.model, keyword); };
        for (const bool close : {false, true}) {
            SCOPED_TRACE(close ? "window closed" : "Cancle");
            emit manager.button("Modify")->released();
            ASSERT_TRUE(modify->scrollArea()->isVisible());
            row(c.keyword)->setValue("1");
            modify->nameRow()->setValue("typed");
            if (close)
                modify->scrollArea()->close();
            else
                emit modify->buttonBar()->form()->pushButton_2->pressed();
            manager.show();
            for (const char* button : {"Review", "Modify"}) {
                emit manager.button(button)->released();
                EXPECT_EQ(modify->nameRow()->Value(), "steel") << button;
                EXPECT_EQ(modify->strengthChooser()->Value(), c.model) << button;
                EXPECT_EQ(row(c.keyword)->Value().toDouble(), c.held) << button;
                emit modify->buttonBar()->form()->pushButton_2->pressed();
            }
        }
        emit manager.button("Modify")->released();
        row("Poisson")->setValue("0.29");
        emit modify->buttonBar()->form()->pushButton->pressed();
        emit manager.button("Ok")->released();
        SaveJob();
        EXPECT_EQ(MaterialValue(job, "steel", "StrengthModel", c.keyword).toDouble(), c.held * 1e6);
        EXPECT_EQ(MaterialValue(job, "steel", "StrengthModel", "Poisson").toDouble(), 0.29);
        ExpectCheckedAndRun(job);
    }
}

// The net-impact example's nylon is Elastic_1D, a model the editor does not
// list: Review shows it as itself with the file's parameters, Modify says
// why it does not edit it and leaves the manager open, and the job saved
// keeps the nylon as read.
TEST_F(JobMaterials, AModelTheEditorDoesNotListIsShownAsItselfAndNotChanged)
{
    const DeliveredDefinition definition;
    const QString job = Copied("net-impact/net_impact.xmp");
    LoadJob(job);
    ui->actionMaterial->trigger();
    MaterialDefinition& manager = Manager();
    const QList<QListWidgetItem*> items = manager.listWidget()->findItems("nylon", Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    manager.listWidget()->setCurrentItem(items[0]);
    pqModifyMaterialDialog* modify = manager.modifyDialog();

    emit manager.button("Review")->released();
    ASSERT_TRUE(modify->scrollArea()->isVisible());
    ASSERT_EQ(modify->strengthChooser()->getMaterialList()->getList(), QStringList({"Elastic_1D"}));
    EXPECT_EQ(RowOf(modify->strengthChooser(), "Elastic_1D", "Young")->Value().toDouble(), 3.0e9);
    EXPECT_EQ(RowOf(modify->strengthChooser(), "Elastic_1D", "Poisson")->Value(), "0");
    EXPECT_EQ(RowOf(modify->strengthChooser(), "Elastic_1D", "Young")->Unit(), "file units");
    EXPECT_FALSE(modify->buttonBar()->form()->pushButton->isEnabled());
    emit modify->buttonBar()->form()->pushButton_2->pressed();
    ASSERT_TRUE(manager.isVisible());

    prompts.requests.clear();
    emit manager.button("Modify")->released();
    const auto said = Prompts("Material Definition");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].kind, pqPromptRequest::Warning);
    EXPECT_EQ(said[0].text, "The material 'nylon' has the strength model 'Elastic_1D', which the material editor "
                            "does not list: Apply would turn it into another model. Review shows it as the job "
                            "holds it; change it in the job's input file.");
    EXPECT_TRUE(manager.isVisible());
    EXPECT_FALSE(modify->scrollArea()->isVisible());

    // Even with Modify's buttons pressed on the shown record, nothing changes.
    emit manager.button("Review")->released();
    modify->setViewOnly(false);
    emit modify->buttonBar()->form()->pushButton->pressed();
    emit modify->buttonBar()->form()->pushButton_2->pressed();
    emit manager.button("Ok")->released();
    SaveJob();
    EXPECT_EQ(MaterialValue(job, "nylon", "StrengthModel", "type"), "Elastic_1D");
    EXPECT_EQ(MaterialValue(job, "nylon", "StrengthModel", "Young"), "3.0e9");
    EXPECT_EQ(Difference(kExamples + "/net-impact/net_impact.xmp", job), QString());
}

// Modify renames the fe-mp-impact example's aluminium: onto "steel" (the
// job's other material) it asks as New does; No keeps both and the dialog
// open, Yes leaves one "steel", the renamed aluminium. An empty name is
// refused; a name of its own or with blanks inside is taken.
TEST_F(JobMaterials, ModifyAsksBeforeRenamingOntoAnotherMaterial)
{
    const DeliveredDefinition definition;
    const QString job = Copied("fe-mp-impact/fe_mp_impact.xmp");
    LoadJob(job);
    ui->actionMaterial->trigger();
    MaterialDefinition& manager = Manager();
    XML* set = Document()->GetCurrentXml();
    const CMaterialPtr aluminium = set->GetMaterial("aluminium");
    manager.listWidget()->setCurrentItem(manager.listWidget()->findItems("aluminium", Qt::MatchExactly)[0]);
    emit manager.button("Modify")->released();
    pqModifyMaterialDialog* modify = manager.modifyDialog();
    QPushButton* apply = modify->buttonBar()->form()->pushButton;

    for (const char* name : {"", " "}) {
        prompts.requests.clear();
        modify->nameRow()->setValue(name);
        emit apply->pressed();
        ASSERT_EQ(Prompts("Error !").size(), 1u);
        EXPECT_EQ(Prompts("Error !")[0].text, "The material has no name !");
        EXPECT_TRUE(modify->scrollArea()->isVisible());
    }
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::No ? "No" : "Yes");
        prompts.requests.clear();
        prompts.answerButton(answer);
        modify->nameRow()->setValue("steel");
        emit apply->pressed();
        ASSERT_NO_FATAL_FAILURE(
            ExpectOneQuestion("aluminium", "The job 'fe_mp_impact' has a material 'steel' of its own already.",
                              "Replace it with the renamed 'steel' ? No keeps the job's material as it is."));
        EXPECT_EQ(modify->scrollArea()->isVisible(), answer == QMessageBox::No);
        EXPECT_EQ(set->materialList(),
                  answer == QMessageBox::No ? QStringList({"steel", "aluminium"}) : QStringList({"steel"}));
    }
    EXPECT_EQ(set->GetMaterial("steel"), aluminium);
    EXPECT_EQ(aluminium->StrengthKeyword, "IsoHarden");

    // Its own name again, then one with a blank inside: no question.
    for (const char* name : {"steel", "soft steel"}) {
        manager.listWidget()->setCurrentRow(0);
        emit manager.button("Modify")->released();
        prompts.requests.clear();
        modify->nameRow()->setValue(name);
        emit apply->pressed();
        EXPECT_TRUE(prompts.requests.empty()) << name;
        EXPECT_EQ(set->materialList(), QStringList({name}));
    }
}

// Modify or Review with no material chosen (the list refilled by another
// job's item): the manager stays open and nothing else is shown.
TEST_F(JobMaterials, ModifyOrReviewWithoutAChosenMaterialKeepTheManager)
{
    const DeliveredDefinition definition;
    LoadJob(Copied("two-bars/two_bars.xmp"));
    ui->actionMaterial->trigger();
    MaterialDefinition& manager = Manager();
    Press("Job1");
    Press("two_bars");
    ASSERT_EQ(manager.listWidget()->currentItem(), nullptr);
    for (const char* button : {"Modify", "Review"}) {
        emit manager.button(button)->released();
        EXPECT_TRUE(manager.isVisible()) << button;
        EXPECT_FALSE(manager.modifyDialog()->scrollArea()->isVisible()) << button;
    }
    EXPECT_TRUE(prompts.requests.empty());
}
