#pragma once
// Shared fixtures of the document tests: a temporary installation root with
// the material definition file, stand-in block and component dialogs, and
// helpers that build a job in code.
#include "CreateNewModel.h"
#include "LathwerkDialog.h"
#include "LathwerkXmlElement.h"
#include "XML.h"
#include "pqBody.h"
#include "pqBodyTreeView.h"
#include "pqCmodal.h"
#include "pqUserPrompt.h"
#include "vtkModelControll.h"

#include "ui_pqNewModel.h"

#include <QComboBox>
#include <QScrollArea>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#define MODEL_DATA ORVANTIDE_SOURCE_DIR "/tests/Model/data"

// A block dialog as far as the writer and loader need it: the material choice
// and the geometry texts, with a new dialog's defaults.
class StandInBlockDialog : public LathwerkDialog
{
public:
    QStringList materials;
    int selected = -1;
    QString dp = "1.0", x0 = "0", y0 = "0", z0 = "0", lx = "1", ly = "1", lz = "1";

    int GetMaterialIndex() override { return selected; }
    QString material() const { return selected >= 0 && selected < materials.size() ? materials[selected] : QString(); }
    void setMaterialList() override
    {
        const QString current = material();
        materials = m_modal ? m_modal->getController()->materialList() : QStringList();
        selected = materials.isEmpty() ? -1 : qMax(0, materials.indexOf(current));
        for (int i = 0; i < materials.size(); ++i)
            if (!m_materialColors.contains(materials[i]))
                m_materialColors[materials[i]] = paletteColor(i);
    }
    void OutPutBody(LathwerkXmlElement* body) override
    {
        body->setAttribute("material", material());
        body->setAttribute("type", "Block");
        LathwerkXmlElement* g = body->addNestedElement("Geometry");
        const QString* values[] = {&dp, &x0, &y0, &z0, &lx, &ly, &lz};
        const char* names[] = {"dp", "x0", "y0", "z0", "lx", "ly", "lz"};
        for (int i = 0; i < 7; ++i)
            g->setAttribute(names[i], *values[i]);
    }
    void OutPutMaterial(LathwerkXmlElement* root, bool) override
    {
        if (selected < 0) {
            pqUserPrompt::errorMessage(nullptr, "Error !", "Block has not been assigned a material !");
            return;
        }
        if (!m_firstUse)
            return;
        LathwerkXmlElement* m = root->addNestedElement("Material");
        m->setAttribute("name", material());
        int codes[3] = {6, 3, 3};
        if (m_modal->getCurrentHeader())
            m_modal->getCurrentHeader()->GetTransParamete(codes);
        m_modal->GetCurrentXml()->writeTolvaMaterial(m, codes, material());
    }
    void UnSerialModelState(LathwerkXmlElement* body) override
    {
        SetItemName(body->attribute("name").value_or(QString()));
        selected = materials.indexOf(body->attribute("material").value_or(QString()));
        if (const LathwerkXmlElement* g = body->findNestedElementByName("Geometry")) {
            QString* values[] = {&dp, &x0, &y0, &z0, &lx, &ly, &lz};
            const char* names[] = {"dp", "x0", "y0", "z0", "lx", "ly", "lz"};
            for (int i = 0; i < 7; ++i)
                *values[i] = g->attribute(names[i]).value_or(QString());
        }
    }
};

class StandInComponentDialog : public LathwerkDialog
{
public:
    void Render(vtkRenderer*) override {}
    void UnSerialModelState(LathwerkXmlElement* e) override
    {
        SetItemName(e->attribute("name").value_or(QString()));
    }
};

// The installation root of the tests (ORVANTIDE_ROOT), made once.
inline const QString& TestRoot()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        QDir().mkpath(dir.path() + "/bin");
        QDir().mkpath(dir.path() + "/data");
        QFile::copy(MODEL_DATA "/root/bin/material_definition.def",
                    dir.path() + "/bin/material_definition.def");
        qputenv("ORVANTIDE_ROOT", dir.path().toUtf8());
        return true;
    }();
    (void)made;
    static const QString path = dir.path();
    return path;
}

// The factory holds the real body and component dialogs; the stand-ins
// above serve tests of the dialog base alone.
inline void RegisterStandIns() { TestRoot(); }

// A material record in SI rows (UTM 0): density and an elastic strength model.
inline CMaterialPtr ElasticMaterial(const QString& name, const QString& density, const QString& young,
                                  const QString& poisson)
{
    auto m = CMaterialPtr::create();
    m->Name = m->ListName = name;
    m->DensityKeyword = "Density";
    m->DensityValue = density;
    m->DensityM = "1";
    m->DensityL = "-3";
    m->DensityT = "0";
    m->DensityUTM = "0";
    m->StrengthKeyword = "IsoElastic";
    const auto row = [](const QString& k, const QString& v, const char* M, const char* L, const char* T) {
        auto r = tagSTRUCTPtr::create();
        r->keyword = k;
        r->value = v;
        r->M = M;
        r->L = L;
        r->T = T;
        r->UTM = "0";
        return r;
    };
    m->StrengthTerms << row("IsoElastic", "", "0", "0", "0") << row("Young", young, "1", "-1", "-2")
                    << row("Poisson", poisson, "0", "0", "0");
    m->EOSTerms << row("", "", "0", "0", "0");
    m->FailureTerms << row("", "", "0", "0", "0");
    return m;
}

// A document with a tree view (no 3-D view), as the facade wires it.
struct Document
{
    std::unique_ptr<pqCmodal> modal = std::make_unique<pqCmodal>();
    std::unique_ptr<pqBodyTreeView> tree = std::make_unique<pqBodyTreeView>();
    Document()
    {
        RegisterStandIns();
        modal->setTreeView(tree.get());
        tree->setDataModal(modal.get());
    }
    ~Document()
    {
        modal.reset();
        tree.reset();
    }
    void select(QStandardItem* item) { tree->setCurrentJobIndex(item); }
    pqBody* job(int i) const { return static_cast<pqBody*>(modal->GetRootItem()->child(i)); }
};
