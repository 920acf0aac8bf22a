// The live chart draws its line whatever the size of the values: energies
// of 1e-21 and of 1e21 as plainly as ones of order 1.
#include "Monitor.h"

#include <QApplication>
#include <QImage>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <gtest/gtest.h>
#include <cmath>

namespace {
// The pixels of the chart drawn in the line's colour.
int LinePixels(Monitor& chart)
{
    const QImage image = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor c = chart.line(0)->color();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            count += std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 60;
        }
    return count;
}
} // namespace

TEST(Monitor, ALineIsDrawnWhateverTheSizeOfItsValues)
{
    const struct
    {
        double scale;
        const char* title;
    } cases[] = {{1.0, "TotalEnergy"},
                 {1.0e-21, "TotalEnergy (x1e-21)"},
                 {1.0e21, "TotalEnergy"},
                 {-3.0e-30, "TotalEnergy (x1e-30)"}};
    for (const auto& c : cases) {
        const double scale = c.scale;
        SCOPED_TRACE(scale);
        Monitor chart;
        chart.resize(640, 420);
        chart.show();
        chart.updateAxisLayout(1.0e-5f);
        chart.showAxisTitle("TotalEnergy");
        QVector<QPointF> points;
        for (int i = 0; i <= 40; ++i)
            points << QPointF(i * 2.5e-7, scale * (1.0 + 0.5 * std::sin(i * 0.3)));
        chart.showSeries({"TotalEnergy"}, {points});
        QApplication::processEvents();
        EXPECT_GT(LinePixels(chart), 300);
        // The axis spans the values as drawn, in the unit its title says.
        EXPECT_LT(chart.valueAxis()->min(), chart.valueAxis()->max());
        EXPECT_EQ(chart.valueAxis()->titleText(), c.title);
        // Points appended one by one are drawn as well.
        chart.clearPreviousData();
        for (int i = 0; i <= 40; ++i)
            chart.showData(float(i * 2.5e-7), float(scale * (1.0 + 0.5 * std::sin(i * 0.3))));
        QApplication::processEvents();
        EXPECT_GT(LinePixels(chart), 300);
    }
}

// A line that changes far below its size (a restarted run's energy of some
// 3.6e7 J moving in its sixth digit): every tick of the value axis reads
// apart from its neighbours, and as the value it stands for.
TEST(Monitor, NeighbouringTicksReadApart)
{
    for (const double size : {3.63e7, -2.5e-3, 1.0, 7.0e12}) {
        SCOPED_TRACE(size);
        Monitor chart;
        chart.resize(640, 420);
        chart.show();
        QVector<QPointF> points;
        for (int i = 0; i <= 40; ++i)
            points << QPointF(i * 2.5e-7, size * (1.0 + 2.0e-6 * std::sin(i * 0.3)));
        chart.showSeries({"TotalEnergy"}, {points});
        QApplication::processEvents();
        const QtCharts::QValueAxis* axis = chart.valueAxis();
        const QByteArray format = axis->labelFormat().toLatin1();
        const int ticks = axis->tickCount();
        ASSERT_GE(ticks, 2);
        QStringList labels;
        for (int k = 0; k < ticks; ++k) {
            const double value = axis->min() + k * (axis->max() - axis->min()) / (ticks - 1);
            labels << QString::asprintf(format.constData(), value);
            EXPECT_NEAR(labels.last().toDouble(), value, 1.0e-3 * (axis->max() - axis->min()) + 1e-300)
                << labels.last().toStdString();
        }
        labels.removeDuplicates();
        EXPECT_EQ(labels.size(), ticks) << labels.join(", ").toStdString();
    }
}
