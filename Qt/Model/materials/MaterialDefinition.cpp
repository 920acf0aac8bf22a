/*
 * Manages the materials of the current job and connects the dialogs that load, save, create and
 * edit them. Each action asks currentSet() for the set to work on, changes or passes on that set,
 * and where the names change refills the list with updateData(). The New, Modify and Review
 * dialogs take the manager's place on screen and bring it back when they finish. Ok passes the
 * resulting names on to the model document, its bodies and its settings dialog.
 */
#include "MaterialDefinition.h"

#include "CMylistMaterial.h"
#include "CSaveMaterial.h"
#include "CreateNewModel.h"
#include "LathwerkPreDataSetDialog.h"
#include "XML.h"
#include "pqBody.h"
#include "pqCmodal.h"
#include "pqModifyMaterialDialog.h"
#include "pqNewMaterialDialog.h"
#include "pqNewMaterialModifyDialog.h"
#include "pqUserPrompt.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// Callers use the result to stop before reading; the message shows the absolute folder, so a
// relative path is still understandable to the user.
bool MaterialFileExists(const QString& path, const QString& title)
{
    const QFileInfo info(path);
    if (info.exists())
        return true;
    pqUserPrompt::errorMessage(nullptr, "Error !",
                               title + " <b>'" + info.fileName() + "'</b> does not exist in directory '" +
                                   info.absolutePath() + "' !");
    return false;
}

QString MaterialDefinition::definitionPath()
{
    return QCoreApplication::applicationDirPath() + "/material_definition.def";
}

MaterialDefinition::MaterialDefinition(QWidget* parent)
    : QDialog(parent), m_list(new QListWidget(this)),
      m_libraryPath(QCoreApplication::applicationDirPath() + "/material_library.mlb")
{
    setWindowTitle("Material Definition");
    // The helper dialogs are created without a parent, so Qt does not delete them with the
    // manager; the destructor has to.
    m_modifyDialog = new pqModifyMaterialDialog;
    m_modifyDialog->SetMaterialDefinition(this);
    m_newDialog = new pqNewMaterialDialog;
    m_unused = new pqNewMaterialModifyDialog;
    m_loadDialog = new CMylistMaterial;
    m_loadDialog->setManager(this);
    m_saveDialog = new CSaveMaterial;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Material List", this));
    layout->addWidget(m_list);
    auto* grid = new QGridLayout;
    const struct
    {
        const char* text;
        void (MaterialDefinition::*slot)();
    } buttons[8] = {{"New", &MaterialDefinition::newBuild},       {"Load", &MaterialDefinition::load},
                    {"Copy", &MaterialDefinition::newcopy},       {"Save", &MaterialDefinition::save},
                    {"Modify", &MaterialDefinition::newmodify},   {"Delete", &MaterialDefinition::deleteMaterial},
                    {"Review", &MaterialDefinition::view},        {"Library", &MaterialDefinition::readPath}};
    for (int i = 0; i < 8; ++i) {
        auto* b = new QPushButton(buttons[i].text, this);
        b->setAutoDefault(false);
        connect(b, &QPushButton::released, this, buttons[i].slot);
        // Four buttons go in a row: "Delete" has index 5 and lands in row 1, column 1.
        grid->addWidget(b, i / 4, i % 4);
    }
    layout->addLayout(grid);
    layout->addWidget(new QLabel("Current Material Library Path", this));
    m_pathField = new QLineEdit(m_libraryPath, this);
    layout->addWidget(m_pathField);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    m_ok = new QPushButton("Ok", this);
    m_cancel = new QPushButton("Cancle", this);
    for (QPushButton* b : {m_ok, m_cancel}) {
        b->setFixedWidth(70);
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    connect(m_ok, &QPushButton::released, this, &MaterialDefinition::ok);
    connect(m_cancel, &QPushButton::released, this, &MaterialDefinition::output);
    layout->addLayout(bar);
    // The filter goes in last because eventFilter uses the list and the load dialog, which must
    // both exist by then.
    m_list->installEventFilter(this);
}

MaterialDefinition::~MaterialDefinition()
{
    // The filter comes off before the load dialog is deleted: the list is a child widget that
    // lives on until the base destructor, and its events would otherwise reach a deleted dialog.
    m_list->removeEventFilter(this);
    delete m_loadDialog;
    delete m_saveDialog;
    delete m_newDialog;
    delete m_modifyDialog;
    delete m_unused;
}

// The match is on the exact label, so changing a button's text also changes what callers must ask
// for; an unknown label gives null.
QPushButton* MaterialDefinition::button(const QString& text) const
{
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

void MaterialDefinition::setXml(XML* library, XML* current)
{
    m_library = library;
    m_current = current;
}

// A document takes precedence over the set from setXml, even when it is the one to return null.
// The result can change with the current job, so it is asked for again on each use and not stored.
XML* MaterialDefinition::currentSet() const { return m_modal ? m_modal->GetCurrentXml() : m_current; }

pqJob* MaterialDefinition::jobOf(const XML* set) const
{
    QStandardItem* root = m_modal ? m_modal->GetRootItem() : nullptr;
    for (int i = 0; root && i < root->rowCount(); ++i) {
        // The cast is unchecked: each top-level row of the document's tree must be a pqJob. Jobs
        // are matched by the address of their set, not by its content.
        auto* job = static_cast<pqJob*>(root->child(i));
        if (job->materials() == set)
            return job;
    }
    return nullptr;
}

QString MaterialDefinition::jobNameOf(const XML* set) const
{
    const pqJob* job = jobOf(set);
    return job ? job->text() : QString();
}

bool MaterialDefinition::unitCodesOf(const XML* set, int* codes) const
{
    const pqJob* job = jobOf(set);
    const auto* header = job ? qobject_cast<CreateNewModel*>(job->getBodyDlg()) : nullptr;
    // The codes are written only when the job's dialog is a CreateNewModel; otherwise the array
    // keeps what the caller put in it, so callers should preset it, as CMylistMaterial::load does
    // with -1.
    if (header)
        header->GetTransParamete(codes);
    return header != nullptr;
}

void MaterialDefinition::materialRenamed(const XML* set, const QString& from, const QString& to)
{
    if (pqJob* job = jobOf(set))
        job->renameMaterial(from, to);
}

bool MaterialDefinition::replacesJobsMaterial(const QString& title, const QString& job, const QString& name,
                                              const QString& source)
{
    const QString owner = job.isEmpty() ? QStringLiteral("The job") : "The job '" + job + "'";
    // No is also the default button, so pressing Enter does not replace a material.
    return pqUserPrompt::question(nullptr, title, owner + " has a material '" + name + "' of its own already.",
                                  "Replace it with " + source + " '" + name +
                                      "' ? No keeps the job's material as it is.",
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

// load(), save() and readPath() work from the member, so the member and the field are set
// together.
void MaterialDefinition::setLibraryPath(const QString& path)
{
    m_libraryPath = path;
    m_pathField->setText(path);
}

void MaterialDefinition::updateData()
{
    m_list->clear();
    if (!currentSet())
        return;
    // Row i must stay the set's record i, because eventFilter pairs them by index. The refill
    // drops the current item, so the user has to choose again before Copy, Modify or Delete acts.
    for (const QString& name : currentSet()->materialList()) {
        auto* item = new QListWidgetItem(name, m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
}

void MaterialDefinition::newBuild()
{
    m_definition.readFile(definitionPath());
    m_newDialog->SetXML(currentSet(), this);
    // The return value of setInputData decides whether the dialog restores its values or stores
    // them.
    if (m_newDialog->setInputData(&m_definition))
        m_newDialog->ReStoreValue();
    else
        m_newDialog->StoreValue();
    m_newDialog->SetImageFalse();
    m_newDialog->ScrollAreaShow();
    // The dialog is reused, so without UniqueConnection each opening would add another connection
    // to show().
    connect(m_newDialog, &pqNewMaterialDialog::finished, this, &QWidget::show, Qt::UniqueConnection);
    hide();
}

void MaterialDefinition::load()
{
    if (!MaterialFileExists(m_libraryPath, "Material Definition") || !m_library)
        return;
    // The file is read again on each opening, so changes made on disk since then are seen. The
    // sets must be handed over before setList, which fills its rows from them.
    m_library->readFile(m_libraryPath);
    m_loadDialog->setXml(m_library, currentSet());
    m_loadDialog->setList();
    m_loadDialog->show();
}

void MaterialDefinition::newcopy()
{
    if (!currentSet() || !m_list->currentItem())
        return;
    currentSet()->copyMaterial(currentSet()->GetMaterial(m_list->currentItem()->text()));
    updateData();
}

void MaterialDefinition::save()
{
    if (m_list->count() == 0)
        return;
    // A new dialog for each save starts without the previous selection or radio choice. updateData
    // comes after setXml because it lists the set given there.
    delete m_saveDialog;
    m_saveDialog = new CSaveMaterial;
    m_saveDialog->setXml(m_library, currentSet());
    m_saveDialog->setCurrentLibrary(m_libraryPath);
    m_saveDialog->updateData();
    m_saveDialog->show();
}

void MaterialDefinition::openModify(bool viewOnly)
{
    // Without a material chosen there is nothing to show: the manager stays.
    QListWidgetItem* item = m_list->currentItem();
    const CMaterialPtr record = item && currentSet() ? currentSet()->GetMaterial(item->text()) : CMaterialPtr();
    if (!record)
        return;
    if (!MaterialFileExists(definitionPath(), "Material Definition"))
        return;
    m_definition.readFile(definitionPath());
    const QString refused = pqModifyMaterialDialog::notEditable(*record, &m_definition);
    // Only editing is refused; with viewOnly the same record still opens, which is what the
    // message offers.
    if (!viewOnly && !refused.isEmpty()) {
        pqUserPrompt::warning(nullptr, "Material Definition",
                              refused + " Review shows it as the job holds it; change it in the job's input file.");
        return;
    }
    m_modifyDialog->holdSet(currentSet());
    m_modifyDialog->setModifyData(record, &m_definition);
    m_modifyDialog->ScrollAreaShow();
    m_modifyDialog->setViewOnly(viewOnly);
    // Both signals lead back to the manager; if both arrive, the second show() changes nothing.
    connect(m_modifyDialog, &pqModifyMaterialDialog::finished, this, &QWidget::show, Qt::UniqueConnection);
    connect(m_modifyDialog, &QDialog::rejected, this, &QWidget::show, Qt::UniqueConnection);
    hide();
    m_modifyDialog->show();
    m_modifyDialog->activateWindow();
}

void MaterialDefinition::newmodify() { openModify(false); }
void MaterialDefinition::view() { openModify(true); }
void MaterialDefinition::modify() {}

void MaterialDefinition::deleteMaterial()
{
    QListWidgetItem* item = m_list->currentItem();
    if (!item || !currentSet())
        return;
    // The name is copied out because updateData() clears the list and destroys the item.
    const QString name = item->text();
    if (pqUserPrompt::question(this, "Warning", "Material " + name + " will be deleted !",
                               "Are you sure to continue ?", QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::No)
        return;
    currentSet()->deleteMaterial(name);
    updateData();
}

void MaterialDefinition::readPath()
{
    // The chooser opens on the library in use, or on the delivered one, or on
    // the program folder when neither is there.
    const QString delivered = QCoreApplication::applicationDirPath() + "/material_library.mlb";
    const QString start = QFileInfo::exists(m_libraryPath) ? m_libraryPath
                          : QFileInfo::exists(delivered)   ? delivered
                                                           : QCoreApplication::applicationDirPath();
    const QString chosen = pqUserPrompt::openFileName(nullptr, "Select a Material Library File", start,
                                                      "material library file(*.mlb)");
    if (chosen.isEmpty())
        return;
    // The path is set before the read, so the field and later saves refer to the chosen file
    // whether or not it could be read.
    setLibraryPath(chosen);
    if (m_library)
        m_library->readFile(chosen);
}

void MaterialDefinition::ok()
{
    // Without a document, or with one that has no children, there is nobody to tell and the dialog
    // just closes. The selected body and the settings dialog may be absent, so both are tested.
    if (m_modal && m_modal->HasChildren() && currentSet()) {
        m_modal->setMaterialList(currentSet()->materialList());
        if (pqBody* item = m_modal->GetCurrentSelectBody())
            item->setMaterialList();
        m_modal->refreshBodyMaterialLists();
        if (LathwerkPreDataSetDialog* settings = m_modal->getPreDataSet())
            settings->setMaterialList();
    }
    hide();
}

void MaterialDefinition::output() { hide(); }

// Copies the check boxes into the records whenever the list widget receives an event, so the
// records follow the list without a separate signal. Unchecking row 1 sets CheckState of record 1
// to 0; a checked row gives 2. The load dialog's Load button, disabled in its constructor, is
// enabled here once there is a set. A key press opens the review, and the event is then still
// passed to the base class.
bool MaterialDefinition::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && currentSet()) {
        m_loadDialog->setLoadEnabled(false);
        for (int i = 0; i < m_list->count(); ++i) {
            const CMaterialPtr m = currentSet()->GetMaterialFromIndex(i);
            if (m)
                m->CheckState = m_list->item(i)->checkState() == Qt::Checked ? 2 : 0;
        }
        m_loadDialog->setLoadEnabled(true);
        if (event->type() == QEvent::KeyPress)
            view();
    }
    return QDialog::eventFilter(watched, event);
}
