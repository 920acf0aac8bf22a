// The job tree view driven with the mouse and keyboard on its viewport, and
// the interaction modes behind it.
#include "Model/ModelFixtures.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Job1 > PreDataSet > component1 (B1, B2), component2 (B3), in a shown view.
struct Tree : Document
{
    // The pointers are read once while the tree is built. After a move or a deletion the tests
    // fetch the item again through child(), because its row, and perhaps the object, is no longer
    // the one noted here.
    pqBody *set, *c1, *c2, *b1, *b2, *b3;
    Tree()
    {
        modal->createDefaultJob();
        set = job(0)->child(0);
        // createComponent() and createBody() act on the selected item, so the parent is selected
        // anew before each call. Otherwise the result would depend on what the previous creation
        // left selected.
        for (int i = 0; i < 2; ++i) {
            select(set);
            modal->createComponent();
        }
        c1 = set->child(0);
        c2 = set->child(1);
        select(c1);
        modal->createBody("Block");
        select(c1);
        modal->createBody("Block");
        select(c2);
        modal->createBody("Block");
        b1 = c1->child(0);
        b2 = c1->child(1);
        b3 = c2->child(0);
        // The view has to be sized, shown, expanded and laid out before at() is used: visualRect()
        // gives an empty rectangle for an item under a collapsed parent, and the mouse events
        // would miss it.
        tree->resize(400, 400);
        tree->show();
        tree->expandAll();
        QApplication::processEvents();
    }
    // visualRect() answers in viewport coordinates, which is why press() and release() send their
    // events to the viewport and not to the tree itself.
    QPoint at(pqBody* item) const { return tree->visualRect(item->index()).center(); }
    // Press and release are separate so that a drag can be played as a press on one item and a
    // release on another, with no move events between.
    void press(pqBody* item, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mousePress(tree->viewport(), b, {}, at(item));
    }
    void release(pqBody* item, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mouseRelease(tree->viewport(), b, {}, at(item));
    }
    // An item view opens its editor as a child of the viewport. Line edits that exist but are
    // hidden do not count as editing.
    bool editing() const
    {
        for (QLineEdit* e : tree->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                return true;
        return false;
    }
    // The cast gives null while the current mode is of another type, and the callers use the
    // result unchecked, so they must run in the editing mode.
    pqEditModelCommand* edit() const { return qobject_cast<pqEditModelCommand*>(modal->getAbstractCommand()); }
    // The menu keeps entries that do not suit the clicked item as hidden actions, so those are
    // skipped; a separator is written as "|".
    QStringList visibleEntries() const
    {
        QStringList names;
        for (QAction* a : edit()->menu()->actions())
            if (a->isVisible())
                names << (a->isSeparator() ? QString("|") : a->text());
        return names;
    }
};
} // namespace

TEST(TreeView, ContextMenuEntriesPerItemType)
{
    pqUserPromptRecorder prompts;
    Tree t;
    const struct
    {
        pqBody* Tree::*item;
        QStringList entries;
    } cases[] = {
        {&Tree::set, {"New", "Save", "Save As ..."}},
        {&Tree::c1,
         {"Delete", "Save", "Save As ...", "|", "New Block", "New Cylinder", "New Ogive", "New Sphere",
          "New User-Defined"}},
        {&Tree::b1, {"Delete", "Save", "Save As ..."}},
    };
    for (const auto& c : cases) {
        t.press(t.*c.item, Qt::RightButton);
        t.release(t.*c.item, Qt::RightButton);
        EXPECT_TRUE(t.edit()->menu()->isVisible());
        EXPECT_EQ(t.visibleEntries(), c.entries);
        // Hidden again so that the visibility check of the next round proves that round's own
        // click.
        t.edit()->menu()->hide();
    }
    // A job shows "New" and "Delete".
    t.press(t.job(0), Qt::RightButton);
    t.release(t.job(0), Qt::RightButton);
    EXPECT_EQ(t.visibleEntries(), QStringList({"New", "Delete", "Save", "Save As ..."}));
    t.edit()->menu()->hide();
}

TEST(TreeView, NewOnJobAddsJobAndOnDataSetAComponent)
{
    pqUserPromptRecorder prompts;
    Tree t;
    t.press(t.job(0), Qt::RightButton);
    t.release(t.job(0), Qt::RightButton);
    // The slot is called directly, after a right click has opened the menu on the item. The same
    // slot adds a job on a job and a component on a data set.
    t.edit()->onNewJob();
    t.edit()->menu()->hide();
    EXPECT_EQ(t.modal->GetRootItem()->rowCount(), 2);
    EXPECT_EQ(t.job(1)->text(), "Job2");

    // The new job changes the rows, so the tree is expanded and laid out again before the data
    // set's position is taken.
    t.tree->expandAll();
    QApplication::processEvents();
    t.press(t.set, Qt::RightButton);
    t.release(t.set, Qt::RightButton);
    t.edit()->onNewJob();
    t.edit()->menu()->hide();
    EXPECT_EQ(t.set->rowCount(), 3);
    EXPECT_EQ(t.set->child(2)->text(), "component3");
}

TEST(TreeView, DraggingMovesBodiesOnly)
{
    pqUserPromptRecorder prompts;
    Tree t;
    LathwerkDialog* dialog = t.b1->getBodyDlg();
    const QString name = t.b1->text();
    // B1 of C1 released over B3 of C2: B1 goes to the end of C2.
    t.press(t.b1);
    t.release(t.b3);
    ASSERT_EQ(t.c2->rowCount(), 2);
    // The moved body is read from its new parent and recognised by its name and its dialog, not by
    // the pointer b1.
    pqBody* moved = t.c2->child(1);
    EXPECT_EQ(moved->text(), name);
    EXPECT_EQ(moved->getBodyDlg(), dialog);
    EXPECT_EQ(dialog->GetBody(), moved);
    EXPECT_EQ(t.modal->getCurrentBody(), moved);
    EXPECT_EQ(t.c1->rowCount(), 1);

    // Released over its own component: to the end of it.
    pqBody* b2 = t.c1->child(0);
    const QString b2Name = b2->text();
    t.press(b2);
    t.release(t.c1);
    EXPECT_EQ(t.c1->rowCount(), 1);
    EXPECT_EQ(t.c1->child(0)->text(), b2Name);

    // Components and data sets do not move.
    t.press(t.c2);
    t.release(t.c1);
    t.press(t.set);
    t.release(t.c1);
    EXPECT_EQ(t.set->rowCount(), 2);
    EXPECT_EQ(t.c2->rowCount(), 2);

    // The drag mode moves the same way.
    t.modal->setCurrentCommand(0);
    // C2 now holds B3 and then the body dragged in before, so child(1) is that body on its way
    // back to C1.
    pqBody* last = t.c2->child(1);
    const QString lastName = last->text();
    t.press(last);
    t.release(t.c1);
    EXPECT_EQ(t.c1->child(t.c1->rowCount() - 1)->text(), lastName);
}

TEST(TreeView, DeleteModeAndDeleteKey)
{
    pqUserPromptRecorder prompts;
    Tree t;
    // In this mode the press alone deletes, without a question, and a component is left as it is.
    t.modal->setCurrentCommand(1);
    t.press(t.c1);
    EXPECT_EQ(t.set->rowCount(), 2);
    t.press(t.b3);
    EXPECT_EQ(t.c2->rowCount(), 0);
    EXPECT_TRUE(prompts.requests.empty());

    t.modal->setCurrentCommand(2);
    t.press(t.b2);
    t.release(t.b2);
    // The answer is queued before the key goes down, since the question is asked and answered
    // inside keyClick().
    prompts.answerButton(QMessageBox::Yes);
    QTest::keyClick(t.tree.get(), Qt::Key_Delete);
    EXPECT_EQ(t.c1->rowCount(), 1);
    EXPECT_EQ(t.modal->getCurrentBody(), t.c1);
}

TEST(TreeView, DoubleClickEditsBodiesNotJobs)
{
    pqUserPromptRecorder prompts;
    Tree t;
    t.press(t.job(0));
    t.release(t.job(0));
    QTest::mouseDClick(t.tree->viewport(), Qt::LeftButton, {}, t.at(t.job(0)));
    // The job is tried first: the body's double click leaves an editor open, which would make this
    // check fail.
    EXPECT_FALSE(t.editing());
    t.press(t.b1);
    t.release(t.b1);
    QTest::mouseDClick(t.tree->viewport(), Qt::LeftButton, {}, t.at(t.b1));
    EXPECT_TRUE(t.editing());
}
