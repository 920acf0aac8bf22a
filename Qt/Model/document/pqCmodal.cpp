/*
 * Keeps the tree of jobs, data sets, components and bodies and carries jobs between it and XML
 * files. Each item is paired with a dialog that holds its values, while the current job, header
 * and settings dialog say which job the writer and the material manager act on. Loading fills the
 * tree from a parsed file and records what the writer makes of it. Saving writes the current job,
 * merged with what was loaded, and gathers notes on anything that keeps it from running. Unsaved
 * edits are found by writing a silent snapshot and comparing it with the recorded one.
 */
#include "pqCmodal.h"

#include "LathwerkBodyDialog.h"

#include "CreateNewModel.h"
#include "LathwerkDialog.h"
#include "LathwerkKeptBodyDialog.h"
#include "LathwerkPreDataSetDialog.h"
#include "LathwerkXmlElement.h"
#include "NewBuildXML.h"
#include "XML.h"
#include "pqWriteMatHelper.h"
#include "pqBody.h"
#include "pqBodyTreeView.h"
#include "pqKeptInput.h"
#include "pqNumberField.h"
#include "pqUserPrompt.h"
#include "pqXMLUtil.h"
#include "vtkCactorView.h"
#include "vtkModelControll.h"

#include "body/BodyFactory.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QTextStream>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {
// The root element of an input file.
const char* const kJobRoot = "Orvantide";
// Raised by createBody for bodies of every type and not lowered on deletion, so a number is not
// used twice: Block1, then Sphere2, then Block3 even if Sphere2 is gone.
int g_bodyCounter = 0;
// True only while snapshotJob runs. The note functions then drop what they are given, so comparing
// states leaves the notes of the last save alone.
bool g_snapshot = false;

QIcon ItemIcon() { return QIcon(":/Resources/EditModal.png"); }

// Compares the exact type name, not the class hierarchy: a pqJob derives from pqPreDataSet but
// does not count as one here. Null is of no type.
bool IsType(const pqBody* item, const char* type) { return item && item->getType() == QLatin1String(type); }

// The item itself or the nearest item above it of that type.
pqBody* Enclosing(pqBody* item, const char* type)
{
    // parent() is null for a top-level item, so the walk ends at the job. From a body, asking for
    // "pqPreDataSet" passes the component and stops two levels up.
    for (QStandardItem* i = item; i; i = i->parent())
        if (IsType(static_cast<pqBody*>(i), type))
            return static_cast<pqBody*>(i);
    return nullptr;
}

// A new tree item with that display text and item name, and the item icon.
template <class Item> Item* NewItem(const QString& name)
{
    // The item belongs to nobody until the caller puts it into the tree.
    auto* item = new Item(name);
    item->setItemName(name);
    item->setIcon(ItemIcon());
    return item;
}
// True when the file holds more than a job's header, or is there but cannot
// be read as XML: saving a job without a data set over it would lose that.
bool HoldsMoreThanAHeader(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    const std::unique_ptr<LathwerkXmlElement> root = LathwerkXmlParser::parseFile(path);
    // An existing file of zero bytes holds nothing to lose and gives false; any other unreadable
    // content gives true.
    if (!root)
        return info.size() > 0;
    for (int i = 0; i < root->nestedElementCount(); ++i)
        if (root->nestedElement(i)->name() != QLatin1String("Header"))
            return true;
    return false;
}

// A digest of the file's bytes; empty when it cannot be read.
QByteArray FileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}
} // namespace

// Compares the absolute paths first, which also works for files that do not exist yet, then the
// paths with links resolved, and on Unix the files themselves.
bool pqIsSameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    if (fa.absoluteFilePath() == fb.absoluteFilePath())
        return true;
    const QString ca = fa.canonicalFilePath();
    // canonicalFilePath is empty for a missing file; without this test two different missing files
    // would count as the same one.
    if (!ca.isEmpty() && ca == fb.canonicalFilePath())
        return true;
#ifdef Q_OS_UNIX
    // Hard links: the same device and inode.
    struct stat sa, sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#else
    return false;
#endif
}

// SaveJob builds its path from the name, so a name such as "a/b" would lead into another folder.
// The backslash is refused on every platform.
bool pqIsUnsafeJobName(const QString& name)
{
    return name.isEmpty() || name == "." || name == ".." || name.contains('/') || name.contains('\\');
}

// Makes text usable as an element name: other characters become underscores, and one is put in
// front of a digit, hyphen or dot, or into an empty name. "2 plates" becomes "2_plates" and then
// "_2_plates". The change cannot be undone, as "a b" and "a_b" give the same name.
QString pqXmlName(const QString& text)
{
    QString name;
    for (const QChar c : text) {
        const bool ok = c.isLetterOrNumber() || c == '_' || c == '-' || c == '.';
        name += ok ? c : QChar('_');
    }
    if (name.isEmpty() || name.at(0).isDigit() || name.at(0) == '-' || name.at(0) == '.')
        name.prepend('_');
    return name;
}

int pqCmodal::bodyCounter() { return g_bodyCounter; }

bool pqCmodal::writingSnapshot() { return g_snapshot; }

pqCmodal::pqCmodal()
{
    m_process = new QProcess(this);
    m_model = new QStandardItemModel(this);
    // The jobs are the rows of this root. Their parent() is null, not this item, so code that
    // needs a job's parent falls back to m_rootItem.
    m_rootItem = m_model->invisibleRootItem();
    auto* edit = new pqEditModelCommand;
    edit->setModal(this);
    m_command = edit;
    m_controller = new Controller;
    m_controller->setCmodal(this);
    m_definitions = new NewBuildXML;
    m_helper = new pqWriteMatHelper;
    CreateNewModel::instance()->SetCmodal(this);
    connect(this, &pqCmodal::mousePressed, edit, &pqEditModelCommand::mousePressEvent);
}

pqCmodal::~pqCmodal()
{
    // Body and component dialogs are not owned by their items: release them
    // before the tree goes.
    while (m_rootItem->rowCount() > 0)
        removeItem(static_cast<pqBody*>(m_rootItem->child(0)));
    // The shared header may outlive this document and must not keep a pointer to it.
    if (CreateNewModel* shared = CreateNewModel::existingInstance())
        shared->SetCmodal(nullptr);
    // These go after the tree: removeItem refreshes the material dialog through the controller,
    // and the dialogs were given the helper.
    delete m_command;
    delete m_controller;
    delete m_helper;
    delete m_definitions;
}

// ------------------------------------------------------------- accessors
void pqCmodal::setActor(vtkCactorView* view)
{
    m_view = view;
    if (view)
        view->setDataModal(this);
}

LathwerkDialog* pqCmodal::getCurrentModelDialog() const
{
    return m_currentItem ? m_currentItem->getBodyDlg() : nullptr;
}

void pqCmodal::setCurrentSelectBodyMaterial()
{
    if (m_currentItem)
        m_currentItem->setMaterialList();
}

QStringList pqCmodal::getWorkPlaneList() const
{
    // Without a settings dialog the list still has one entry, "None", while getWorkPlanePara gives
    // no parameters.
    return m_settings ? m_settings->getWorkPlaneList() : QStringList{"None"};
}

std::vector<std::vector<float>> pqCmodal::getWorkPlanePara() const
{
    return m_settings ? m_settings->getWorkPlanePara() : std::vector<std::vector<float>>();
}

bool pqCmodal::HasChildren() const { return m_model->rowCount() > 0; }

// True when the selected item is a data set with a row i. With any other selection it is false,
// even if the data set lies above the selected item.
bool pqCmodal::IsContainComponent(int i) const
{
    pqBody* selected = m_treeView ? m_treeView->GetCurrentSelectBody() : nullptr;
    return IsType(selected, "pqPreDataSet") && selected->rowCount() > i;
}

pqBody* pqCmodal::GetComponentForIndex(int i) const
{
    pqBody* selected = m_treeView ? m_treeView->GetCurrentSelectBody() : nullptr;
    if (!IsType(selected, "pqPreDataSet") || i < 0 || i >= selected->rowCount())
        return nullptr;
    return selected->child(i);
}

XML* pqCmodal::GetCurrentXml() const { return m_controller->GetCurrentXml(); }

void pqCmodal::updataView()
{
    if (m_view)
        m_view->updateData();
}

void pqCmodal::resetCamera()
{
    if (m_view)
        m_view->resetCamera();
}

void pqCmodal::SetBackground(double r, double g, double b)
{
    if (m_view)
        m_view->SetBackground(r, g, b);
}

void pqCmodal::removeModel()
{
    if (m_view)
        m_view->removeActor();
}

void pqCmodal::createNewModal() { m_controller->showNewModel(); }
void pqCmodal::createMaterialDefDialog() { m_controller->showMaterialDefinition(); }

// ------------------------------------------------------ creating items
void pqCmodal::attach(pqBody* item, LathwerkDialog* dialog)
{
    // The link goes both ways: the item finds its values through the dialog, and the dialog finds
    // its item. Whoever replaces an item must set the dialog's side anew, as moveBody does.
    dialog->setBody(item);
    item->setBodyDlg(dialog);
    item->getBodyDlg()->setDataModal(this);
}

void pqCmodal::showDock()
{
    if (m_facade)
        m_facade->setDockModelDialog();
}

void pqCmodal::expandCurrent()
{
    if (m_treeView)
        m_treeView->expand(m_treeView->currentIndex());
}

void pqCmodal::makeCurrent(pqBody* item)
{
    // Set before showDock, which is passed no item to show.
    m_currentItem = item;
    if (m_treeView && m_treeView->selectionModel()) {
        // The parent is opened first, as the new item would otherwise be selected inside a closed
        // branch. A job has no parent to open.
        if (item->parent())
            m_treeView->expand(item->parent()->index());
        m_treeView->setCurrentJobIndex(item);
    }
    showDock();
}

// Makes the job and its header current before the job is in the tree. The caller gives it its name
// and its row.
pqJob* pqCmodal::newJob(CreateNewModel* header)
{
    auto* job = new pqJob;
    m_currentJob = job;
    job->setIcon(ItemIcon());
    m_currentHeader = header;
    header->setWriteMatHelper(m_helper);
    header->SetCmodal(this);
    attach(job, header);
    // A new job starts with no materials of its own.
    m_controller->MaterialDialog.updateData();
    return job;
}

// Moves materials defined while no job existed into a newly created job. Opened and loaded jobs do
// not take them, so the materials wait for the next job made from scratch.
void pqCmodal::adoptMaterialsWithoutJob(pqJob* job)
{
    XML& loose = m_controller->CurrentXml;
    if (loose.count() == 0)
        return;
    job->materials()->AppendXML(&loose);
    // Each pass deletes the first entry, and the next one takes its place, until none is left.
    // This comes after the copying above, which reads from the same set.
    while (loose.count() > 0)
        loose.deleteMaterial(loose.GetMaterialFromIndex(0)->Name);
    m_controller->MaterialDialog.updateData();
}

// Uses the shared header, where createJob makes a header of its own. The name is set before
// IdentChanged is connected, so setting up the job does not call SetcurrentJobName.
void pqCmodal::createDefaultJob()
{
    CreateNewModel* header = CreateNewModel::instance();
    // The shared header may still be wired to a deleted default job.
    disconnect(header, &CreateNewModel::IdentChanged, this, &pqCmodal::SetcurrentJobName);
    pqJob* job = newJob(header);
    adoptMaterialsWithoutJob(job);
    job->setText("Job1");
    job->setItemName("Job1");
    header->setIdent(job->text());
    header->UpdateNewModelDialog();
    m_currentItem = job;
    m_rootItem->appendRow(job);
    showDock();
    createDefaultPreDataSet(job);
    // createDefaultPreDataSet leaves the new data set as the current item; this makes the job
    // current again.
    setCurrentJobIndex(job);
    connect(header, &CreateNewModel::IdentChanged, this, &pqCmodal::SetcurrentJobName);
    expandCurrent();
    // A new job counts as changed once it differs from what it is now.
    job->setSavedState(stateOf(job));
}

void pqCmodal::createJob()
{
    auto* header = new CreateNewModel(nullptr);
    pqJob* job = newJob(header);
    adoptMaterialsWithoutJob(job);
    job->setItemName("Job");
    // Counted before the job is added: with two jobs in the tree the new one is "Job3".
    const QString name = "Job" + QString::number(m_rootItem->rowCount() + 1);
    job->setText(name);
    job->setItemName(name);
    m_currentItem = job;
    m_rootItem->appendRow(job);
    header->setIdent(name);
    header->UpdateNewModelDialog();
    showDock();
    createDefaultPreDataSet(job);
    setCurrentJobIndex(job);
    connect(header, &CreateNewModel::IdentChanged, this, &pqCmodal::SetcurrentJobName);
    expandCurrent();
    job->setSavedState(stateOf(job));
}

// Makes the data set and points m_settings at its dialog, so work planes and material lists are
// taken from the newest data set until another job is selected. The caller adds the row.
pqPreDataSet* pqCmodal::newDataSet(pqJob*)
{
    auto* set = NewItem<pqPreDataSet>("PreDataSet");
    auto* dialog = new LathwerkPreDataSetDialog;
    m_settings = dialog;
    dialog->setWriteMatHelper(m_helper);
    attach(set, dialog);
    dialog->setCmodal(this);
    m_currentItem = set;
    return set;
}

void pqCmodal::createDefaultPreDataSet(pqJob* job)
{
    pqPreDataSet* set = newDataSet(job);
    job->add(set);
    showDock();
    expandCurrent();
}

void pqCmodal::createPreSysDataSet()
{
    // A further data set goes into the current job after its data sets, so
    // that the writer writes it.
    if (!m_currentJob)
        return;
    pqPreDataSet* set = newDataSet(m_currentJob);
    m_currentJob->add(set);
    makeCurrent(set);
}

// Adds to the first job of the tree, whichever job is current, and leaves m_settings as it is.
void pqCmodal::createDefaultPreDataSet()
{
    if (m_rootItem->rowCount() == 0)
        return;
    LathwerkDialog* dialog = LathwerkDialogFactor::instance()->CreateDialog("PreDataSet");
    if (!dialog)
        return;
    auto* set = NewItem<pqPreDataSet>("PreDataSet");
    attach(set, dialog);
    m_currentItem = set;
    static_cast<pqJob*>(m_rootItem->child(0))->add(set);
    expandCurrent();
}

void pqCmodal::createComponent()
{
    // The data set selected, or the one holding the component or body
    // selected; with the job selected, its (first) data set.
    pqBody* current = m_treeView ? m_treeView->GetCurrentSelectBody() : nullptr;
    if (IsType(current, "pqJob")) {
        if (current->rowCount() == 0) {
            pqUserPrompt::errorMessage(nullptr, "Error !", "Please specify a data set first !");
            return;
        }
        current = current->child(0);
    }
    // A component or body selected leads up to its data set. With nothing selected there is none,
    // and the call ends without a message.
    pqBody* selected = Enclosing(current, "pqPreDataSet");
    if (!selected)
        return;
    LathwerkDialog* dialog = LathwerkDialogFactor::instance()->CreateDialog("Component");
    if (!dialog)
        return;
    // Numbered by the rows already there: a data set with two components gets "component3".
    const QString name = "component" + QString::number(selected->rowCount() + 1);
    auto* component = NewItem<pqComponent>(name);
    attach(component, dialog);
    // Follows attach, which gives the dialog its document.
    dialog->setMaterialList();
    selected->appendRow(component);
    makeCurrent(component);
}

void pqCmodal::createDefaultComponent()
{
    if (m_rootItem->rowCount() == 0 || m_rootItem->child(0)->rowCount() == 0)
        return;
    LathwerkDialog* dialog = LathwerkDialogFactor::instance()->CreateDialog("Component");
    if (!dialog)
        return;
    auto* component = NewItem<pqComponent>("component");
    attach(component, dialog);
    dialog->setMaterialList();
    m_currentItem = component;
    m_rootItem->child(0)->child(0)->appendRow(component);
    expandCurrent();
}

// Adds a body of the given dialog type to the selected component and makes it current. An unknown
// type or a selection outside a component is reported and changes nothing.
void pqCmodal::createBody(const QString& type)
{
    pqBody* selected = m_treeView ? m_treeView->GetCurrentSelectBody() : nullptr;
    if (!selected)
        return;
    // A body selected stands for its component.
    if (IsType(selected, "pqBody") && IsType(static_cast<pqBody*>(selected->parent()), "pqComponent"))
        selected = static_cast<pqBody*>(selected->parent());
    if (!IsType(selected, "pqComponent")) {
        pqUserPrompt::errorMessage(nullptr, "Error !", "Please specify a component first !");
    } else if (LathwerkDialog* dialog = LathwerkDialogFactor::instance()->CreateDialog(type)) {
        // Raised only once the dialog exists, so an unknown type uses up no number.
        ++g_bodyCounter;
        // The third body created, if of type "Point", is named "UserDefined3".
        const QString name = (type == "Point" ? QString("UserDefined") : type) + QString::number(g_bodyCounter);
        auto* body = NewItem<pqBody>(name);
        dialog->setBody(body);
        dialog->setWriteMatHelper(m_helper);
        body->setBodyDlg(dialog);
        dialog->setDataModal(this);
        // The lists are filled when the dialog already knows its item, helper and document, and
        // before the item appears in the tree.
        dialog->setMaterialList();
        dialog->setWorkPlaneList();
        selected->appendRow(body);
        makeCurrent(body);
        updataView();
        // The new body fills the view.
        resetCamera();
    } else {
        pqUserPrompt::errorMessage(nullptr, "Error !", "Unknown body type '" + type + "' !");
    }
}

// ------------------------------------------------------ deleting items
void pqCmodal::removeItem(pqBody* item)
{
    if (!item)
        return;
    const bool isJob = IsType(item, "pqJob");
    QStandardItem* parent = item->parent() ? item->parent() : m_rootItem;
    // Everything needed from the item is read before removeRow below, which deletes it and all
    // items under it.
    const int row = item->row();

    // Dialogs of the bodies and components under the item go with it, unless
    // an item left in the tree (a moved copy) still uses them.
    QList<LathwerkDialog*> released;
    // Gathers dialogs from the whole branch. Those of data sets and jobs are left out because
    // these items own theirs, and releasing them here would be a second release.
    std::function<void(pqBody*)> collect = [&](pqBody* i) {
        if ((IsType(i, "pqBody") || IsType(i, "pqComponent")) && i->getBodyDlg())
            released << i->getBodyDlg();
        for (int r = 0; r < i->rowCount(); ++r)
            collect(i->child(r));
    };
    collect(item);
    // Walks from the current item upwards, so this is true both when it is the item removed and
    // when it lies anywhere below it.
    bool currentInside = false;
    for (QStandardItem* i = m_currentItem; i; i = i->parent())
        currentInside |= (i == item);
    const bool jobInside = m_currentJob == item;

    // The shared header can outlast its job; a name typed there later must not rename another job.
    if (isJob && item->getBodyDlg() == CreateNewModel::existingInstance())
        disconnect(CreateNewModel::existingInstance(), &CreateNewModel::IdentChanged, this,
                   &pqCmodal::SetcurrentJobName);
    parent->removeRow(row);

    // Collected after the removal, so only items still in the tree count. A dialog found here
    // belongs to a surviving item and is not released.
    QSet<LathwerkDialog*> stillUsed;
    std::function<void(QStandardItem*)> used = [&](QStandardItem* i) {
        for (int r = 0; r < i->rowCount(); ++r) {
            auto* c = static_cast<pqBody*>(i->child(r));
            stillUsed.insert(c->getBodyDlg());
            used(c);
        }
    };
    used(m_rootItem);
    for (LathwerkDialog* d : released)
        if (!stillUsed.contains(d))
            d->release();

    // The parent takes over as the current item. A removed job leaves none, since the root is not
    // a pqBody.
    if (currentInside)
        m_currentItem = parent == m_rootItem ? nullptr : static_cast<pqBody*>(parent);
    // The pointers to the removed job are cleared before the material dialog is refreshed, so that
    // it does not reach a deleted job.
    if (jobInside) {
        m_currentJob = nullptr;
        m_currentHeader = nullptr;
        m_controller->MaterialDialog.updateData();
    }
}

void pqCmodal::deleteCurrentItem()
{
    pqBody* item = m_treeView ? m_treeView->GetCurrentSelectBody() : nullptr;
    // Nothing is deleted while a job is being built from its file.
    if (!item || IsType(item, "pqPreDataSet") || m_loading)
        return;
    // Deleting is never the default answer.
    if (pqUserPrompt::question(nullptr, "Delete", "Attention ! " + item->getItemName() + " will be deleted !",
                               "Are you sure to continue ?", QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) != QMessageBox::Yes)
        return;
    if (!IsType(item, "pqJob")) {
        // Read before removeItem deletes the item; afterwards the parent becomes the selected and
        // current item.
        QStandardItem* parent = item->parent();
        removeItem(item);
        m_currentItem = static_cast<pqBody*>(parent);
        if (m_treeView && parent)
            m_treeView->setCurrentJobIndex(parent);
        removeModel();
        return;
    }
    // The row and the output path are taken now, because the item and its header are gone after
    // removeItem.
    const int row = item->row();
    const auto* header = qobject_cast<CreateNewModel*>(item->getBodyDlg());
    const QString file = header ? header->GetOutPutPrestysDataFilePath() : QString();
    removeItem(item);
    // A run of the deleted job's file goes with it.
    if (!file.isEmpty())
        emit JobDeleted(file);
    m_currentItem = nullptr;
    m_currentJob = nullptr;
    m_currentHeader = nullptr;
    const int jobs = m_rootItem->rowCount();
    if (jobs == 0) {
        forgetLastJob();
        return;
    }
    // Selects the job that moved into the deleted row, or the last one. Of three jobs, deleting
    // row 0 selects row 0 again, while deleting row 2 leaves two jobs and selects row 1.
    setCurrentJobIndex(m_rootItem->child(row < jobs ? row : jobs - 1));
    // The settings dialog went with the job: take the new current job's.
    if (!m_settings && m_currentJob && m_currentJob->rowCount() > 0)
        m_settings = qobject_cast<LathwerkPreDataSetDialog*>(m_currentJob->child(0)->getBodyDlg());
}

void pqCmodal::forgetLastJob()
{
    // The members are cleared before the views are refreshed, so none of them asks for the deleted
    // job. The empty string sent at the end tells listeners that no job is current.
    m_currentItem = nullptr;
    m_currentJob = nullptr;
    m_currentHeader = nullptr;
    m_controller->MaterialDialog.updateData();
    if (m_treeView && m_treeView->selectionModel())
        m_treeView->selectionModel()->clear();
    // Nothing of the deleted job is left: not in the view, the dock, nor
    // as the current job of the window and the tools.
    if (m_view)
        m_view->clearModel();
    showDock();
    emit JobChanged(QString());
}

// Moves by copying: a clone sharing the dialog is appended to the target's component and the
// original row is removed. The body passed in is deleted, so callers must go on with the returned
// item. Null means the move was not possible and nothing changed.
pqBody* pqCmodal::moveBody(pqBody* body, pqBody* target)
{
    pqBody* destination = IsType(target, "pqBody") ? static_cast<pqBody*>(target->parent())
                          : IsType(target, "pqComponent") ? target
                                                          : nullptr;
    if (!destination || !IsType(body, "pqBody") || !body->parent())
        return nullptr;
    pqBody* copy = body->clone();
    // A drop inside the same component also goes to the end: with rows A, B, C, dropping A on B
    // gives B, C, A.
    destination->appendRow(copy);
    // The clone took over the dialog, whose link back still names the original that is about to be
    // deleted.
    if (copy->getBodyDlg() && copy->getBodyDlg()->GetBody() == body)
        copy->getBodyDlg()->setBody(copy);
    if (m_currentItem == body)
        m_currentItem = copy;
    // The row is looked up only now, after the append. No dialog is released, because the copy
    // uses it.
    body->parent()->removeRow(body->row());
    return copy;
}

// Switches the interaction mode: 0 drags, 1 deletes, 2 edits. The old command is destroyed here,
// so this must not be called from within one of its own handlers.
void pqCmodal::setCurrentCommand(int kind)
{
    pqAbstractCommand* next = nullptr;
    switch (kind) {
    case 0: next = new pqDrayBodyCommand; break;
    case 1: next = new pqDeleteModalCommand; break;
    case 2: next = new pqEditModelCommand; break;
    default: return; // the document keeps its live command
    }
    delete m_command;
    m_command = next;
    m_command->setModal(this);
}

// ------------------------------------------------------ selecting
void pqCmodal::setCurrentJobIndex(QStandardItem* item)
{
    if (!item)
        return;
    if (m_treeView)
        m_treeView->setCurrentJobIndex(item);
    // With a view, the item is read back from its current index, so document and view agree on
    // what is selected. Without one, the item passed in is used.
    auto* selected = static_cast<pqBody*>(item);
    if (m_treeView && m_treeView->selectionModel())
        selected = static_cast<pqBody*>(m_model->itemFromIndex(m_treeView->currentIndex()));
    // Any item of a job makes that job current: its title, settings and
    // materials are those the window and the material manager act on.
    pqBody* job = selected;
    while (job && !IsType(job, "pqJob"))
        job = static_cast<pqBody*>(job->parent());
    // A component or body of the job already current changes only the view's selection. Selecting
    // the job itself goes on, even if it is current, and so refreshes everything below.
    if (!job || (job != selected && job == m_currentJob))
        return;
    m_currentHeader = qobject_cast<CreateNewModel*>(job->getBodyDlg());
    m_currentJob = static_cast<pqJob*>(job);
    // The settings and the material manager are those of the job selected.
    bool ownSettings = false;
    // m_settings stays if it belongs to any data set of this job; otherwise the job's first data
    // set provides it. This keeps a later data set's dialog in use while the user stays in the
    // job.
    for (int i = 0; i < job->rowCount(); ++i)
        ownSettings = ownSettings || (m_settings && job->child(i)->getBodyDlg() == m_settings.data());
    if (!ownSettings && job->rowCount() > 0)
        if (auto* settings = qobject_cast<LathwerkPreDataSetDialog*>(job->child(0)->getBodyDlg()))
            m_settings = settings;
    m_controller->MaterialDialog.updateData();
    if (m_currentHeader)
        emit JobChanged(m_currentHeader->getFilePath());
    m_currentItem = selected;
    showDock();
    updataView();
}

// Renames the current item after its header's new name, provided that item is a job. A direct call
// has no sender and skips the sender test.
void pqCmodal::SetcurrentJobName(QString name)
{
    if (!IsType(m_currentItem, "pqJob"))
        return;
    // Only the header of the current job renames it.
    if (sender() && sender() != m_currentItem->getBodyDlg())
        return;
    m_currentItem->setText(name);
    m_currentItem->setItemName(name);
    if (m_treeView)
        m_treeView->updateData();
    if (auto* header = qobject_cast<CreateNewModel*>(m_currentItem->getBodyDlg()))
        emit JobRenamed(header->getFilePath());
}

// ------------------------------------------------------ material rows
void pqCmodal::copyRow(const tagSTRUCT* from, tagSTRUCT* to) { *to = *from; }

// Appends a row for each parameter that the definition lists for the element's model type and the
// element carries as an attribute. Values are converted from the job's units. An unlisted type or
// one without a definition appends nothing.
void pqCmodal::setParameters(int n, const int* counts, const QString& category, const QStringList& keywords,
                             TermList& rows, const LathwerkXmlElement* element, int& mass, int& length, int& time)
{
    const QString type = element->attribute("type").value_or(QString());
    // mass, length and time are the negated unit codes of the job.
    const int units[3] = {-mass, -length, -time};
    for (int i = 0; i < n && i < keywords.size(); ++i) {
        if (keywords[i] != type)
            continue;
        const TermList* definition = m_definitions->getCurrentParamete(category, keywords[i]);
        if (!definition)
            continue;
        // Bounded by the announced count and by the real size, so neither can lead past the end of
        // the definition.
        for (int r = 0; r < counts[i] && r < definition->size(); ++r) {
            const tagSTRUCT* d = definition->at(r).data();
            const std::optional<QString> value = element->attribute(d->keyword);
            // A parameter missing from the file gets no row, rather than an empty one.
            if (!value)
                continue;
            // A fresh copy, because the definition's rows are shared pointers and writing the
            // value into them would change the definition itself.
            auto row = tagSTRUCTPtr::create();
            copyRow(d, row.data());
            row->value = XML::inverseTransformUnit(units, d->M, d->L, d->T, d->UTM, *value);
            rows.append(row);
        }
    }
}

// Runs the program with the job's output file as its only argument and blocks until it ends. It
// does nothing unless the current item is a job.
void pqCmodal::startAsCommand(const QString& program)
{
    if (!IsType(m_currentItem, "pqJob") || !m_process)
        return;
    auto* header = qobject_cast<CreateNewModel*>(m_currentItem->getBodyDlg());
    if (!header)
        return;
    m_process->start(program, {header->GetOutPutPrestysDataFilePath()}, QIODevice::ReadWrite);
    if (!m_process->waitForStarted())
        return;
    // The program's input is closed so that it sees the end of input instead of waiting for it.
    m_process->closeWriteChannel();
    while (m_process && m_process->state() != QProcess::NotRunning) {
        // Waits at most ten milliseconds for output, then the loop checks again whether the
        // program still runs.
        if (m_process->waitForReadyRead(10))
            qDebug() << m_process->readAll();
    }
}

// ------------------------------------------------------ writer
void pqCmodal::OutPutPrestysDataFile(LathwerkXmlElement* root)
{
    // The writer knows no job but the current one; stateOf and LoadModelFile therefore switch
    // m_currentJob before they call for a snapshot.
    if (HasChildren() && m_currentJob)
        m_currentJob->OutPutPrestysDataFile(root);
}

std::unique_ptr<LathwerkXmlElement> pqCmodal::writeJobTree()
{
    auto root = std::make_unique<LathwerkXmlElement>(kJobRoot);
    root->setAttribute("version", "1.0");
    OutPutPrestysDataFile(root.get());
    // A loaded job writes what it did not change as it was read.
    if (m_currentJob && m_currentJob->keptInput())
        return m_currentJob->keptInput()->merge(*root);
    return root;
}

std::unique_ptr<LathwerkXmlElement> pqCmodal::snapshotJob()
{
    // The writer's tree as it stands, without a box shown or a file written.
    const pqUserPrompt::Handler previous = pqUserPrompt::setHandler([](const pqPromptRequest& r) {
        pqPromptAnswer a;
        a.button = r.kind == pqPromptRequest::Question ? QMessageBox::No : QMessageBox::Ok;
        return a;
    });
    g_snapshot = true;
    // Kept input is not merged in here, unlike in writeJobTree. The bare tree is what stateOf
    // compares and what pqKeptInput receives as the state at loading.
    auto root = std::make_unique<LathwerkXmlElement>(kJobRoot);
    root->setAttribute("version", "1.0");
    OutPutPrestysDataFile(root.get());
    // The flag and the former prompt handler must both be put back, or later saves would lose
    // their notes and messages.
    g_snapshot = false;
    pqUserPrompt::setHandler(previous);
    return root;
}

// Names each body once, however often the writer reports it.
void pqCmodal::noteWithoutMaterial(const QString& body)
{
    if (!g_snapshot && !m_withoutMaterial.contains(body))
        m_withoutMaterial << body;
}

void pqCmodal::noteIncomplete(const QString& sentence, int refusers)
{
    if (!g_snapshot)
        m_incomplete.append({sentence, refusers});
}

namespace {
// Who refuses what a note names, as the end of its line.
QString RefuserText(int refusers)
{
    switch (refusers) {
    case pqNumberField::Checker: return QStringLiteral("the checker refuses it");
    case pqNumberField::Solver: return QStringLiteral("the solver refuses it");
    case pqNumberField::NoParticle: return QStringLiteral("the solver makes no particle of the body");
    default: return QStringLiteral("the checker and the solver refuse it");
    }
}
} // namespace

// The bodies without material are joined into one sentence placed before the other notes, such as
// "No material is assigned to Block1, Sphere2."
QList<QPair<QString, int>> pqCmodal::incomplete() const
{
    QList<QPair<QString, int>> notes;
    if (!m_withoutMaterial.isEmpty())
        notes.append({"No material is assigned to " + m_withoutMaterial.join(", ") + ".", pqNumberField::Both});
    return notes << m_incomplete;
}

QStringList pqCmodal::incompleteNotes() const
{
    const QList<QPair<QString, int>> notes = incomplete();
    // Where the lines differ in who refuses them, each line says it.
    bool mixed = false;
    // If every note has the same refusers, the lead names them once and the lines stay short. With
    // one note for the checker and one for the solver, each line ends with its own in brackets.
    for (const auto& n : notes)
        mixed = mixed || n.second != notes.first().second;
    QStringList lines;
    for (const auto& n : notes)
        lines << (mixed ? n.first + " (" + RefuserText(n.second) + ")" : n.first);
    return lines;
}

// An empty text means that nothing was noted, and SaveJob stores it as such for the job.
QString pqCmodal::incompleteText() const
{
    const QStringList notes = incompleteNotes();
    return notes.isEmpty() ? QString() : incompleteLead() + "\n" + notes.join("\n");
}

QString pqCmodal::incompleteOfFile(const QString& file) const
{
    // ownFileUnchanged is false without a current job, so the job is only read when there is one.
    return ownFileUnchanged(file) ? m_currentJob->incompleteOfRecord() : QString();
}

// Names the common refusers, or points to the single lines when they differ. TellSaved leaves the
// lead out when there are no notes.
QString pqCmodal::incompleteLead() const
{
    const QList<QPair<QString, int>> notes = incomplete();
    int all = notes.isEmpty() ? 0 : notes.first().second;
    for (const auto& n : notes)
        if (n.second != all)
            return QStringLiteral("the checker or the solver refuses it until this is mended, as each line says:");
    return RefuserText(all) + " until this is mended:";
}

namespace {
// What keeps a job from running as a whole: a body type the solver does not
// know, no grid, no body, no material; each with who refuses it.
QList<QPair<QString, int>> JobProblems(const LathwerkXmlElement& root)
{
    // The flags are gathered over all elements first and judged after the loop, since the elements
    // may stand in any order. A root holding a header alone yields all three general problems: no
    // grid, no body and no material.
    QList<QPair<QString, int>> problems;
    std::size_t count = 0;
    const BodyKind* kinds = BodyKinds(count);
    bool bodies = false, materials = false, grid = false, gasOnly = false;
    for (int i = 0; i < root.nestedElementCount(); ++i) {
        const LathwerkXmlElement* e = root.nestedElement(i);
        materials = materials || e->name() == QLatin1String("Material");
        grid = grid || e->name() == QLatin1String("Grid");
        // A job of the grid's own cells alone needs no body.
        gasOnly = gasOnly || (e->name() == QLatin1String("Solution") && e->attribute("RequestFDM") == QString("1"));
        if (e->name() != QLatin1String("Component"))
            continue;
        for (int b = 0; b < e->nestedElementCount(); ++b) {
            const LathwerkXmlElement* body = e->nestedElement(b);
            if (body->name() != QLatin1String("Body"))
                continue;
            // Set for a body of unknown type too, so such a job is told about the type but not
            // that it has no body.
            bodies = true;
            const QString type = body->attribute("type").value_or(QString());
            bool known = false;
            // The type must match a keyword of the solver's table exactly, including upper and
            // lower case.
            for (std::size_t k = 0; k < count; ++k)
                known = known || type == QLatin1String(kinds[k].Keyword);
            if (!known)
                problems.append({body->attribute("name").value_or(QString()) + ": its type '" + type +
                                     "' is not a body type of the solver.",
                                 pqNumberField::Both});
        }
    }
    if (!grid)
        problems.append({"The job has no Grid element.", pqNumberField::Both});
    if (!bodies && !gasOnly)
        problems.append({"The job has no body.", pqNumberField::Solver});
    if (!materials)
        problems.append({"The job has no material.", pqNumberField::Checker});
    return problems;
}
} // namespace

// Adds to the notes of the write in progress, so it must come after writeJobFile has cleared them.
void pqCmodal::noteJobProblems(const LathwerkXmlElement& root)
{
    for (const auto& p : JobProblems(root))
        noteIncomplete(p.first, p.second);
}

void pqCmodal::tellLoadProblems(const LathwerkXmlElement& root, const QString& path)
{
    // A file of a header alone is a job without its model yet (as Open Job
    // makes one): there is no model to find fault with.
    bool model = false;
    for (int i = 0; i < root.nestedElementCount(); ++i)
        model = model || root.nestedElement(i)->name() != QLatin1String("Header");
    const QList<QPair<QString, int>> problems = JobProblems(root);
    if (problems.isEmpty() || !model)
        return;
    // incompleteLead and incompleteNotes read the members, so the problems are lent to them for
    // this message. The notes of the last save are put back afterwards.
    const QList<QPair<QString, int>> saved = m_incomplete;
    const QStringList without = m_withoutMaterial;
    // Otherwise bodies noted in an earlier save would appear in the message about this file.
    m_withoutMaterial.clear();
    m_incomplete = problems;
    pqUserPrompt::warning(nullptr, "Load Job",
                          "The job file '" + path + "' is loaded as it is written, but " + incompleteLead() + "\n" +
                              incompleteNotes().join("\n"));
    m_incomplete = saved;
    m_withoutMaterial = without;
}

namespace {
// The closing message of a save: the job written whole, or written
// incomplete with what is missing.
void TellSaved(const QString& path, const QString& lead, const QStringList& notes)
{
    if (notes.isEmpty()) {
        pqUserPrompt::information(nullptr, "Save Model", "The job has been saved to file '" + path + "'.");
        return;
    }
    pqUserPrompt::warning(nullptr, "Save Model",
                          "The job has been saved incomplete to file '" + path + "': " + lead + "\n" +
                              notes.join("\n"));
}
} // namespace

namespace {
// What "unchanged" compares: the writer's text of the job and the file that
// saving writes it to, so that a new folder or name is an edit too.
QString StateText(const LathwerkXmlElement& written, const CreateNewModel* header)
{
    return written.toString() + (header ? header->GetOutPutPrestysDataFilePath() : QString());
}
} // namespace

// Gives the text that stands for the job's present state. The writer works on the current job, so
// job and header are swapped for the snapshot and restored before returning. Every call writes the
// whole job in memory, and the job must not be null.
QString pqCmodal::stateOf(pqJob* job)
{
    pqJob* const current = m_currentJob;
    CreateNewModel* const header = m_currentHeader;
    m_currentJob = job;
    m_currentHeader = qobject_cast<CreateNewModel*>(job->getBodyDlg());
    const QString text = StateText(*snapshotJob(), m_currentHeader);
    m_currentJob = current;
    m_currentHeader = header;
    return text;
}

void pqCmodal::refreshBodyMaterialLists()
{
    QStandardItem* job = m_currentItem;
    // Climbs from the current item to its job. The loops below rely on the fixed depth of job,
    // data set, component and body.
    while (job && job->parent())
        job = job->parent();
    if (!job)
        return;
    for (int d = 0; d < job->rowCount(); ++d)
        for (int c = 0; c < job->child(d)->rowCount(); ++c) {
            QStandardItem* component = job->child(d)->child(c);
            for (int b = 0; b < component->rowCount(); ++b) {
                auto* body = static_cast<pqBody*>(component->child(b));
                // The current body is passed over, as are dialogs that are not a
                // LathwerkBodyDialog.
                if (body == m_currentItem)
                    continue;
                if (auto* dialog = qobject_cast<LathwerkBodyDialog*>(body->getBodyDlg()))
                    dialog->refreshMaterialList();
            }
        }
}

QStringList pqCmodal::jobsWithUnsavedEdits()
{
    QStringList names;
    for (int i = 0; i < m_rootItem->rowCount(); ++i) {
        auto* job = static_cast<pqJob*>(m_rootItem->child(i));
        if (hasUnsavedEdits(job))
            names << job->text();
    }
    return names;
}

// Compares written text and not a change flag, so an edit that was taken back counts as no edit.
// Null has none.
bool pqCmodal::hasUnsavedEdits(pqJob* job)
{
    return job && stateOf(job) != job->savedState();
}

// Finds the first job in tree order that was loaded from or saved to the file, or that would be
// saved there now. A job renamed but not yet saved is therefore found under both its old and its
// new file.
pqJob* pqCmodal::jobOfFile(const QString& file) const
{
    for (int i = 0; i < m_rootItem->rowCount(); ++i) {
        auto* job = static_cast<pqJob*>(m_rootItem->child(i));
        const auto* header = qobject_cast<CreateNewModel*>(job->getBodyDlg());
        if ((!job->fileOfRecord().isEmpty() && pqIsSameFile(job->fileOfRecord(), file)) ||
            (header && pqIsSameFile(header->GetOutPutPrestysDataFilePath(), file)))
            return job;
    }
    return nullptr;
}

// Writes the current job and returns true only when the complete file is in place. Failures are
// told to the user here or where a side file failed, and the notes gathered remain in the members
// for the closing message.
bool pqCmodal::writeJobFile(const QString& path)
{
    // Cleared first, so that flag and notes describe this write alone.
    m_sideFileFailed = false;
    m_withoutMaterial.clear();
    m_incomplete.clear();
    // The number fields' notes of this write come here.
    const pqNumberField::Sink previous =
        pqNumberField::setSink([this](const QString& sentence, int refusers) { noteIncomplete(sentence, refusers); });
    const std::unique_ptr<LathwerkXmlElement> root = writeJobTree();
    // The sink is taken back before any return, so notes of later field checks do not end up in
    // this save.
    pqNumberField::setSink(previous);
    // If a file written along with the job failed, the job file is left untouched.
    if (m_sideFileFailed)
        return false;
    // Judged on the merged tree, which is what goes into the file.
    noteJobProblems(*root);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write leaves the old job file as it was.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        QTextStream out(&file);
        out.setCodec("UTF-8");
        out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
        root->print(out, 0);
        // The stream buffers, so a write error may show in its status only after the flush.
        out.flush();
        if (out.status() == QTextStream::Ok && file.commit())
            return true;
    }
    pqUserPrompt::warning(nullptr, "Unable to open file",
                          "The job file '" + path + "' cannot be written: " + file.errorString());
    return false;
}

// Returns true when saving is refused, with the message already shown. Jobs made by OpenJob have
// no data set; they may be saved over a file that is missing or holds only a header, but not over
// one with a model.
bool pqCmodal::refusesSavingWithoutModel(const QString& path) const
{
    if (!m_currentJob || m_currentJob->rowCount() > 0 || !HoldsMoreThanAHeader(path))
        return false;
    pqUserPrompt::errorMessage(nullptr, "Error !",
                               "The job '" + m_currentJob->text() +
                                   "' was opened with Open Job and holds no model: saving it would replace the model "
                                   "in '" + QFileInfo(path).fileName() +
                                   "' with a header alone. Load the file with Load Job to change its model !");
    return true;
}

bool pqCmodal::refusesSavingPartlyLoaded(const QString& path) const
{
    // Goes by file identity and not by path text, so a link to the partly loaded file is refused
    // as well.
    if (!m_currentJob || m_currentJob->partlyLoadedFrom().isEmpty() ||
        !pqIsSameFile(path, m_currentJob->partlyLoadedFrom()))
        return false;
    // A link names the file under another path: the message names both.
    const QString loaded = m_currentJob->partlyLoadedFrom();
    const QString alias = QFileInfo(path).absoluteFilePath() == loaded ? QString() : ", which '" + path + "' names too";
    pqUserPrompt::errorMessage(nullptr, "Error !",
                               "The job '" + m_currentJob->text() + "' was not loaded whole from '" +
                                   QFileInfo(loaded).fileName() + "'" + alias +
                                   " (its loading reported a problem): saving it there would replace the file "
                                   "with the part that was loaded. Save it under another name with Save Job As !");
    return true;
}

bool pqCmodal::ownFileUnchanged(const QString& path) const
{
    // The digest comes last because it reads the whole file; the tests before it rule out other
    // files cheaply.
    return m_currentJob && !m_currentJob->fileOfRecord().isEmpty() &&
           pqIsSameFile(path, m_currentJob->fileOfRecord()) && FileDigest(path) == m_currentJob->digestOfRecord();
}

// Picks the wording by what would be lost: a job from another file, changes made to this file
// since, or only the job's own earlier save.
QString pqCmodal::overwriteQuestion(const QString& path) const
{
    const QString name = QFileInfo(path).fileName();
    if (!m_currentJob)
        return "File '" + name + "' exists !";
    if (m_currentJob->fileOfRecord().isEmpty() || !pqIsSameFile(path, m_currentJob->fileOfRecord()))
        return "File '" + name + "' exists and was not loaded into the job '" + m_currentJob->text() +
               "': saving replaces the job it holds !";
    if (FileDigest(path) != m_currentJob->digestOfRecord())
        return "File '" + name + "' has changed since the job '" + m_currentJob->text() +
               "' was loaded or saved: saving replaces those changes !";
    return "File '" + name + "' exists !";
}

namespace {
bool RefusesSavingWhileLoading(bool loading)
{
    if (loading)
        pqUserPrompt::errorMessage(nullptr, "Error !",
                                   "A job file is being loaded: save when its loading has ended !");
    return loading;
}
} // namespace

// Saves the current job under its header's folder and name. The checks that need no answer come
// before the question, and the records change only after the file is written, so a refused or
// failed save leaves the job marked as unsaved.
bool pqCmodal::SaveJob(bool confirmed)
{
    if (RefusesSavingWhileLoading(m_loading))
        return false;
    if (!m_currentJob || !m_currentHeader) {
        pqUserPrompt::errorMessage(nullptr, "Error !", "There is no job to save: create or load a job first !");
        return false;
    }
    const QString name = m_currentHeader->header().name;
    if (pqIsUnsafeJobName(name)) {
        pqUserPrompt::errorMessage(nullptr, "Error !", "The job name '" + name + "' cannot be a file name !");
        return false;
    }
    // The header's path has no extension, so it is added here.
    const QString path = m_currentHeader->getFilePath() + ".xmp";
    if (refusesSavingWithoutModel(path) || refusesSavingPartlyLoaded(path))
        return false;
    const QFileInfo info(path);
    // Confirmed, the job's own file unchanged since is written over without
    // asking again; another file, or one changed since, is still asked about.
    if (info.exists() && !(confirmed && ownFileUnchanged(path)) &&
        pqUserPrompt::question(nullptr, "Save Model", overwriteQuestion(path), "Are you sure to over write ?",
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    if (!writeJobFile(path))
        return false;
    m_currentJob->setSavedState(stateOf(m_currentJob));
    // The digest is taken from the file now on disk, so a later change by another program shows up
    // as a difference.
    m_currentJob->setFileOfRecord(info.absoluteFilePath(), FileDigest(path));
    m_currentJob->setIncompleteOfRecord(incompleteText());
    TellSaved(info.absoluteFilePath(), incompleteLead(), incompleteNotes());
    emit JobChanged(m_currentHeader->getFilePath());
    return true;
}

void pqCmodal::SaveJobAs()
{
    if (RefusesSavingWhileLoading(m_loading))
        return;
    if (!m_currentJob || !m_currentHeader) {
        pqUserPrompt::errorMessage(nullptr, "Error !", "There is no job to save: create or load a job first !");
        return;
    }
    QString chosen = pqUserPrompt::saveFileName(nullptr, "Save Job As", m_currentHeader->getFilePath() + ".xmp",
                                                "Orvantide model file (*.xmp);;All Files (*)");
    if (chosen.isEmpty())
        return;
    // A job file is always "<job name>.xmp": Start looks for that name. The
    // chooser asked about the name typed, so the name completed asks again.
    if (!chosen.endsWith(QLatin1String(".xmp"), Qt::CaseInsensitive)) {
        // A typed "plate" becomes "plate.xmp", a file the chooser did not ask about.
        chosen += QLatin1String(".xmp");
        if (QFileInfo::exists(chosen) &&
            pqUserPrompt::question(nullptr, "Save Model", "File '" + QFileInfo(chosen).fileName() + "' exists !",
                                   "Are you sure to over write ?", QMessageBox::Yes | QMessageBox::No,
                                   QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    // Refused before the header is touched, so the job keeps its former name and folder.
    if (refusesSavingWithoutModel(chosen) || refusesSavingPartlyLoaded(chosen))
        return;
    {
        // Tests whether the file can be written before the job is renamed after it. ReadWrite does
        // not empty an existing file, and a file the test itself created is removed again.
        QFile probe(chosen);
        const bool existed = probe.exists();
        if (!probe.open(QIODevice::ReadWrite)) {
            pqUserPrompt::warning(nullptr, "Unable to open file",
                                  "The job file '" + chosen + "' cannot be written: " + probe.errorString());
            return;
        }
        probe.close();
        if (!existed)
            probe.remove();
    }
    const QFileInfo info(chosen);
    // The header takes the new name and folder before the write and before stateOf, whose text
    // includes the output path. A full name of "plate.v2.xmp" gives the job name "plate.v2".
    m_currentHeader->setIdent(info.completeBaseName());
    m_currentHeader->setPath(info.absolutePath());
    m_currentHeader->UpdateNewModelDialog();
    // The tree names the job after its new file, whatever item is selected.
    m_currentJob->setText(info.completeBaseName());
    m_currentJob->setItemName(info.completeBaseName());
    if (!writeJobFile(chosen))
        return;
    m_currentJob->setSavedState(stateOf(m_currentJob));
    m_currentJob->setFileOfRecord(info.absoluteFilePath(), FileDigest(chosen));
    m_currentJob->setIncompleteOfRecord(incompleteText());
    TellSaved(chosen, incompleteLead(), incompleteNotes());
    emit JobChanged(m_currentHeader->getFilePath());
}

// ------------------------------------------------------ loader
void pqCmodal::OpenJob(const QString& path)
{
    // Builds a job of a header alone, named after the file, and reads no model from it. Having no
    // data set is the mark by which refusesSavingWithoutModel knows such a job.
    auto* header = new CreateNewModel(nullptr);
    pqJob* job = newJob(header);
    job->setItemName("Job");
    m_rootItem->appendRow(job);
    // The job is named after the file name without its last extension, as
    // the solver names the job's outputs: "plate.v2.xmp" is "plate.v2".
    const QFileInfo info(path);
    job->setText(info.completeBaseName());
    m_currentHeader = header;
    header->setPath(info.absolutePath());
    header->setIdent(job->text());
    header->UpdateNewModelDialog();
    setCurrentJobIndex(job);
    connect(header, &CreateNewModel::IdentChanged, this, &pqCmodal::SetcurrentJobName);
    job->setSavedState(stateOf(job));
    job->setFileOfRecord(info.absoluteFilePath(), FileDigest(path));
}

// Builds a job with its data set, materials, components and bodies from a parsed file. It returns
// false only for a missing or foreign root, before anything has changed. Later problems are
// reported one by one, and the job stays with what could be read.
bool pqCmodal::LoadModelFile(LathwerkXmlElement* root, const QString& path, pqJob* replaced)
{
    if (!root)
        return false;
    if (root->name() != QLatin1String(kJobRoot)) {
        pqUserPrompt::errorMessage(nullptr, "Error !",
                                   "The job file cannot be loaded: " + path + ": its root element is '" +
                                       root->name() + "', not '" + kJobRoot + "'.");
        return false;
    }
    // Saving waits for the end of the loading; a loading that reports a
    // problem leaves a job that may not be saved over its file.
    struct Loading
    {
        // The destructor lowers the flag however the function is left. While it is up, saving and
        // deleteCurrentItem are refused.
        bool& flag;
        explicit Loading(bool& f) : flag(f) { flag = true; }
        ~Loading() { flag = false; }
    } loading(m_loading);
    // Compared with the count at the end: any problem reported in between marks the job as partly
    // loaded.
    const int problems = pqUserPrompt::problemCount();
    int row = m_rootItem->rowCount();
    // Only a top-level item of this model is replaced. Its row is read before the removal, so the
    // new job appears in the same place.
    if (replaced && replaced->model() == m_model && !replaced->parent()) {
        row = replaced->row();
        removeItem(replaced);
    }
    auto* header = new CreateNewModel(nullptr);
    pqJob* job = newJob(header);
    job->setItemName("Job");
    m_currentItem = job;
    m_rootItem->insertRow(row, job);
    const QFileInfo info(path);
    job->setText(info.completeBaseName());
    job->setItemName(info.completeBaseName());
    m_currentHeader = header;
    header->setPath(info.absolutePath());
    header->setIdent(job->text());
    // Read before the materials, because LoadMaterial asks the current header for the unit codes.
    header->LoadHeader(root);
    header->UpdateNewModelDialog();
    showDock();

    pqPreDataSet* set = newDataSet(job);
    job->add(set);
    showDock();
    expandCurrent();

    // Comes before the components and bodies, so that their material lists already hold the job's
    // materials.
    LoadMaterial(root);
    set->UnSerialModelState(root);

    for (int c = 0; c < root->nestedElementCount(); ++c) {
        LathwerkXmlElement* element = root->nestedElement(c);
        if (element->name() != QLatin1String("Component"))
            continue;
        LathwerkDialog* dialog = LathwerkDialogFactor::instance()->CreateDialog("Component");
        if (!dialog) {
            pqUserPrompt::errorMessage(nullptr, "Error !", "The component dialog is not available !");
            continue;
        }
        auto* component = new pqComponent;
        component->setIcon(ItemIcon());
        attach(component, dialog);
        component->UnSerialModelState(element);
        component->setItemName(component->text());
        component->setMaterialList();
        set->add(component);
        for (int b = 0; b < element->nestedElementCount(); ++b) {
            LathwerkXmlElement* e = element->nestedElement(b);
            const QString name = e->attribute("name").value_or(QString());
            const QString type = e->attribute("type").value_or(QString());
            // A body of a kind without a dialog is kept as written.
            LathwerkDialog* bodyDialog = LathwerkDialogFactor::instance()->CreateDialog(type);
            // An element that is not a Body is kept too, even if its type names a known dialog,
            // which is then discarded. Deleting null does nothing.
            if (!bodyDialog || e->name() != QLatin1String("Body")) {
                delete bodyDialog;
                bodyDialog = new LathwerkKeptBodyDialog;
            }
            auto* body = NewItem<pqBody>(name);
            bodyDialog->setWriteMatHelper(m_helper);
            attach(body, bodyDialog);
            // The list is filled first, so that the material named in the element can be found
            // when the element is read.
            body->setMaterialList();
            body->UnSerialModelState(e);
            component->add(body);
            showDock();
        }
    }
    // newDataSet made the data set the current item; the job becomes current again now that its
    // tree is complete.
    setCurrentJobIndex(job);
    connect(header, &CreateNewModel::IdentChanged, this, &pqCmodal::SetcurrentJobName);
    expandCurrent();

    const bool partly = pqUserPrompt::problemCount() != problems;
    // What the writer makes of the job now is what "unchanged" means at saving.
    pqJob* const current = m_currentJob;
    m_currentJob = job;
    // Taken once all values are in the dialogs, as it is the baseline for both the unsaved-edit
    // test and the kept input.
    std::unique_ptr<LathwerkXmlElement> loaded = snapshotJob();
    m_currentJob = current;
    // The text is made before the next line moves the snapshot away.
    job->setSavedState(StateText(*loaded, header));
    // The root belongs to the caller, so the kept input gets a clone of it.
    job->setKeptInput(std::make_shared<pqKeptInput>(root->clone(), std::move(loaded)));
    job->setFileOfRecord(info.absoluteFilePath(), FileDigest(path));
    if (partly)
        job->setPartlyLoadedFrom(info.absoluteFilePath());
    // Read whole, a job the checker or the solver refuses is said so now.
    tellLoadProblems(*root, info.absoluteFilePath());
    return true;
}

// Reads the Material elements into the current job's set and converts their values with the
// definition file's rows. Without that file or its density row no material is read at all, since
// the density of each one is converted by it.
void pqCmodal::LoadMaterial(LathwerkXmlElement* root)
{
    const QString definitionFile = pqXMLUtil::directoryOf("bin").absoluteFilePath("material_definition.def");
    const bool read = QFileInfo::exists(definitionFile) && m_definitions->readFile(definitionFile);
    const TermList* densityRows = read ? m_definitions->getCurrentParamete("Density", "Density") : nullptr;
    if (!densityRows || densityRows->isEmpty()) {
        pqUserPrompt::errorMessage(nullptr, "Error !",
                                   "The material definition file '" + definitionFile +
                                       "' cannot be read or defines no density; the job's materials are not read !");
        return;
    }
    // Copied by value, as m_definitions is asked for other lists below.
    const tagSTRUCT density = *densityRows->first();
    XML* target = GetCurrentXml();

    struct Category
    {
        const char* name;
        QStringList keywords;
        std::vector<int> counts;
    };
    Category categories[3] = {{"StrengthModel", {}, {}}, {"EquationOfState", {}, {}}, {"FailureModel", {}, {}}};
    for (Category& c : categories) {
        const int n = m_definitions->getCurrentSpinList(c.name, c.keywords);
        // Sized to the number of keywords before its raw pointer is handed on to be filled; entry
        // i belongs to keyword i.
        c.counts.assign(static_cast<size_t>(n), 0);
        if (n > 0)
            m_definitions->getCurrentTermArray(c.name, c.counts.data());
    }
    // Used as they stand only when there is no current header to give the job's own codes.
    int codes[3] = {6, 3, 3};
    if (m_currentHeader)
        m_currentHeader->GetTransParamete(codes);
    // Negated here and turned back in setParameters, so the two places must be changed together.
    int mass = -codes[0], length = -codes[1], time = -codes[2];

    for (int i = 0; i < root->nestedElementCount(); ++i) {
        const LathwerkXmlElement* element = root->nestedElement(i);
        if (element->name() != QLatin1String("Material"))
            continue;
        const LathwerkXmlElement* reference = pqXMLUtil::FindNestedElementByName(element, "ReferenceDensity");
        const LathwerkXmlElement* strength = pqXMLUtil::FindNestedElementByName(element, "StrengthModel");
        // Density and strength model are required. An absent equation of state or failure model is
        // allowed and recorded as "None".
        if (!reference || !strength) {
            // Only this element is skipped: later materials keep their names.
            pqUserPrompt::errorMessage(nullptr, "Error !",
                                       !reference ? "Element 'ReferenceDensity' does not exist !"
                                                  : "Element 'StrengthModel' does not exist !");
            continue;
        }
        const LathwerkXmlElement* eos = pqXMLUtil::FindNestedElementByName(element, "EquationOfState");
        const LathwerkXmlElement* failure = pqXMLUtil::FindNestedElementByName(element, "FailureModel");

        auto m = CMaterialPtr::create();
        m->Brush = QBrush(QColor(200, 200, 200), Qt::SolidPattern);
        m->Name = m->ListName = element->attribute("name").value_or(QString());
        m->DensityKeyword = "Density";
        m->DensityValue = XML::inverseTransformUnit(codes, density.M, density.L, density.T, density.UTM,
                                                    reference->attribute("value").value_or(QString()));
        m->DensityUnit = density.unit;
        m->DensityM = density.M;
        m->DensityL = density.L;
        m->DensityT = density.T;
        m->DensityUTM = density.UTM;
        // The position in the set, counted before adding: the first material gets "0", and a
        // skipped element leaves no gap.
        m->Number = QString::number(target->count());
        m->StrengthKeyword = strength->attribute("type").value_or(QString());
        m->EOSKeyword = eos ? eos->attribute("type").value_or(QString()) : QString("None");
        m->FailureKeyword = failure ? failure->attribute("type").value_or(QString()) : QString("None");

        const auto readModel = [&](Category& c, const LathwerkXmlElement* e, const QString& type,
                                   TermList& rows) {
            // The first row of each list holds the model type, or "None" when the element is
            // absent; the parameters follow it.
            auto first = tagSTRUCTPtr::create();
            first->keyword = e ? type : QString("None");
            rows.append(first);
            if (!e)
                return;
            if (c.keywords.contains(type))
                setParameters(c.keywords.size(), c.counts.data(), c.name, c.keywords, rows, e, mass, length, time);
            // A parameter the definition gives no row for (every parameter of
            // a model the editor does not list) keeps its value as the file
            // gives it, in the job's units, which its unit text names: shown
            // and written as it is, and carried to another job only in these
            // units. The bulk viscosity coefficients of every material are
            // pure numbers.
            for (int a = 0; a < e->attributeCount(); ++a) {
                const QString keyword = e->attributeName(a);
                // Skips the type, which is already the first row, and every parameter
                // setParameters converted. If the definition lists A and the file gives A and C,
                // only C is added here.
                if (keyword == QLatin1String("type") ||
                    std::any_of(rows.begin(), rows.end(), [&](const tagSTRUCTPtr& r) { return r->keyword == keyword; }))
                    continue;
                auto row = tagSTRUCTPtr::create();
                row->keyword = keyword;
                row->value = e->attributeValue(a);
                const bool ratio = keyword == QLatin1String("bq1") || keyword == QLatin1String("bq2");
                row->unit = ratio ? QStringLiteral("None") : XML::fileUnits(codes);
                row->M = row->L = row->T = row->UTM = "0";
                rows.append(row);
            }
        };
        // The indexes follow the order of categories above: 0 strength, 1 equation of state, 2
        // failure. Each call fills its own list, so the order of the calls does not matter.
        readModel(categories[1], eos, m->EOSKeyword, m->EOSTerms);
        readModel(categories[0], strength, m->StrengthKeyword, m->StrengthTerms);
        readModel(categories[2], failure, m->FailureKeyword, m->FailureTerms);
        target->addMaterial(m);
        m_controller->MaterialDialog.updateData();
    }
    // Refreshed once at the end, when the set is complete.
    if (m_settings)
        m_settings->setMaterialList();
}

// Writes every job of the tree, not only the current one, each as a child element named after it.
// A job shown as "Job 1" becomes the element "Job_1".
void pqCmodal::saveState(LathwerkXmlElement* element)
{
    for (int i = 0; i < m_rootItem->rowCount(); ++i) {
        auto* job = static_cast<pqBody*>(m_rootItem->child(i));
        LathwerkXmlElement* e = element->addNestedElement(pqXmlName(job->text()));
        job->SerialModelState(e);
    }
}
