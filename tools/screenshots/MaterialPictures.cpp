// Pictures of the material library and editor: the manager with two
// materials, the input dialog with the Johnson-Cook model unfolded, the
// review of a record, "Load Material Model" and "Save Materials".
#include "Screenshots.h"

#include "CMylistMaterial.h"
#include "CSaveMaterial.h"
#include "MaterialDefinition.h"
#include "NewBuildXML.h"
#include "XML.h"
#include "pqMaterialComboBox.h"
#include "pqMaterialLineEdit.h"
#include "pqMaterialList.h"
#include "pqMaterialReference.h"
#include "pqModifyMaterialDialog.h"
#include "pqNewBuildApplay.h"
#include "pqNewMaterialDialog.h"
#include "pqUserPrompt.h"
#include "ui_pqMaterialReference.h"
#include "ui_pqNewBuildApplay.h"
#include "ui_pqSaveMaterial.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>

#include <map>

#define MATERIAL_DEFINITION ORVANTIDE_SOURCE_DIR "/Qt/Model/Resources/material_definition.def"

// A question or message the window asked, drawn in the box the user sees.
bool SaveAsked(const pqPromptRequest& r, const QString& path);

namespace {
// The editor's way of filling one model's rows from a table of values.
void Fill(pqMaterialComboBox* c, const QString& model, const std::map<QString, QString>& values)
{
    c->setCurrentMaterial(c->getMaterialList()->getList().indexOf(model));
    for (int i = 0; i < c->GetCurrentNum(); ++i) {
        pqMaterialLineEdit* row = c->GetCurrentMaterialLineEdit()[i];
        const auto v = values.find(row->Name());
        if (v != values.end())
            row->setValue(v->second);
        else if (!row->Value().isEmpty())
            row->setValue(row->Value());
    }
}

// A dialog filled with the steel of the steel-impact example.
void FillSteel(pqNewMaterialDialog& d)
{
    d.nameRow()->setValue("steel 4340");
    d.densityRow()->setValue("7.85");
    Fill(d.strengthChooser(), "JohnsonCook",
         {{"Young", "2.0e5"}, {"Poisson", "0.29"}, {"Yield0", "792"}, {"B", "510"}, {"n", "0.26"}, {"C", "0.014"},
          {"m", "1.03"}, {"roomt", "293"}, {"melt", "1793"}, {"SpecHeat", "477"}, {"D1", "0"}, {"D2", "0"},
          {"D3", "0"}, {"D4", "0"}, {"D5", "0"}, {"MaxVolFactor", "10"}, {"MinVolFactor", "0.1"}});
    Fill(d.eosChooser(), "Gruneisen", {{"C0", "4.569"}, {"S1", "1.49"}, {"gamma0", "2.17"}});
    Fill(d.failureChooser(), "None", {});
    d.reference()->form()->textBrowser->setText("Johnson and Cook (1985)");
}

struct Materials
{
    NewBuildXML def;
    XML library, current;
    Materials()
    {
        def.readFile(MATERIAL_DEFINITION);
        pqNewMaterialDialog d;
        d.SetXML(&current, nullptr);
        d.setInputData(&def);
        FillSteel(d);
        d.Applay();
        d.nameRow()->setValue("aluminium 6061");
        d.densityRow()->setValue("2.70");
        Fill(d.strengthChooser(), "IsoHarden",
             {{"Young", "6.9e4"}, {"Poisson", "0.33"}, {"Yield0", "276"}, {"TangMod", "500"},
              {"MaxVolFactor", "10"}, {"MinVolFactor", "0.1"}});
        Fill(d.eosChooser(), "None", {});
        Fill(d.failureChooser(), "PlaStrain", {{"epmax", "0.8"}});
        d.Applay();
    }
};

bool DrawManager(const QString& path)
{
    Materials m;
    MaterialDefinition manager;
    manager.setXml(&m.library, &m.current);
    manager.updateData();
    manager.listWidget()->setCurrentRow(0);
    manager.resize(420, 360);
    return SaveWidget(&manager, path);
}

bool DrawInput(const QString& path)
{
    NewBuildXML def;
    def.readFile(MATERIAL_DEFINITION);
    pqNewMaterialDialog d;
    XML set;
    d.SetXML(&set, nullptr);
    d.setInputData(&def);
    FillSteel(d);
    return SaveWidget(d.scrollArea(), path);
}

bool DrawReview(const QString& path)
{
    Materials m;
    pqModifyMaterialDialog d;
    d.setModifyData(m.current.GetMaterial("aluminium 6061"), &m.def);
    d.setViewOnly(true);
    return SaveWidget(d.scrollArea(), path);
}

bool DrawLoad(const QString& path)
{
    Materials m;
    QTemporaryDir dir;
    const QString library = dir.path() + "/material_library.mlb";
    m.current.writeLibrary(library);
    m.library.readFile(library);
    CMylistMaterial load;
    load.setXml(&m.library, &m.current);
    load.setList();
    load.setLoadEnabled(true);
    load.tree()->selectionModel()->select(load.model()->index(0, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return SaveWidget(&load, path);
}

// The manager after Load from the delivered library, and the Load dialog on
// that library with steel picked (one picture of both, side by side).
bool DrawDeliveredLibrary(const QString& path)
{
    XML library, current;
    const QString delivered = QCoreApplication::applicationDirPath() + "/material_library.mlb";
    library.readFile(delivered);
    for (const QString& name : library.materialList())
        current.addMaterial(library.GetMaterial(name));
    QWidget both;
    auto* layout = new QHBoxLayout(&both);
    auto* manager = new MaterialDefinition(&both);
    manager->setWindowFlags(Qt::Widget);
    manager->setXml(&library, &current);
    manager->setLibraryPath(delivered);
    manager->updateData();
    manager->listWidget()->setCurrentRow(0);
    auto* load = new CMylistMaterial(&both);
    load->setWindowFlags(Qt::Widget);
    load->setXml(&library, &current);
    load->setList();
    load->setLoadEnabled(true);
    load->tree()->selectionModel()->select(load->model()->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    layout->addWidget(manager);
    layout->addWidget(load, 1);
    both.resize(1100, 380);
    return SaveWidget(&both, path);
}

// A record of a model the editor does not list: the net-impact example's
// nylon cords (Elastic_1D), added to the two materials.
CMaterialPtr AddNylon(XML& set)
{
    auto nylon = XML::detachedCopy(*set.GetMaterial("aluminium 6061"));
    nylon->Name = nylon->ListName = "nylon";
    nylon->DensityValue = "1.14";
    nylon->Reference.clear(); // the example gives none
    const auto row = [](const QString& keyword, const QString& value) {
        auto r = tagSTRUCTPtr::create();
        r->keyword = keyword;
        r->value = value;
        const int si[3] = {0, 0, 0};
        r->unit = XML::fileUnits(si); // as a kg, m, s job's file gives them
        r->M = r->L = r->T = r->UTM = "0";
        return r;
    };
    nylon->StrengthKeyword = "Elastic_1D";
    nylon->StrengthTerms = {row("Elastic_1D", ""), row("Young", "3.0e9"), row("Poisson", "0")};
    nylon->FailureKeyword = "None";
    nylon->FailureTerms = {row("None", "")};
    set.addMaterial(nylon);
    return nylon;
}

// Review of the nylon: its own model and parameters, read-only.
bool DrawReviewUnlisted(const QString& path)
{
    Materials m;
    pqModifyMaterialDialog d;
    d.setModifyData(AddNylon(m.current), &m.def);
    d.setViewOnly(true);
    return SaveWidget(d.scrollArea(), path);
}

// Modify of the nylon: the message saying why the editor does not edit it.
bool DrawModifyRefused(const QString& path)
{
    Materials m;
    AddNylon(m.current);
    pqUserPromptRecorder prompts;
    MaterialDefinition manager;
    manager.setXml(&m.library, &m.current);
    manager.updateData();
    manager.listWidget()->setCurrentRow(2);
    emit manager.button("Modify")->released();
    return prompts.requests.size() == 1 && SaveAsked(prompts.requests[0], path);
}

// Load of a library's nylon into a job of other units: the refusal.
bool DrawLoadRefused(const QString& path)
{
    Materials m;
    m.library.addMaterial(AddNylon(m.current));
    m.current.deleteMaterial("nylon");
    pqUserPromptRecorder prompts;
    CMylistMaterial load;
    load.setXml(&m.library, &m.current);
    load.setList();
    const QList<QStandardItem*> nylon = load.model()->findItems("nylon");
    if (nylon.size() != 1)
        return false;
    load.tree()->selectionModel()->select(nylon[0]->index(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    emit load.loadButton()->pressed();
    return prompts.requests.size() == 1 && SaveAsked(prompts.requests[0], path);
}

// Modify renaming the aluminium onto the steel's name: the question.
bool DrawRenameQuestion(const QString& path)
{
    Materials m;
    pqUserPromptRecorder prompts;
    prompts.answerButton(QMessageBox::No);
    MaterialDefinition manager;
    manager.setXml(&m.library, &m.current);
    manager.updateData();
    manager.listWidget()->setCurrentRow(1);
    emit manager.button("Modify")->released();
    manager.modifyDialog()->nameRow()->setValue("steel 4340");
    emit manager.modifyDialog()->buttonBar()->form()->pushButton->pressed();
    manager.modifyDialog()->scrollArea()->hide();
    return prompts.requests.size() == 1 && SaveAsked(prompts.requests[0], path);
}

bool DrawSave(const QString& path)
{
    Materials m;
    CSaveMaterial save;
    save.setXml(&m.library, &m.current);
    save.updateData();
    save.form()->listWidget->item(0)->setSelected(true);
    return SaveWidget(&save, path);
}
} // namespace

void AddMaterialPictures(PictureList& pictures)
{
    pictures.push_back({"material-manager", &DrawManager});
    pictures.push_back({"material-input", &DrawInput});
    pictures.push_back({"material-review", &DrawReview});
    pictures.push_back({"material-load", &DrawLoad});
    pictures.push_back({"material-save", &DrawSave});
    pictures.push_back({"material-library-delivered", &DrawDeliveredLibrary});
    pictures.push_back({"material-review-unlisted", &DrawReviewUnlisted});
    pictures.push_back({"material-modify-refused", &DrawModifyRefused});
    pictures.push_back({"material-load-refused", &DrawLoadRefused});
    pictures.push_back({"material-rename-question", &DrawRenameQuestion});
}
