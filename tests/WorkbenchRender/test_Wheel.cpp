// The mouse wheel over a combo box or a spin box the user has not given
// focus scrolls the panel and leaves the value; once focused by a click or
// Tab, the box takes the wheel. Every such box of the window and its
// dialogs is focused by a click or Tab only, never by the wheel.
#include "WorkbenchRender/WindowFixture.h"

#include "LathwerkDialog.h"
#include "pqBody.h"
#include "pqBodyTreeView.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QStandardItem>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

namespace {

// One notch of the wheel (down) over the widget's middle, delivered as the
// window system delivers it: focus by policy first, then to the widget and
// on to its parents while none takes it.
void WheelDown(QWidget* widget)
{
    const QPoint at = widget->rect().center();
    QWheelEvent wheel(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(widget, &wheel);
    QApplication::processEvents();
}

class Wheel : public WindowTest
{
protected:
    // The window active, as under the user's hand: focus can be given.
    void SetUp() override
    {
        WindowTest::SetUp();
        window->resize(1000, 600);
        QApplication::setActiveWindow(window.get());
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Presses the item in the job tree as a user does: its panel fills the dock.
    void Press(QStandardItem* item)
    {
        pqBodyTreeView* tree = Controller()->TreeView;
        tree->expandAll();
        PressInTree(tree, item);
    }
    // The dock's panel (the scroll area) of the job's data set, on the tab of that title.
    QScrollArea* DataSetPanel(const QString& tab)
    {
        auto* set = static_cast<pqBody*>(Document()->GetRootItem()->child(0)->child(0));
        Press(set);
        auto* tabs = set->getBodyDlg()->findChild<QTabWidget*>("tabWidget");
        for (int i = 0; tabs && i < tabs->count(); ++i)
            if (tabs->tabText(i) == tab)
                tabs->setCurrentIndex(i);
        QApplication::processEvents();
        return set->getBodyDlg()->getScrollArea();
    }
};

} // namespace

// Grid tab of the data set: the wheel over x1's boundary (Free) scrolls the
// panel; clicked first, the box goes to the next boundary and the panel stays.
TEST_F(Wheel, OverAnUnfocusedComboBoxItScrollsThePanel)
{
    QScrollArea* panel = DataSetPanel("Grid");
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(ui->dockWidget_2->widget(), panel);
    auto* x1 = panel->findChild<QComboBox*>("comboBox_2");
    ASSERT_NE(x1, nullptr);
    ASSERT_TRUE(x1->isVisible());
    ASSERT_EQ(x1->currentText(), "Free");
    QScrollBar* bar = panel->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the panel does not scroll";
    panel->ensureWidgetVisible(x1);
    Controller()->TreeView->setFocus();
    const int before = bar->value();

    WheelDown(x1);
    EXPECT_EQ(x1->currentText(), "Free");
    EXPECT_FALSE(x1->hasFocus());
    EXPECT_GT(bar->value(), before);

    // Given focus (as a click gives it), the box takes the wheel.
    panel->ensureWidgetVisible(x1);
    x1->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(x1->hasFocus());
    const int shown = bar->value();
    WheelDown(x1);
    EXPECT_EQ(x1->currentText(), "Fixed");
    EXPECT_EQ(bar->value(), shown);
}

// A spin box of a component's panel (its point radius) alike.
TEST_F(Wheel, OverAnUnfocusedSpinBoxItKeepsItsValue)
{
    Press(Document()->GetRootItem()->child(0)->child(0));
    ui->actionContact_Component->trigger();
    auto* component = static_cast<pqBody*>(Document()->getCurrentBody());
    ASSERT_NE(component, nullptr);
    QApplication::processEvents();
    QScrollArea* panel = component->getBodyDlg()->getScrollArea();
    ASSERT_EQ(ui->dockWidget_2->widget(), panel);
    auto* tabs = panel->findChild<QTabWidget*>("tabWidget");
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(1);
    ASSERT_EQ(tabs->tabText(1), "Display");
    auto* box = panel->findChild<QSpinBox*>("spinBox_2");
    ASSERT_NE(box, nullptr);
    QApplication::processEvents();
    ASSERT_TRUE(box->isVisible());
    ASSERT_EQ(box->value(), 5);
    panel->ensureWidgetVisible(box);
    Controller()->TreeView->setFocus();
    const int value = box->value();

    WheelDown(box);
    EXPECT_EQ(box->value(), value);
    EXPECT_FALSE(box->hasFocus());

    // Tabbed into, it takes the wheel.
    box->setFocus(Qt::TabFocusReason);
    WheelDown(box);
    EXPECT_EQ(box->value(), value - 1);
}

// With the material manager and the settings shown too: every combo box and
// spin box there is focused by a click or Tab, not by the wheel.
TEST_F(Wheel, NoBoxOfTheWindowOrItsDialogsTakesFocusFromTheWheel)
{
    ui->actionMaterial->trigger();
    ui->actionEditSettings->trigger();
    QApplication::processEvents();
    int boxes = 0;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (!qobject_cast<QComboBox*>(widget) && !qobject_cast<QAbstractSpinBox*>(widget))
            continue;
        widget->ensurePolished();
        ++boxes;
        EXPECT_NE(widget->focusPolicy(), Qt::WheelFocus) << widget->objectName().toStdString();
    }
    EXPECT_GT(boxes, 20);
}
