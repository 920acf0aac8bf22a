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
