// Layouts, small widgets, vector helpers and the prompt service.
#include "pqCenterLayOut.h"
#include "pqCenterWidget.h"
#include "pqIndicatorButton.h"
#include "pqMath.h"
#include "pqPixmapLabel.h"
#include "pqUserPrompt.h"
#include "pqVLayOut.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
// A widget with a fixed preferred size.
class Row : public QWidget
{
public:
    Row(int w, int h) : m_hint(w, h) {}
    // The layout takes each row's size from this hint; a bare QWidget without a layout has no
    // valid one.
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

void Press(QWidget* w)
{
    // Only a press is sent, with no release, so whatever reacts must do so on the press itself.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}
} // namespace

TEST(Layouts, StackedRowsAtTheirPreferredSize)
{
    QWidget parent;
    // Built without a parent widget, so the layout does not reparent the rows and the loop does it
    // by hand. The rows are declared after parent and so destroyed before it, which keeps parent
    // from deleting stack objects.
    auto* layout = new pqVLayOut(6);
    Row r0(50, 20), r1(60, 30), r2(40, 20);
    for (Row* r : {&r0, &r1, &r2}) {
        r->setParent(&parent);
        layout->addWidget(r);
    }
    layout->setOffsetXY(3, 8);
    layout->setGeometry(QRect(0, 0, 400, 400));
    // Each row starts below the previous one plus the spacing of 6: y is 8, then 8 + 20 + 6 = 34,
    // then 34 + 30 + 6 = 70. The 400 by 400 rectangle does not stretch them.
    EXPECT_EQ(r0.geometry(), QRect(3, 8, 50, 20));
    EXPECT_EQ(r1.geometry(), QRect(3, 34, 60, 30));
    EXPECT_EQ(r2.geometry(), QRect(3, 70, 40, 20));
    // The hint does not follow the content: the rows reach only to 63 by 90.
    EXPECT_EQ(layout->sizeHint(), QSize(430, 1000));
    EXPECT_EQ(layout->minimumSize(), QSize(430, 1000));

    // Shifts: row 1 moves right; rows beyond the array are not shifted.
    layout->setExCount(2);
    // The array has two entries, for rows 0 and 1, so row 1 moves from x 3 to 11 and row 2 stays
    // at 3.
    layout->setValue(1, 8);
    layout->setValue(5, 99); // beyond the array: ignored
    layout->setGeometry(QRect(0, 0, 400, 400));
    EXPECT_EQ(r1.x(), r0.x() + 8);
    EXPECT_EQ(r2.x(), r0.x());

    EXPECT_EQ(layout->itemAt(-1), nullptr);
    EXPECT_EQ(layout->itemAt(3), nullptr);
    // An index out of range must give null and remove nothing, because Qt code empties a layout by
    // calling takeAt until it returns null.
    EXPECT_EQ(layout->takeAt(-1), nullptr);
    EXPECT_EQ(layout->takeAt(3), nullptr);
    EXPECT_EQ(layout->count(), 3);
    // Deleting a layout frees its items but not the widgets, so the rows on the stack are left
    // alone.
    delete layout;
}

TEST(Layouts, CenterLayoutShowsOneChild)
{
    QWidget parent;
    auto* layout = new pqCenterLayOut(&parent, 0, 0);
    auto* a = new QWidget(&parent);
    auto* b = new QWidget(&parent);
    layout->addWidget(a);
    layout->addWidget(b);
    layout->setCenterSize(QSize(120, 80));
    layout->setOffsetXY(5, 7);
    layout->DisplayWidgetForIndex(1);
    // isHidden reads the widget's own flag. isVisible would be false for both, as parent is never
    // shown.
    EXPECT_TRUE(a->isHidden());
    EXPECT_FALSE(b->isHidden());
    layout->setGeometry(QRect(10, 20, 300, 300));
    // The position is the rectangle's corner plus the offset, 10 + 5 and 20 + 7; the size comes
    // from setCenterSize, not from the 300 by 300 given.
    EXPECT_EQ(b->geometry(), QRect(15, 27, 120, 80));

    const QRect before = b->geometry();
    // With two pages, index 5 matches none, so both are hidden and the earlier page does not stay
    // up.
    layout->DisplayWidgetForIndex(5);
    EXPECT_TRUE(a->isHidden());
    EXPECT_TRUE(b->isHidden());
    layout->setGeometry(QRect(0, 0, 50, 50)); // places nothing
    EXPECT_EQ(b->geometry(), before);

    pqCenterWidget pages;
    pages.addWidget(new QWidget);
    pages.addWidget(new QWidget);
    pages.DisplayWidgetForIndex(1);
    EXPECT_EQ(pages.currentIndex(), 1);
}

TEST(Widgets, IndicatorButtonFollowsWatchedClicks)
{
    QWidget form;
    pqIndicatorButton button(&form);
    QLineEdit edit(&form);
    QCheckBox other(&form);
    button.SetWidget(&edit, "QLineEdit");
    // Registered under a name that does not trigger the button, so a press on it leaves the style
    // neutral, while a press on the field registered as "QLineEdit" switches it.
    button.SetWidget(&other, "Something");
    EXPECT_EQ(button.styleSheet(), pqIndicatorButton::NeutralStyle);
    Press(&other);
    EXPECT_EQ(button.styleSheet(), pqIndicatorButton::NeutralStyle);
    Press(&edit);
    EXPECT_EQ(button.styleSheet(), pqIndicatorButton::IndicatingStyle);
    EXPECT_EQ(edit.objectName(), "QLineEdit");
    // The signal is emitted directly, so the reset is tested without a mouse event on the button.
    emit button.pressed();
    EXPECT_EQ(button.styleSheet(), pqIndicatorButton::NeutralStyle);
}

TEST(Widgets, PixmapLabelPaintsItsPictureOrNothing)
{
    pqPixmapLabel label;
    EXPECT_EQ(label.imagePath(), ":/Resources/Icons/f.PNG");
    label.resize(64, 32);
    const auto grab = [&label] {
        QImage image(label.size(), QImage::Format_ARGB32);
        // Starting from transparent, a pixel with alpha above 0 can only come from the label's own
        // painting.
        image.fill(Qt::transparent);
        label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren); // no background
        return image;
    };
    QImage drawn = grab();
    int painted = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            painted += qAlpha(drawn.pixel(x, y)) > 0;
    // The image has 64 * 32 = 2048 pixels; a low bound proves that something was drawn without
    // depending on how scaling smooths the edges.
    EXPECT_GT(painted, 50); // the red cross of f.PNG, stretched

    label.setImagePath(":/Resources/Icons/missing.PNG");
    label.setText("text is not drawn");
    QImage empty = grab();
    for (int y = 0; y < empty.height(); ++y)
        for (int x = 0; x < empty.width(); ++x)
            ASSERT_EQ(qAlpha(empty.pixel(x, y)), 0) << x << "," << y;
}

TEST(Widgets, VectorHelpers)
{
    const double a[3] = {1, 2, 3}, b[3] = {0.5, -2, 4};
    double out[3];
    pqMath::PointPlusVector(a, b, out);
    EXPECT_EQ(out[0], 1.5);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 7.0);
    pqMath::ScalarMultVector(-2, a, out);
    EXPECT_EQ(out[2], -6.0);
    const double m[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 2}};
    // Rows times the vector give -1 * 2, 1 * 1 and 2 * 3. The matrix is not symmetric, so mixing
    // up rows and columns would give 2, -1, 6 and fail.
    pqMath::MatrixMultVector(m, a, out);
    EXPECT_EQ(out[0], -2.0);
    EXPECT_EQ(out[1], 1.0);
    EXPECT_EQ(out[2], 6.0);
}

TEST(Widgets, PromptServiceRecordsAndAnswers)
{
    // While the recorder lives, the static prompt calls are answered from it, so the test never
    // waits for a user. The answers must be queued before the calls that use them.
    pqUserPromptRecorder recorder;
    recorder.answerButton(QMessageBox::No);
    recorder.answerPath("/tmp/job.xmp");
    recorder.answerColor(QColor(1, 2, 3));
    EXPECT_EQ(pqUserPrompt::question(nullptr, "Save", "Save the job?"), QMessageBox::No);
    EXPECT_EQ(pqUserPrompt::openFileName(nullptr, "Open", "/tmp", "Input (*.xmp)"), "/tmp/job.xmp");
    EXPECT_EQ(pqUserPrompt::color(nullptr, "Colour", Qt::red), QColor(1, 2, 3));
    pqUserPrompt::errorMessage(nullptr, "Error !", "Element 'ReferenceDensity' does not exist !");
    EXPECT_EQ(pqUserPrompt::existingDirectory(nullptr, "Folder", "/"), QString()); // no answer left: cancelled
    // Three answered prompts, one message and one cancelled prompt make five. This must be an
    // ASSERT, since the lines below index up to 4.
    ASSERT_EQ(recorder.requests.size(), 5u);
    EXPECT_EQ(recorder.requests[0].kind, pqPromptRequest::Question);
    EXPECT_EQ(recorder.requests[0].text, "Save the job?");
    EXPECT_EQ(recorder.requests[1].filter, "Input (*.xmp)");
    // The request keeps the colour offered at the start, not the one answered.
    EXPECT_EQ(recorder.requests[2].color, QColor(Qt::red));
    EXPECT_EQ(recorder.requests[3].kind, pqPromptRequest::ErrorMessage);
    EXPECT_EQ(recorder.requests[3].title, "Error !");
    EXPECT_EQ(recorder.requests[4].kind, pqPromptRequest::Folder);

    {
        pqUserPromptRecorder inner; // nests and restores the outer one
        pqUserPrompt::information(nullptr, "i", "inner");
        EXPECT_EQ(inner.requests.size(), 1u);
    }
    pqUserPrompt::warning(nullptr, "w", "outer again");
    // The five from before plus this warning; the inner recorder's message is not counted here.
    EXPECT_EQ(recorder.requests.size(), 6u);
}
