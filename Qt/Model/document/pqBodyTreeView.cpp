/*
 * Turns mouse and key input on the job tree into changes of the document. The view passes press,
 * release, key and some double-click events to the document's current command, and then to
 * QTreeView. A command finds the item under the pointer, keeps it as a persistent index between
 * press and release, and asks pqCmodal to select, create, move, delete or save. Menu entries reach
 * the same pqCmodal calls through slots, so the rules on what may be created or deleted are
 * applied there as well.
 */
#include "pqBodyTreeView.h"

#include "LathwerkDialog.h"
#include "pqBody.h"
#include "pqCmodal.h"
#include "vtkModelControll.h"

#include <QDockWidget>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTreeWidgetItem>

// Blank space in the tree gives an invalid index and so null. The cast relies on pqCmodal filling
// the model with pqBody and its subclasses alone.
pqBody* pqAbstractCommand::itemAt(const QPoint& pos) const
{
    if (!m_modal || !m_modal->getTreeView())
        return nullptr;
    const QModelIndex index = m_modal->getTreeView()->indexAt(pos);
    return index.isValid() ? static_cast<pqBody*>(m_modal->GetStandardItemModel()->itemFromIndex(index)) : nullptr;
}

// Only an item whose type is exactly "pqBody" moves: components, data sets and jobs report their
// own type names and are left alone. A release over the pressed item itself is a plain click and
// ends here.
void pqAbstractCommand::moveBody(const QPersistentModelIndex& pressed, const QPoint& releasePos)
{
    // The index turns invalid when its row is removed between press and release.
    if (!pressed.isValid())
        return;
    auto* body = static_cast<pqBody*>(m_modal->GetStandardItemModel()->itemFromIndex(pressed));
    pqBody* target = itemAt(releasePos);
    if (!body || !target || target == body || body->getType() != QLatin1String("pqBody"))
        return;
    m_modal->moveBody(body, target);
}

// ------------------------------------------------------ pqEditModelCommand
pqEditModelCommand::pqEditModelCommand() : m_menu(new QMenu)
{
    // The actions are children of this command. The menu only lists them, so deleting the menu
    // leaves them to QObject.
    m_delete = new QAction("Delete", this);
    m_new = new QAction("New", this);
    m_save = new QAction("Save", this);
    m_saveAs = new QAction("Save As ...", this);
    // The separator is an action of its own so that prepareMenu can hide it together with the body
    // entries below it.
    m_separator = new QAction(this);
    m_separator->setSeparator(true);
    m_block = new QAction("New Block", this);
    m_cylinder = new QAction("New Cylinder", this);
    m_sphere = new QAction("New Sphere", this);
    m_ogive = new QAction("New Ogive", this);
    m_userDefined = new QAction("New User-Defined", this);
    m_menu->addActions({m_new, m_delete, m_save, m_saveAs, m_separator, m_block, m_cylinder, m_ogive, m_sphere,
                        m_userDefined});
    connect(m_new, &QAction::triggered, this, &pqEditModelCommand::onNewJob);
    connect(m_delete, &QAction::triggered, this, &pqEditModelCommand::Delete);
    connect(m_save, &QAction::triggered, this, &pqEditModelCommand::onSaveJob);
    connect(m_saveAs, &QAction::triggered, this, &pqEditModelCommand::onSaveJobAs);
    connect(m_block, &QAction::triggered, this, &pqEditModelCommand::onNewBlock);
    connect(m_cylinder, &QAction::triggered, this, &pqEditModelCommand::onNewCylinder);
    connect(m_sphere, &QAction::triggered, this, &pqEditModelCommand::onNewSphere);
    connect(m_ogive, &QAction::triggered, this, &pqEditModelCommand::onNewOgive);
    connect(m_userDefined, &QAction::triggered, this, &pqEditModelCommand::onNewUserDefined);
}

// The menu was made without a parent, so nothing else deletes it.
pqEditModelCommand::~pqEditModelCommand() { delete m_menu; }

// Null after a press on blank space, and also once the pressed item has been removed from the
// tree, since the persistent index is then invalid.
pqBody* pqEditModelCommand::pressedItem() const
{
    if (!m_pressed.isValid() || !m_modal)
        return nullptr;
    return static_cast<pqBody*>(m_modal->GetStandardItemModel()->itemFromIndex(m_pressed));
}

// Reacts to every mouse button, so a right press also selects the item its menu will act on. A
// press on blank space forgets the former item and changes nothing else.
void pqEditModelCommand::mousePressEvent(QMouseEvent* event)
{
    pqBody* item = itemAt(event->pos());
    m_pressed = item ? QPersistentModelIndex(item->index()) : QPersistentModelIndex();
    if (!item)
        return;
    m_modal->setCurrentJobIndex(item);
    // setCurrentJobIndex returns early for a component or body of the job already current, without
    // recording it as the current item, so the item is handed over separately here.
    m_modal->setCurrentSelectBody(item);
    // A component's dialog lists its bodies afresh.
    if (item->getType() == QLatin1String("pqComponent") && item->getBodyDlg())
        item->getBodyDlg()->updateData();
    // The dock shows the item's dialog under a title naming its kind.
    if (vtkModelControll* facade = m_modal->getControll())
        facade->setDockModelDialog();
    m_modal->updataView();
}

// A body is left with Delete, Save and Save As. Delete is hidden for a data set because
// deleteCurrentItem refuses one, and the block to user-defined entries show for a component alone.
void pqEditModelCommand::prepareMenu(const QString& type)
{
    const bool job = type == QLatin1String("pqJob"), set = type == QLatin1String("pqPreDataSet"),
               component = type == QLatin1String("pqComponent");
    m_new->setVisible(job || set);
    m_delete->setVisible(!set);
    for (QAction* a : {m_separator, m_block, m_cylinder, m_sphere, m_ogive, m_userDefined})
        a->setVisible(component);
}

// The right button opens the menu for the item that was pressed, even if the pointer has moved off
// it since. The left button ends a possible drag.
void pqEditModelCommand::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        if (pqBody* item = pressedItem()) {
            prepareMenu(item->getType());
            m_menu->popup(event->globalPos());
        }
    } else if (event->button() == Qt::LeftButton) {
        moveBody(m_pressed, event->pos());
    }
}

// Deletes the item selected in the tree, which deleteCurrentItem looks up itself, not the item
// last pressed.
void pqEditModelCommand::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete && m_modal)
        m_modal->deleteCurrentItem();
}

// One menu entry serves two kinds: on a job it adds another job, on a data set it adds a
// component.
void pqEditModelCommand::onNewJob()
{
    pqBody* item = pressedItem();
    if (!item)
        return;
    if (item->getType() == QLatin1String("pqJob"))
        m_modal->createJob();
    else if (item->getType() == QLatin1String("pqPreDataSet"))
        m_modal->createComponent();
}

// With onlyOnComponent the pressed item must be a component. Without it createBody judges the
// selected item alone: it takes a body as standing for its component and reports an error for
// other kinds.
void pqEditModelCommand::newBody(const QString& type, bool onlyOnComponent)
{
    pqBody* item = pressedItem();
    if (!onlyOnComponent || (item && item->getType() == QLatin1String("pqComponent")))
        m_modal->createBody(type);
    m_modal->updataView();
}

void pqEditModelCommand::onNewBlock() { newBody("Block", true); }
void pqEditModelCommand::onNewCylinder() { newBody("Cylinder", true); }
void pqEditModelCommand::onNewSphere() { newBody("Sphere", true); }
void pqEditModelCommand::onNewOgive() { newBody("Ogive", true); }
// "Point" is the dialog type; createBody shows such a body in the tree as "UserDefined" with a
// number.
void pqEditModelCommand::onNewUserDefined() { newBody("Point", false); }
void pqEditModelCommand::onSaveJob() { m_modal->SaveJob(); }
void pqEditModelCommand::onSaveJobAs() { m_modal->SaveJobAs(); }
void pqEditModelCommand::Delete() { m_modal->deleteCurrentItem(); }

// ------------------------------------------------------- pqDrayBodyCommand
void pqDrayBodyCommand::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pqBody* item = itemAt(event->pos());
    m_pressed = item ? QPersistentModelIndex(item->index()) : QPersistentModelIndex();
}

void pqDrayBodyCommand::mouseReleaseEvent(QMouseEvent* event)
{
    // After a move the pressed row is gone and its index invalid, so another release without a new
    // press moves nothing.
    if (event->button() == Qt::LeftButton)
        moveBody(m_pressed, event->pos());
}

// ---------------------------------------------------- pqDeleteModalCommand
void pqDeleteModalCommand::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pqBody* item = itemAt(event->pos());
    // Deletes at once, without the question deleteCurrentItem asks; other kinds of item are
    // ignored.
    if (item && item->getType() == QLatin1String("pqBody")) {
        m_modal->removeItem(item);
        m_modal->removeModel();
    }
}

// ---------------------------------------------------------- pqBodyTreeView
pqBodyTreeView::pqBodyTreeView()
{
    // GetCurrentSelectBody takes the first selected index, which is the whole answer only while
    // one item at most can be selected.
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTreeView::pressed, this, &pqBodyTreeView::pressedSlot);
}

void pqBodyTreeView::setDataModal(pqCmodal* modal)
{
    m_modal = modal;
    setModel(modal->GetStandardItemModel());
}

// Sets the current index and the selection together: pqCmodal reads the one in setCurrentJobIndex
// and the other through GetCurrentSelectBody.
void pqBodyTreeView::setCurrentJobIndex(QStandardItem* item)
{
    if (!item)
        return;
    const QModelIndex index = item->index();
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

pqBody* pqBodyTreeView::GetCurrentSelectBody() const
{
    if (!m_modal || !selectionModel())
        return nullptr;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return nullptr;
    return static_cast<pqBody*>(m_modal->GetStandardItemModel()->itemFromIndex(selected.first()));
}

void pqBodyTreeView::name(QTreeWidgetItem* item, int)
{
    if (item)
        item->setText(0, "new");
    show();
}

// The command runs before QTreeView, so an item it deletes is already gone when the base class
// looks up what lies under the pointer.
void pqBodyTreeView::mousePressEvent(QMouseEvent* event)
{
    if (m_modal && m_modal->getAbstractCommand())
        m_modal->getAbstractCommand()->mousePressEvent(event);
    QTreeView::mousePressEvent(event);
}

void pqBodyTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_modal && m_modal->getAbstractCommand())
        m_modal->getAbstractCommand()->mouseReleaseEvent(event);
    QTreeView::mouseReleaseEvent(event);
}

// On a job, or with no current item, the event stops here, so QTreeView does not expand or
// collapse a job on a double click.
void pqBodyTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!m_modal || !m_modal->HasChildren() || !m_modal->getCurrentBody() ||
        m_modal->getCurrentBody()->getType() == QLatin1String("pqJob"))
        return;
    m_modal->getAbstractCommand()->mouseDoubleClickEvent(event);
    QTreeView::mouseDoubleClickEvent(event);
}

void pqBodyTreeView::keyPressEvent(QKeyEvent* event)
{
    if (m_modal && m_modal->getAbstractCommand())
        m_modal->getAbstractCommand()->keyPressEvent(event);
    QTreeView::keyPressEvent(event);
}
