// Pictures of the model library's job document: the job header form and the
// job tree.
#include "Screenshots.h"

#include "CreateNewModel.h"
#include "LathwerkDialog.h"
#include "LathwerkXmlElement.h"
#include "pqBody.h"
#include "pqBodyTreeView.h"
#include "pqCmodal.h"
#include "ui_pqNewModel.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <memory>

namespace {
// With filled false the form is drawn as the constructor leaves it; with filled true, sample
// values go in through the generated form first. The header is a local, so each call starts from a
// fresh form.
bool DrawHeader(const QString& path, bool filled)
{
    CreateNewModel header;
    if (filled) {
        Ui::pqNewModel* ui = header.form();
        ui->lineEdit->setText("/home/analyst/impact/plates");
        ui->lineEdit_2->setText("plate");
        ui->lineEdit_3->setText("A steel plate struck by two aluminium blocks.");
        ui->textEdit->setPlainText("Three blocks, 0.4 m cubes, 0.1 m particle spacing.\nEnd time 1 ms.");
        ui->comboBox_1->setCurrentIndex(2);
        ui->comboBox_2->setCurrentIndex(2);
        ui->comboBox_3->setCurrentIndex(1);
    }
    // As the dock shows it: inside the dialog's scroll area.
    header.getScrollArea()->resize(header.minimumSize() + QSize(4, 4));
    return SaveWidget(header.getScrollArea(), path);
}

// Builds a small job from nothing. Each create call is preceded by a selection in the tree, and
// the rows are then fetched by position, so the order of the calls matters.
bool DrawTree(const QString& path)
{
    auto modal = std::make_unique<pqCmodal>();
    auto tree = std::make_unique<pqBodyTreeView>();
    modal->setTreeView(tree.get());
    tree->setDataModal(modal.get());
    modal->createDefaultJob();
    // The root's first child is the default job and that job's first child is the set the
    // component goes under. The cast is needed because the root hands out plain items.
    pqBody* set = static_cast<pqBody*>(modal->GetRootItem()->child(0))->child(0);
    tree->setCurrentJobIndex(set);
    modal->createComponent();
    pqBody* component = set->child(0);
    tree->setCurrentJobIndex(component);
    modal->createBody("Block");
    // Select the component again before the second body, so that both bodies become its children
    // and child(1) below is the cylinder.
    tree->setCurrentJobIndex(component);
    modal->createBody("Cylinder");
    tree->setCurrentJobIndex(component->child(1));
    tree->setHeaderHidden(true);
    tree->expandAll();
    tree->resize(260, 180);
    const bool ok = SaveWidget(tree.get(), path);
    // Locals are destroyed in reverse order, which would take the tree first while the modal still
    // has its pointer. Resetting here makes the modal go first.
    modal.reset();
    return ok;
}
// The penetration example loaded: its plate of hexahedra is a kept body; the
// tree with the plate selected beside the plate's dialog.
bool DrawTreeWithKeptBody(const QString& path)
{
    auto modal = std::make_unique<pqCmodal>();
    auto tree = std::make_unique<pqBodyTreeView>();
    modal->setTreeView(tree.get());
    tree->setDataModal(modal.get());
    const QString file = ORVANTIDE_SOURCE_DIR "/examples/fe-mp-impact/fe_mp_impact.xmp";
    const auto root = LathwerkXmlParser::parseFile(file);
    if (!root)
        return false;
    modal->LoadModelFile(root.get(), file);
    pqBody* set = static_cast<pqBody*>(modal->GetRootItem()->child(0))->child(0);
    // The plate is found by position: first body of the set's second component. Reordering the
    // example file would select another body.
    pqBody* plate = set->child(1)->child(0);
    tree->setCurrentJobIndex(plate);
    modal->setCurrentSelectBody(plate);
    tree->setHeaderHidden(true);
    tree->expandAll();

    QWidget both;
    auto* layout = new QHBoxLayout(&both);
    tree->setParent(&both);
    tree->setFixedWidth(220);
    layout->addWidget(tree.get());
    QScrollArea* area = plate->getBodyDlg()->getScrollArea();
    area->setParent(&both);
    layout->addWidget(area, 1);
    both.resize(560, 300);
    const bool ok = SaveWidget(&both, path);
    // A QWidget deletes its children, and both goes out of scope before the tree's unique_ptr.
    // Detaching the two keeps the tree from being deleted twice and leaves the dialog's area to
    // its own owner.
    area->setParent(nullptr);
    tree->setParent(nullptr);
    modal.reset();
    return ok;
}
} // namespace

void AddModelDocumentPictures(PictureList& pictures)
{
    pictures.push_back({"header-default", [](const QString& p) { return DrawHeader(p, false); }});
    pictures.push_back({"header-filled", [](const QString& p) { return DrawHeader(p, true); }});
    pictures.push_back({"tree", &DrawTree});
    pictures.push_back({"tree-kept-body", &DrawTreeWithKeptBody});
}
