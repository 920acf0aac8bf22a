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
#include "pqModifyMaterialDialog.h"
#include "pqNewBuildApplay.h"
#include "ui_pqNewBuildApplay.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>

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
    pqBody* JobNamed(const QString& name) const
    {
        QStandardItem* root = Document()->GetRootItem();
        for (int i = 0; i < root->rowCount(); ++i)
            if (root->child(i)->text() == name)
                return static_cast<pqBody*>(root->child(i));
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
    // The editor asks for every parameter of the model: the volume factors
    // the file leaves out get 1.
    for (const char* factor : {"MaxVolFactor", "MinVolFactor"}) {
        pqMaterialLineEdit* row = RowOf(modify->strengthChooser(), "IsoElastic", factor);
        ASSERT_NE(row, nullptr) << factor;
        if (row->Value().isEmpty())
            row->setValue("1");
    }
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
        const auto asked = Prompts("Load Material Model");
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].kind, pqPromptRequest::Question);
        EXPECT_EQ(asked[0].text, "The job 'block_impact' has a material 'steel' of its own already.");
        EXPECT_EQ(asked[0].informative, "Replace it with the library's 'steel' ? No keeps the job's material as it is.");
        EXPECT_EQ(asked[0].defaultButton, QMessageBox::No);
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
