// The line-edit value binder and the workbench's text/number conversion.
#include "pqBodyPropertyPass.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <limits>

namespace {
void FocusOut(QLineEdit* field)
{
    // sendEvent delivers at once, so installed event filters have run when this returns and the
    // event can live on the stack. The field needs neither a window nor real focus.
    QFocusEvent event(QEvent::FocusOut);
    QApplication::sendEvent(field, &event);
}

struct Calls
{
    int count = 0;
    // The callback is a plain function, so the object comes back through the void pointer given to
    // setVoid, which must really point to a Calls.
    static void Count(void* self) { ++static_cast<Calls*>(self)->count; }
};
} // namespace

TEST(Binder, FocusOutRefreshesEveryValueAndCallsBackOnce)
{
    QLineEdit a, b, c;
    pqBodyPropertyPass binder;
    binder.add(&a, 1.0);
    binder.add(&b, 2.0);
    binder.add(&c, 10.0);
    binder.installFilter();
    Calls calls;
    binder.setUpdateEvent(&Calls::Count);
    binder.setVoid(&calls);
    binder.valueToString();
    EXPECT_EQ(a.text(), "1");
    EXPECT_EQ(c.text(), "10");

    b.setText("2.5");
    // Only b loses focus below, yet c must be read again too: its value drops from 10 to 0.
    c.setText("abc");
    FocusOut(&b);
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(binder.getValueForIndex(1), 2.5);
    EXPECT_EQ(binder.getValueForIndex(2), 0.0); // not a number reads as 0
    EXPECT_EQ(binder.getCurrentLineEdit(), &b);
    EXPECT_EQ(binder.getCurrentValue(), 2.5);
    // The event is never consumed.
    QFocusEvent focusOut(QEvent::FocusOut);
    // Calling the filter directly runs it a second time, so the count goes from 1 to 2.
    EXPECT_FALSE(binder.eventFilter(&b, &focusOut));
    EXPECT_EQ(calls.count, 2);
}

TEST(Binder, SetValueTouchesTheFirstEntryOnlyAndNotTheText)
{
    QLineEdit a, other;
    pqBodyPropertyPass binder;
    binder.add(&a, 1.0);
    binder.add(&a, 2.0); // registered twice
    binder.valueToString();
    // Only entry 0 changes, from 1 to 7; the field keeps the 2 written by valueToString.
    binder.setValue(&a, 7.0);
    binder.setValue(&other, 9.0); // not registered: nothing changes
    EXPECT_EQ(binder.getValueForIndex(0), 7.0);
    EXPECT_EQ(binder.getValueForIndex(1), 2.0);
    EXPECT_EQ(a.text(), "2"); // the last entry wrote last
    EXPECT_TRUE(binder.isKindofLineEdits(&a));
    EXPECT_FALSE(binder.isKindofLineEdits(&other));
}

TEST(Binder, FocusOutWithoutCallbackOnlyRefreshes)
{
    QLineEdit a;
    pqBodyPropertyPass binder;
    binder.add(&a, 1.0);
    binder.installFilter();
    a.setText("3e2");
    FocusOut(&a);
    EXPECT_EQ(binder.getValueForIndex(0), 300.0);
}

TEST(Binder, TextAndNumberConversion)
{
    QStringList texts;
    // Fifteen significant digits are printed, so 0.1 shows no rounding noise and a third ends
    // after fifteen threes.
    const double values[] = {0.1, 3, 1.0 / 3.0, -2.5e-12, 1e20};
    pqBodyPropertyPass::ValuesToStrings(values, 5, texts);
    EXPECT_EQ(texts, QStringList({"0.1", "3", "0.333333333333333", "-2.5e-12", "1e+20"}));

    const struct
    {
        const char* text;
        double value;
    } cases[] = {{"2.5", 2.5}, {" 4 ", 4}, {"abc", 0}, {"", 0}, {"1,5", 0}, {"inf", 0}, {"nan", 0}, {"1e400", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pqBodyPropertyPass::toValue(c.text), c.value);
    }
    // Starting at -1 shows that the unreadable "x" really stores 0 and is not just skipped.
    double out[2] = {-1, -1};
    pqBodyPropertyPass::StringsToValues({"0.1", "x"}, out);
    EXPECT_EQ(out[0], 0.1);
    EXPECT_EQ(out[1], 0.0);
}
