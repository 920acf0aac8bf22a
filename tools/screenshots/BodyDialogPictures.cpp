// Pictures of the body and component dialogs, every tab default and filled
// in, and a block previewed in a work plane.
#include "Screenshots.h"

#include "CreateNewModel.h"
#include "LathwerkBodyDialog.h"
#include "LathwerkPreDataSetDialog.h"
#include "XML.h"
#include "pqBody.h"
#include "pqBodyTreeView.h"
#include "pqCmodal.h"
#include "pqUserDefinedSourceDialog.h"
#include "pqUserPrompt.h"
#include "ui_pqNewModel.h"
#include "vtkCactorView.h"
#include "vtkModelControll.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

namespace {
CMaterialPtr Material(const QString& name, const QString& density)
{
    auto m = CMaterialPtr::create();
    m->Name = m->ListName = name;
    m->DensityKeyword = "Density";
    m->DensityValue = density;
    m->StrengthKeyword = "IsoElastic";
    return m;
}

// A job with two materials and one component, as the tree builds it.
struct Job
{
    std::unique_ptr<pqCmodal> modal = std::make_unique<pqCmodal>();
    std::unique_ptr<pqBodyTreeView> tree = std::make_unique<pqBodyTreeView>();
    pqBody* component = nullptr;
    QTemporaryDir work;

    Job()
    {
        modal->setTreeView(tree.get());
        tree->setDataModal(modal.get());
        modal->GetCurrentXml()->addMaterial(Material("aluminium", "2700"));
        modal->GetCurrentXml()->addMaterial(Material("steel", "7850"));
        modal->createDefaultJob();
        modal->getCurrentHeader()->form()->lineEdit->setText(work.path());
        pqBody* set = static_cast<pqBody*>(modal->GetRootItem()->child(0))->child(0);
        tree->setCurrentJobIndex(set);
        modal->createComponent();
        component = set->child(0);
    }
    ~Job()
    {
        modal.reset();
        tree.reset();
    }
    LathwerkDialog* add(const QString& type)
    {
        tree->setCurrentJobIndex(component);
        modal->createBody(type);
        pqBody* body = component->child(component->rowCount() - 1);
        tree->setCurrentJobIndex(body);
        return body->getBodyDlg();
    }
    void workPlane(const QList<double>& row)
    {
        LathwerkPreDataSetDialog* settings = modal->getPreDataSet();
        auto* table = settings->findChild<QTableWidget*>("parameterTable");
        table->setRowCount(1);
        table->setItem(0, 0, new QTableWidgetItem("plane1"));
        for (int c = 0; c < 9; ++c)
            table->setItem(0, c + 1, new QTableWidgetItem(QString::number(row[c])));
        settings->findChild<QGroupBox*>("groupBox_10")->setChecked(true);
    }
};

template <class T = QLineEdit> T* W(QWidget* d, const char* name) { return d->findChild<T*>(QLatin1String(name)); }

void SetIf(QWidget* d, const char* name, const QString& text)
{
    if (QLineEdit* e = W(d, name))
        e->setText(text);
}

// What a user fills in: geometry, density, velocity, loads and spacings.
void Fill(Job& job, LathwerkDialog* d, const QString& type)
{
    if (auto* m = W<QComboBox>(d, "comboBox"))
        m->setCurrentIndex(m->count() > 1 ? 1 : 0);
    if (auto* b = W<QCheckBox>(d, "checkBox"))
        b->setChecked(true);
    SetIf(d, "densityEdit", "7.85");
    const QString velocity = type == "Block" ? "groupBox_10" : "groupBox_2";
    if (auto* g = W<QGroupBox>(d, qPrintable(velocity))) {
        g->setChecked(true);
        if (auto* r = W<QRadioButton>(d, "radioButton"))
            r->setChecked(true);
    }
    for (const char* f : {"VelZ", "lineEdit_18"})
        SetIf(d, f, "-1500");
    for (const char* f : {"DivX", "dpEdit", "dpBottomEdit", "dpTopEdit"})
        SetIf(d, f, "0.5");
    SetIf(d, "XLength", "10");
    SetIf(d, "YLength", "10");
    SetIf(d, "ZLength", "2");
    SetIf(d, "lineEdit_6", "5");   // sphere outer radius
    SetIf(d, "lineEdit_21", type == "Cylinder" ? "4" : type == "Ogive" ? "7.5" : "1.0");
    SetIf(d, "lineEdit_23", "4");  // cylinder top outer radius
    SetIf(d, "lineEdit_20", type == "Ogive" ? "2.5" : "1");
    SetIf(d, "lineEdit_7", type == "Cylinder" ? "12" : "2");
    if (auto* a = W<QGroupBox>(d, "prescribedAccelerationBox")) {
        a->setChecked(true);
        SetIf(d, "azEdit", "-9.81");
        for (int i = 0; i < 3; ++i)
            W<QPushButton>(d, "addButton")->click();
        W<QTableWidget>(d, "parameterTable")->item(1, 0)->setText("2");
        W<QTableWidget>(d, "parameterTable")->item(2, 0)->setText("3");
    }
    for (const char* h : {"groupBox_9", "groupBox_11"})
        if (auto* g = W<QGroupBox>(d, h); g && g->isCheckable() && g->title() == "HarmExcit")
            g->setChecked(true);
    SetIf(d, "xEdit", "6.28");
    if (auto* s = W<QCheckBox>(d, "checkBox_3"))
        s->setChecked(true);
    if (auto* c = W<QCheckBox>(d, "ConstrainRigidPositionBox"))
        c->setChecked(true);
    if (auto* p = qobject_cast<pqUserDefinedSourceDialog*>(d)) {
        const QString path = job.work.path() + "/fragments.txt";
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write("0.001 0 0 0\n0.001 1 0 0\n0.001 0 1 0\n0.001 1 1 0\n");
        f.close();
        W(d, "nlistFileLineEdit")->setText(path);
        p->readInParticles(path);
    }
    // The display tab: edges drawn over the surface, thicker lines, smaller points.
    if (auto* tabs = d->findChild<QTabWidget*>())
        for (int t = 0; t < tabs->count(); ++t) {
            if (tabs->tabText(t) != "Display")
                continue;
            QWidget* page = tabs->widget(t);
            if (auto* r = W<QComboBox>(page, "comboBox_2"))
                r->setCurrentIndex(std::min(2, r->count() - 1));
            if (auto* w = W<QSpinBox>(page, "spinBox"))
                w->setValue(2);
            if (auto* w = W<QSpinBox>(page, "spinBox_2"))
                w->setValue(3);
        }
    if (type == "Component") {
        W<QCheckBox>(d, "checkBox")->setChecked(true);
        SetIf(d, "lineEdit_21", "2.0");
        W<QGroupBox>(d, "groupBox_2")->setChecked(true);
        SetIf(d, "lineEdit_32", "-1500");
        W<QCheckBox>(d, "checkBox_3")->setChecked(true);
    }
}

bool DrawTab(const QString& type, int tab, bool filled, const QString& path)
{
    pqUserPromptRecorder prompts; // no box waits for an answer
    Job job;
    job.add("Block");
    job.add("Cylinder");
    LathwerkDialog* d = type == "Component" ? job.component->getBodyDlg() : job.add(type);
    // The names a new job would give (the body counter runs on over the pictures).
    const QStringList names = {"Block1", "Cylinder2", "Body3"};
    for (int i = 0; i < job.component->rowCount(); ++i)
        job.component->child(i)->setText(names.value(i));
    if (type == "Component")
        d->updateData();
    if (filled)
        Fill(job, d, type);
    QTabWidget* tabs = d->findChild<QTabWidget*>();
    tabs->setCurrentIndex(tab);
    QScrollArea* area = d->getScrollArea();
    area->resize(d->size() + QSize(4, 4));
    const bool ok = SaveWidget(area, path);
    area->hide();
    return ok;
}

bool DrawBlockInWorkPlane(const QString& path)
{
    pqUserPromptRecorder prompts;
    Job job;
    vtkCactorView view;
    job.modal->setActor(&view);
    view.resize(800, 600);
    job.workPlane({1, 2, 3, 0, 0, 1, 1, 0, 0});
    LathwerkDialog* d = job.add("Block");
    d->setWorkPlaneList();
    W<QComboBox>(d, "workPlaneBox_2")->setCurrentIndex(1);
    SetIf(d, "XLength", "2");
    view.show();
    QApplication::processEvents();
    // The block's props first, then the camera frames them.
    job.modal->updataView();
    view.resetViewDirectionPosY();
    const bool ok = SaveRenderWindow(view.getRenwin(), path);
    job.modal->setActor(nullptr);
    return ok;
}

struct Form
{
    const char* type;
    const char* prefix;
    QStringList tabs;
};
} // namespace

void AddBodyDialogPictures(PictureList& pictures)
{
    const Form forms[] = {
        {"Block", "block", {"properties", "load-setting", "display", "discretization"}},
        {"Cylinder", "cylinder", {"properties", "load-setting", "display", "discretization"}},
        {"Sphere", "sphere", {"properties", "load-setting", "display", "discretization"}},
        {"Ogive", "ogive", {"properties", "load-setting", "display", "discretization"}},
        {"Point", "userdefined", {"properties", "load-setting", "display"}},
        {"Component", "component", {"properties", "display", "fill"}},
    };
    for (const Form& f : forms)
        for (int t = 0; t < f.tabs.size(); ++t)
            for (bool filled : {false, true}) {
                const QString type = f.type;
                const QString name = QString("%1-%2-%3").arg(f.prefix, f.tabs[t], filled ? "filled" : "default");
                pictures.push_back({name, [type, t, filled](const QString& p) { return DrawTab(type, t, filled, p); }});
            }
    pictures.push_back({"view-block-workplane", &DrawBlockInWorkPlane});
}
