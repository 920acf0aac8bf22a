// Each job keeps its own materials: two examples that name a material alike
// are each saved as they were read, whichever is loaded first; a library
// material of a job's material's name asks before it takes the job's place;
// and loading every example leaves none of them changed when quitting.
#include "Model/ElementDifference.h"
#include "WorkbenchRender/WindowFixture.h"

#include "CMylistMaterial.h"
#include "LathwerkBodyDialog.h"
#include "LathwerkKeptBodyDialog.h"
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
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTreeView>
#include <functional>
#include <map>
#include <tuple>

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
    // Models > Material with the material of that name chosen in the list.
    MaterialDefinition& ChooseMaterial(const QString& name)
    {
        if (!Manager().isVisible())
            ui->actionMaterial->trigger();
        const QList<QListWidgetItem*> items = Manager().listWidget()->findItems(name, Qt::MatchExactly);
        EXPECT_EQ(items.size(), 1) << name.toStdString();
        if (!items.isEmpty())
            Manager().listWidget()->setCurrentItem(items[0]);
        return Manager();
    }
    // The manager's Save: those materials to a new library file (path
    // without ".mlb", which Save adds).
    void SaveToNewLibrary(const QStringList& names, const QString& path)
    {
        MaterialDefinition& manager = Manager();
        emit manager.button("Save")->released();
        CSaveMaterial* save = manager.saveDialog();
        for (const QString& name : names) {
            const auto items = save->form()->listWidget->findItems(name, Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1) << name.toStdString();
            items[0]->setSelected(true);
        }
        save->form()->NewlibraryRadio->setChecked(true);
        prompts.answerPath(path);
        emit save->form()->pushButtonApply->pressed();
        save->hide();
    }
    // The manager's Library (that file) and Load of those of its materials;
    // answer: what a question then asked is answered, if one is.
    void LoadFromLibrary(const QString& file, const QStringList& names,
                         QMessageBox::StandardButton answer = QMessageBox::NoButton)
    {
        MaterialDefinition& manager = Manager();
        prompts.answerPath(file);
        if (answer != QMessageBox::NoButton)
            prompts.answerButton(answer);
        emit manager.button("Library")->released();
        emit manager.button("Load")->released();
        CMylistMaterial* load = manager.loadDialog();
        ASSERT_TRUE(load->isVisible());
        for (const QString& name : names) {
            const QList<QStandardItem*> found = load->model()->findItems(name);
            ASSERT_EQ(found.size(), 1) << name.toStdString();
            load->tree()->selectionModel()->select(found[0]->index(),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        emit load->loadButton()->pressed();
    }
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
    EXPECT_EQ(RowOf(modify->strengthChooser(), "Elastic_1D", "Young")->Unit(), "kg-m-s");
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

namespace {
// The attribute of the named model element that the writer gives the
// material in a job of these unit codes; "absent" when it gives none.
QString WrittenValue(const XML& set, const QString& material, const int* units, const char* element,
                     const char* attribute)
{
    LathwerkXmlElement written("Material");
    if (!set.writeTolvaMaterial(&written, units, material))
        return "absent";
    const LathwerkXmlElement* e = written.findNestedElementByName(element);
    return e ? e->attribute(attribute).value_or("absent") : "absent";
}

// The unit text of the named row of a record's strength model.
QString StrengthUnit(const CMaterial& m, const QString& keyword)
{
    for (const tagSTRUCTPtr& row : m.StrengthTerms)
        if (row->keyword == keyword)
            return row->unit;
    return "absent";
}
} // namespace

// A library material reaches another job in that job's units, or not at
// all. The net-impact example (kg, m, s) saved to a library: its steel is
// IsoElastic, which the editor converts; its nylon is Elastic_1D, a model
// the editor does not list, whose values the library keeps in the units of
// the job they came from, and says so. Loaded into the new job (mg, mm, ms)
// the steel's Young is 2e8 there and the nylon is refused, saying why; into
// another kg, m, s job the nylon comes as it was, and the job saved with it
// holds Young 3e9 as the example does.
TEST_F(JobMaterials, ALibraryMaterialReachesAnotherJobInItsUnitsOrNotAtAll)
{
    const DeliveredDefinition definition;
    LoadJob(Copied("net-impact/net_impact.xmp"));
    ChooseMaterial("nylon");
    ASSERT_NO_FATAL_FAILURE(SaveToNewLibrary({"nylon", "steel"}, Path("work/net")));
    emit Manager().button("Ok")->released();
    XML library;
    ASSERT_TRUE(library.readFile(Path("work/net.mlb")));
    ASSERT_EQ(library.materialList(), (QStringList{"nylon", "steel"}));
    EXPECT_EQ(StrengthUnit(*library.GetMaterial("nylon"), "Young"), "kg-m-s");
    EXPECT_EQ(StrengthUnit(*library.GetMaterial("steel"), "Young"), "MPa");

    // The new job, mg, mm, ms.
    Press("Job1");
    prompts.requests.clear();
    ASSERT_NO_FATAL_FAILURE(LoadFromLibrary(Path("work/net.mlb"), {"nylon", "steel"}));
    const auto refused = Prompts("Load Material Model");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].kind, pqPromptRequest::Warning);
    EXPECT_EQ(refused[0].text,
              "The material 'nylon' holds Young, Poisson of its strength model 'Elastic_1D' in the units of a "
              "kg-m-s job, which the material editor cannot convert into this job's units (mg-mm-ms). It is not "
              "loaded; give the job that material in its input file, in the job's units.");
    emit Manager().button("Ok")->released();
    XML* job1 = Document()->GetCurrentXml();
    EXPECT_EQ(job1->materialList(), QStringList{"steel"});
    const int mgMmMs[3] = {6, 3, 3};
    EXPECT_DOUBLE_EQ(WrittenValue(*job1, "steel", mgMmMs, "StrengthModel", "Young").toDouble(), 2.0e8);

    // Another kg, m, s job: its block given the nylon and saved.
    const QString block = Copied("block-impact/block_impact.xmp");
    LoadJob(block);
    prompts.requests.clear();
    ASSERT_NO_FATAL_FAILURE(LoadFromLibrary(Path("work/net.mlb"), {"nylon"}));
    EXPECT_TRUE(Prompts("Load Material Model").empty());
    emit Manager().button("Ok")->released();
    auto* dialog = qobject_cast<LathwerkBodyDialog*>(FirstBodyOf("block_impact")->getBodyDlg());
    ASSERT_NE(dialog, nullptr);
    dialog->materialBox()->setCurrentIndex(dialog->materialBox()->findText("nylon"));
    SaveJob();
    EXPECT_EQ(MaterialValue(block, "nylon", "StrengthModel", "type"), "Elastic_1D");
    EXPECT_EQ(MaterialValue(block, "nylon", "StrengthModel", "Young").toDouble(), 3.0e9);
    EXPECT_EQ(MaterialValue(block, "nylon", "StrengthModel", "Poisson").toDouble(), 0.0);
    EXPECT_EQ(MaterialValue(block, "nylon", "ReferenceDensity", "value").toDouble(),
              MaterialValue(kExamples + "/net-impact/net_impact.xmp", "nylon", "ReferenceDensity", "value").toDouble());
}

// A library written before it named the units of such values ("file
// units" alone) is refused in every job: nothing says which units they are.
TEST_F(JobMaterials, ALibraryMaterialInUnnamedFileUnitsIsRefusedEverywhere)
{
    const DeliveredDefinition definition;
    const QString file = Path("work/old.mlb");
    WriteText(file, R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel num="1">
    <Material name="nylon">
        <Density keyword="Density" value="1.14" unit="g/cm^3" M="1" L="-3" T="0" UTM="3"/>
        <Strength keyword="Elastic_1D" value="" unit=""/>
        <Parameter keyword="Young" value="3.0e9" unit="file units" M="0" L="0" T="0" UTM="0"/>
        <EOS keyword="None" value="" unit=""/>
        <Failure keyword="None" value="" unit=""/>
        <Reference keyword="Material_Reference" value="" unit="" M="" L="" T="" UTM=""/>
    </Material>
</xbel>
)");
    LoadJob(Copied("block-impact/block_impact.xmp"));
    for (const char* job : {"Job1", "block_impact"}) {
        SCOPED_TRACE(job);
        Press(job);
        ui->actionMaterial->trigger();
        prompts.requests.clear();
        ASSERT_NO_FATAL_FAILURE(LoadFromLibrary(file, {"nylon"}));
        ASSERT_EQ(Prompts("Load Material Model").size(), 1u);
        EXPECT_TRUE(Prompts("Load Material Model")[0].text.startsWith(
            "The material 'nylon' holds Young of its strength model 'Elastic_1D' in file units that name no unit "
            "system,"));
        EXPECT_FALSE(Document()->GetCurrentXml()->materialList().contains("nylon"));
        emit Manager().button("Ok")->released();
    }
}

// The fem-bar-wall example's steel holds bq1 and bq2, which the editor has
// no row for: Modify refuses it, as it does a model the editor does not
// list; Review shows them; the library keeps them (pure numbers), so that
// the steel loaded into the new job (mg, mm, ms) is written with them and
// its Young in that job's units.
TEST_F(JobMaterials, ParametersTheEditorHasNoRowForAreKeptAndRefuseModify)
{
    const DeliveredDefinition definition;
    const QString job = Copied("fem-bar-wall/fem_bar_wall.xmp");
    LoadJob(job);
    MaterialDefinition& manager = ChooseMaterial("steel");
    prompts.requests.clear();
    emit manager.button("Modify")->released();
    const auto said = Prompts("Material Definition");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].text, "The material 'steel' holds the parameter 'bq1' of its strength model 'IsoElastic', "
                            "which the material editor has no row for: Apply would drop it. Review shows it as the "
                            "job holds it; change it in the job's input file.");
    pqModifyMaterialDialog* modify = manager.modifyDialog();
    EXPECT_FALSE(modify->scrollArea()->isVisible());

    emit manager.button("Review")->released();
    ASSERT_TRUE(modify->scrollArea()->isVisible());
    for (const auto& [keyword, value, unit] : {std::tuple{"Young", 2.0e5, "MPa"}, {"bq1", 0.0, "None"},
                                               {"bq2", 0.0, "None"}}) {
        pqMaterialLineEdit* row = RowOf(modify->strengthChooser(), "IsoElastic", keyword);
        ASSERT_NE(row, nullptr) << keyword;
        EXPECT_TRUE(row->isVisible()) << keyword;
        EXPECT_EQ(row->Value().toDouble(), value) << keyword;
        EXPECT_EQ(row->Unit(), unit) << keyword;
    }
    emit modify->buttonBar()->form()->pushButton_2->pressed();

    ASSERT_NO_FATAL_FAILURE(SaveToNewLibrary({"steel"}, Path("work/wall")));
    emit manager.button("Ok")->released();
    SaveJob();
    EXPECT_EQ(Difference(kExamples + "/fem-bar-wall/fem_bar_wall.xmp", job), QString());

    Press("Job1");
    ui->actionMaterial->trigger();
    prompts.requests.clear();
    ASSERT_NO_FATAL_FAILURE(LoadFromLibrary(Path("work/wall.mlb"), {"steel"}));
    EXPECT_TRUE(Prompts("Load Material Model").empty());
    emit Manager().button("Ok")->released();
    const int mgMmMs[3] = {6, 3, 3};
    const XML& set = *Document()->GetCurrentXml();
    EXPECT_EQ(WrittenValue(set, "steel", mgMmMs, "StrengthModel", "bq1"), "0");
    EXPECT_EQ(WrittenValue(set, "steel", mgMmMs, "StrengthModel", "bq2"), "0");
    EXPECT_DOUBLE_EQ(WrittenValue(set, "steel", mgMmMs, "StrengthModel", "Young").toDouble(), 2.0e8);
}

// Review and Modify of each material of the net-impact example, in every
// order, each answered with Cancle: every time, the rows of the material
// shown are there with its values (nylon's Elastic_1D as itself, steel's
// IsoElastic with the editor's rows).
TEST_F(JobMaterials, ReviewShowsEachMaterialsRowsWhateverWasShownBefore)
{
    const DeliveredDefinition definition;
    LoadJob(Copied("net-impact/net_impact.xmp"));
    ui->actionMaterial->trigger();
    const struct
    {
        const char* material;
        const char* button;
        const char* model;
        double young;
    } shows[] = {{"nylon", "Review", "Elastic_1D", 3.0e9},
                 {"steel", "Review", "IsoElastic", 2.0e5},
                 {"steel", "Modify", "IsoElastic", 2.0e5}};
    std::vector<int> order = {0, 1, 2, 0, 2, 0, 0, 1, 1, 0};
    for (size_t i = 0; i < order.size(); ++i) {
        const auto& show = shows[order[i]];
        SCOPED_TRACE(std::to_string(i) + ": " + show.button + " " + show.material);
        MaterialDefinition& manager = ChooseMaterial(show.material);
        emit manager.button(show.button)->released();
        pqModifyMaterialDialog* modify = manager.modifyDialog();
        ASSERT_TRUE(modify->scrollArea()->isVisible());
        EXPECT_EQ(modify->strengthChooser()->Value(), show.model);
        EXPECT_TRUE(modify->strengthChooser()->isExpanded());
        for (const char* keyword : {"Young", "Poisson"}) {
            pqMaterialLineEdit* row = RowOf(modify->strengthChooser(), show.model, keyword);
            ASSERT_NE(row, nullptr) << keyword;
            EXPECT_TRUE(row->isVisible()) << keyword;
        }
        EXPECT_EQ(RowOf(modify->strengthChooser(), show.model, "Young")->Value().toDouble(), show.young);
        emit modify->buttonBar()->form()->pushButton_2->pressed();
        ASSERT_TRUE(manager.isVisible());
    }
}

namespace {
// The names of the bodies of a job file that name that material.
QStringList BodiesNaming(const QString& file, const QString& material)
{
    QStringList bodies;
    const auto root = LathwerkXmlParser::parseFile(file);
    std::function<void(const LathwerkXmlElement*)> walk = [&](const LathwerkXmlElement* e) {
        if (e->name() == "Body" && e->attribute("material") == material)
            bodies << e->attribute("name").value_or(QString());
        for (int i = 0; i < e->nestedElementCount(); ++i)
            walk(e->nestedElement(i));
    };
    if (root)
        walk(root.get());
    return bodies;
}
} // namespace

// Modify renames a material that bodies use: they follow it whether the
// manager is then left with Ok, with Cancle or closed, and the job saved
// (complete) holds the material and every such body under the new name, and
// checks and runs. two-bars: aluminium used by two blocks; fe-mp-impact:
// steel used by a cylinder, aluminium by a BlockForFEM body, which the
// workbench keeps as read.
TEST_F(JobMaterials, BodiesFollowAMaterialRenamedByModify)
{
    const DeliveredDefinition definition;
    const struct
    {
        const char* example;
        const char* material;
        QStringList bodies;
    } cases[] = {{"two-bars/two_bars.xmp", "aluminium", {"left_bar", "right_bar"}},
                 {"fe-mp-impact/fe_mp_impact.xmp", "steel", {"projectile"}},
                 {"fe-mp-impact/fe_mp_impact.xmp", "aluminium", {"plate"}}};
    for (const auto& c : cases)
        for (const char* leave : {"Ok", "Cancle", "closed"}) {
            SCOPED_TRACE(std::string(c.example) + " " + c.material + ", manager " + leave);
            window.reset();
            OpenWindow();
            const QString job = Copied(c.example);
            ASSERT_EQ(BodiesNaming(job, c.material), c.bodies);
            LoadJob(job);
            const QString model = MaterialValue(job, c.material, "StrengthModel", "type");
            MaterialDefinition& manager = ChooseMaterial(c.material);
            emit manager.button("Modify")->released();
            pqModifyMaterialDialog* modify = manager.modifyDialog();
            modify->nameRow()->setValue("W");
            prompts.requests.clear();
            emit modify->buttonBar()->form()->pushButton->pressed();
            EXPECT_TRUE(prompts.requests.empty());
            if (QString(leave) == "closed")
                manager.close();
            else
                emit manager.button(leave)->released();
            EXPECT_FALSE(manager.isVisible());
            for (LathwerkBodyDialog* body : Document()->findChildren<LathwerkBodyDialog*>())
                EXPECT_NE(body->materialBox()->currentText(), c.material);
            SaveJob();
            EXPECT_EQ(BodiesNaming(job, "W"), c.bodies);
            EXPECT_EQ(BodiesNaming(job, c.material), QStringList());
            EXPECT_EQ(MaterialValue(job, "W", "StrengthModel", "type"), model);
            EXPECT_EQ(MaterialValue(job, c.material, "StrengthModel", "type"), "absent");
            ExpectCheckedAndRun(job);
        }
}

// A name is taken without the blanks before and after it: New "steel "
// beside the job's "steel" asks as "steel" does, Modify to " steel" too, and
// a library's "steel " is loaded as "steel". Blanks inside stay, and a name
// differing only in case names another material, as it does for the solver.
TEST_F(JobMaterials, NamesAreTakenWithoutTheirOuterBlanks)
{
    const DeliveredDefinition definition;
    LoadJob(Copied("fe-mp-impact/fe_mp_impact.xmp"));
    XML* set = Document()->GetCurrentXml();
    const QString question = "The job 'fe_mp_impact' has a material 'steel' of its own already.";

    ui->actionMaterial->trigger();
    emit Manager().button("New")->released();
    pqNewMaterialDialog* d = Manager().newDialog();
    d->densityRow()->setValue("7.85");
    pqMaterialComboBox* strength = d->strengthChooser();
    strength->setCurrentMaterial(strength->getMaterialList()->getList().indexOf("IsoElastic"));
    for (const auto& [keyword, value] :
         {std::pair{"Young", "2e5"}, {"Poisson", "0.3"}, {"MaxVolFactor", "0"}, {"MinVolFactor", "0"}})
        RowOf(strength, "IsoElastic", keyword)->setValue(value);
    for (pqMaterialComboBox* c : {d->eosChooser(), d->failureChooser()})
        c->setCurrentMaterial(c->getMaterialList()->getList().indexOf("None"));
    for (const char* name : {"steel ", " steel", "\tsteel  "}) {
        SCOPED_TRACE(std::string("New '") + name + "'");
        prompts.requests.clear();
        prompts.answerButton(QMessageBox::No);
        d->nameRow()->setValue(name);
        emit d->buttonBar()->form()->pushButton->pressed();
        ASSERT_EQ(Prompts("Material Data Input").size(), 1u);
        EXPECT_EQ(Prompts("Material Data Input")[0].text, question);
        EXPECT_EQ(set->materialList(), (QStringList{"steel", "aluminium"}));
    }
    prompts.requests.clear();
    d->nameRow()->setValue(" Steel ");
    emit d->buttonBar()->form()->pushButton->pressed();
    EXPECT_TRUE(prompts.requests.empty());
    EXPECT_EQ(set->materialList(), (QStringList{"steel", "aluminium", "Steel"}));

    MaterialDefinition& manager = ChooseMaterial("aluminium");
    emit manager.button("Modify")->released();
    pqModifyMaterialDialog* modify = manager.modifyDialog();
    prompts.requests.clear();
    prompts.answerButton(QMessageBox::No);
    modify->nameRow()->setValue(" steel ");
    emit modify->buttonBar()->form()->pushButton->pressed();
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].text, question);
    emit modify->buttonBar()->form()->pushButton_2->pressed();
    EXPECT_EQ(set->materialList(), (QStringList{"steel", "aluminium", "Steel"}));

    // A library holding "steel " (a copy of the job's aluminium).
    XML mine;
    const CMaterialPtr copy = XML::detachedCopy(*set->GetMaterial("aluminium"));
    copy->Name = copy->ListName = "steel ";
    mine.addMaterial(copy);
    ASSERT_TRUE(mine.writeLibrary(Path("work/blank.mlb")));
    prompts.requests.clear();
    ASSERT_NO_FATAL_FAILURE(LoadFromLibrary(Path("work/blank.mlb"), {"steel "}, QMessageBox::No));
    ASSERT_EQ(Prompts("Load Material Model").size(), 1u);
    EXPECT_EQ(Prompts("Load Material Model")[0].text, question);
    EXPECT_EQ(set->materialList(), (QStringList{"steel", "aluminium", "Steel"}));
}

// The manager's Save to "Current library" before the library was read
// (neither Load nor Library pressed yet) writes into the library the
// manager shows: the chosen material first, the library's own after it.
TEST_F(JobMaterials, SaveToTheCurrentLibraryBeforeItWasReadWritesIntoIt)
{
    const DeliveredDefinition definition;
    const QString library = Path("work/current.mlb");
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + "/material_library.mlb", library));
    XML before;
    ASSERT_TRUE(before.readFile(library));
    LoadJob(Copied("two-bars/two_bars.xmp"));
    MaterialDefinition& manager = ChooseMaterial("aluminium");
    // The path the manager shows, as it shows the delivered library when it
    // opens: the library set has read nothing.
    manager.setLibraryPath(library);
    emit manager.button("Save")->released();
    CSaveMaterial* save = manager.saveDialog();
    save->form()->listWidget->item(0)->setSelected(true);
    save->form()->CurrentlibraryRadio->setChecked(true);
    prompts.requests.clear();
    emit save->form()->pushButtonApply->pressed();
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].title, "Message");
    EXPECT_EQ(prompts.requests[0].text, "Material Data Saved Successfully !");
    XML after;
    ASSERT_TRUE(after.readFile(library));
    EXPECT_EQ(after.materialList(), QStringList{"aluminium"} + before.materialList());
}
