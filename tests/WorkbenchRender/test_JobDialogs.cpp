// The dock's dialog of an item (a body, a component, the data set's
// settings) whose job goes or changes while it is shown: the job deleted,
// read again from its file, a new job made, the window closed. Nothing
// crashes, and the dock never keeps the dialog of an item that is gone.
#include "WorkbenchRender/WindowFixture.h"

#include "LathwerkDialog.h"
#include "pqBody.h"

#include <QDockWidget>
#include <QFile>
#include <QPointer>
#include <QScrollArea>
#include <functional>

namespace {

class JobDialogs : public WindowTest
{
protected:
    JobDialogs() : WindowTest({"work"}) {}
    QString Copied(const QString& example)
    {
        const QString copy = Path("work/" + QFileInfo(example).fileName());
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(QStringLiteral(ORVANTIDE_SOURCE_DIR "/examples/") + example, copy));
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        return copy;
    }
    pqBody* FirstOfKind(const QString& job, const QString& type) const
    {
        std::function<pqBody*(pqBody*)> find = [&](pqBody* item) -> pqBody* {
            if (item->getType() == type)
                return item;
            for (int r = 0; r < item->rowCount(); ++r)
                if (pqBody* b = find(item->child(r)))
                    return b;
            return nullptr;
        };
        QStandardItem* root = Document()->GetRootItem();
        for (int i = 0; i < root->rowCount(); ++i)
            if (root->child(i)->text() == job)
                return find(static_cast<pqBody*>(root->child(i)));
        return nullptr;
    }
};

} // namespace

TEST_F(JobDialogs, AnItemsDialogWhoseJobGoesOrChangesCrashesNothing)
{
    for (const char* kind : {"pqBody", "pqComponent", "pqPreDataSet"})
        for (const Way way : {Delete, LoadAgain, NewJob, CloseWindow}) {
            SCOPED_TRACE(std::string(kind) + " / " + WayName(way));
            window.reset();
            OpenWindow();
            prompts.answers.clear();
            const QString file = Copied("steel-impact/steel_impact.xmp");
            LoadJob(file);
            LoadJob(Copied("block-impact/block_impact.xmp"));
            pqBody* item = FirstOfKind("steel_impact", kind);
            ASSERT_NE(item, nullptr);
            PressInTree(Controller()->TreeView, item);
            QPointer<LathwerkDialog> dialog = item->getBodyDlg();
            ASSERT_TRUE(dialog);
            ASSERT_EQ(Controller()->DockWidget->widget(), dialog->getScrollArea());
            if (way == Delete)
                PressInTree(Controller()->TreeView, FirstOfKind("steel_impact", "pqJob"));
            if (!EndCurrentJob(way, file))
                continue;
            QApplication::processEvents();
            const bool gone = way != NewJob;
            EXPECT_EQ(JobNames().size(), way == Delete ? 2 : way == NewJob ? 4 : 3);
            if (gone && dialog)
                EXPECT_FALSE(dialog->isVisible());
            if (gone && dialog && dialog->getScrollArea())
                EXPECT_NE(Controller()->DockWidget->widget(), dialog->getScrollArea());
            // The dock shows the dialog of the item now current.
            if (pqBody* current = Document()->getCurrentBody())
                if (current->getBodyDlg())
                    EXPECT_EQ(Controller()->DockWidget->widget(), current->getBodyDlg()->getScrollArea());
        }
}
