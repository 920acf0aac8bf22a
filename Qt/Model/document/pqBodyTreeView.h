/*
 * Declares the job tree's view and the exchangeable commands that give its input a meaning. The
 * document holds one command at a time and deletes it when the mode changes. A command needs
 * setModal before it receives events, because it changes the tree only through the document.
 */
#pragma once
// The job tree view and its interaction modes: the view hands every mouse and
// key event first to the document's current mode.
#include "lathwerk_export.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <QTreeView>

class QAction;
class QMenu;
class QStandardItem;
class QTreeWidgetItem;
class pqBody;
class pqCmodal;

// The base of the modes: every handler does nothing until a subclass overrides it, so a mode
// answers only the events it needs.
class LATHWERK_EXPORT pqAbstractCommand : public QObject
{
    Q_OBJECT
public:
    void setModal(pqCmodal* modal) { m_modal = modal; }
    pqCmodal* getModal() const { return m_modal; }
    virtual void mousePressEvent(QMouseEvent*) {}
    virtual void mouseMoveEvent(QMouseEvent*) {}
    virtual void mouseReleaseEvent(QMouseEvent*) {}
    virtual void mouseDoubleClickEvent(QMouseEvent*) {}
    virtual void keyPressEvent(QKeyEvent*) {}

protected:
    // The tree item under a point of the tree view's viewport, or null.
    pqBody* itemAt(const QPoint& pos) const;
    // Moves the pressed body onto the target as the edit and drag modes do.
    void moveBody(const QPersistentModelIndex& pressed, const QPoint& releasePos);

    // Not owned; the document owns the command instead.
    pqCmodal* m_modal = nullptr;
};

// The full editing mode: selects on press, opens a menu on right release, moves a body on left
// release and deletes with the Delete key.
class LATHWERK_EXPORT pqEditModelCommand : public pqAbstractCommand
{
    Q_OBJECT
public:
    pqEditModelCommand();
    ~pqEditModelCommand() override;
    QMenu* menu() const { return m_menu; }
    // Sets the menu entries' visibility for an item kind ("pqJob", ...).
    void prepareMenu(const QString& type);

public slots:
    void mousePressEvent(QMouseEvent* event) override;
    // Overridden empty, like the double click below: neither event changes anything in this mode.
    void mouseMoveEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent*) override {}
    void keyPressEvent(QKeyEvent* event) override;
    void onNewJob();
    void onNewBlock();
    void onNewCylinder();
    void onNewSphere();
    void onNewOgive();
    void onNewUserDefined();
    void onSaveJob();
    void onSaveJobAs();
    void Delete();

private:
    void newBody(const QString& type, bool onlyOnComponent);
    pqBody* pressedItem() const;

    QMenu* m_menu = nullptr;
    // Persistent, so that rows inserted or removed after the press keep it on its item or make it
    // invalid.
    QPersistentModelIndex m_pressed;
    QAction *m_delete, *m_new, *m_save, *m_saveAs, *m_separator, *m_block, *m_cylinder, *m_sphere, *m_ogive,
        *m_userDefined;
};

// Drags with the left button and nothing else: press picks the body, release drops it.
class LATHWERK_EXPORT pqDrayBodyCommand : public pqAbstractCommand
{
    Q_OBJECT
public:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPersistentModelIndex m_pressed;
};

// Each left press on a body deletes it.
class LATHWERK_EXPORT pqDeleteModalCommand : public pqAbstractCommand
{
    Q_OBJECT
public:
    void mousePressEvent(QMouseEvent* event) override;
};

class LATHWERK_EXPORT pqBodyTreeView : public QTreeView
{
    Q_OBJECT
public:
    pqBodyTreeView();
    void setDataModal(pqCmodal* modal);
    pqCmodal* getDataModal() const { return m_modal; }
    void updateData() { show(); }
    void setCurrentJobIndex(QStandardItem* item);

public slots:
    pqBody* GetCurrentSelectBody() const;
    void name(QTreeWidgetItem* item, int column);
    void pressedSlot(const QModelIndex&) {}

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Left empty, so QTreeView does not see mouse moves and cannot extend the selection or start
    // its own drag.
    void mouseMoveEvent(QMouseEvent*) override {}
    void keyPressEvent(QKeyEvent* event) override;

private:
    pqCmodal* m_modal = nullptr;
};
