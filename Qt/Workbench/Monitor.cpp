/*
 * Plots up to three lines of values over time and draws very small values in units of a power of
 * ten. The values as handed in stay in m_values, while the chart's series hold what is drawn,
 * which may be scaled. A new point or a new set of lines is stored raw first, then ScaleLines
 * picks the unit, and last FitValueAxis fits the axis to the drawn points.
 */
#include "Monitor.h"

#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

using namespace QtCharts;

Monitor::Monitor(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_chart = new QChart;
    m_chart->legend()->setVisible(false);
    m_chart->legend()->setAlignment(Qt::AlignRight);
    m_chart->setMargins(QMargins(4, 4, 4, 4));
    m_timeAxis = new QValueAxis;
    m_timeAxis->setTitleText(QStringLiteral("Time Step"));
    m_timeAxis->setRange(0.0, 1.0);
    m_timeAxis->setLabelFormat(QStringLiteral("%.3g"));
    m_valueAxis = new QValueAxis;
    m_valueAxis->setLabelFormat(QStringLiteral("%.3g"));
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_chart->addAxis(m_valueAxis, Qt::AlignLeft);
    for (int i = 0; i < MaxLines; ++i) {
        m_lines[i] = new QLineSeries;
        m_chart->addSeries(m_lines[i]);
        m_lines[i]->attachAxis(m_timeAxis);
        m_lines[i]->attachAxis(m_valueAxis);
        m_lines[i]->setVisible(i == 0);
    }
    m_view = new QChartView(m_chart, this);
    m_view->setRenderHint(QPainter::Antialiasing);
    // Room for the axis labels and titles below the lines.
    m_view->setMinimumHeight(230);
    layout->addWidget(m_view);
}

// The view owns the chart, the chart its axes and lines.
Monitor::~Monitor() = default;

void Monitor::showData(float t, float v)
{
    m_values[0].append(QPointF(t, v));
    // ScaleLines returns true after refilling the lines from m_values, new point included;
    // appending as well would then draw the point twice.
    if (!ScaleLines())
        m_lines[0]->append(t, v);
    FitValueAxis();
}

void Monitor::clearPreviousData()
{
    for (int i = 0; i < MaxLines; ++i) {
        m_values[i].clear();
        m_lines[i]->clear();
    }
}

void Monitor::showAxisTitle(QString title)
{
    // The bare title is kept so that ScaleLines can rebuild the text, with or without the unit,
    // when the exponent changes.
    m_title = title;
    m_valueAxis->setTitleText(m_exponent == 0 ? title : title + QStringLiteral(" (x1e%1)").arg(m_exponent));
}

bool Monitor::ScaleLines()
{
    double largest = 0.0;
    for (int i = 0; i < MaxLines; ++i)
        if (m_lines[i]->isVisible())
            for (const QPointF& p : m_values[i])
                if (std::isfinite(p.y()))
                    largest = std::max(largest, std::fabs(p.y()));
    // Only a largest size above 0 and below 1e-6 is scaled: 3.2e-8 has a log10 of about -7.5, so
    // the exponent is -8, the factor 1e8, and the value is drawn as 3.2 under a title ending in
    // (x1e-8).
    const int exponent = largest > 0.0 && largest < 1.0e-6 ? static_cast<int>(std::floor(std::log10(largest))) : 0;
    const bool changed = exponent != m_exponent;
    m_exponent = exponent;
    if (changed)
        showAxisTitle(m_title);
    // On the change back to exponent 0 the lines still hold scaled points, so they are refilled
    // once with factor 1.
    if (exponent == 0 && !changed)
        return false;
    const double factor = std::pow(10.0, -exponent);
    for (int i = 0; i < MaxLines; ++i) {
        QVector<QPointF> shown = m_values[i];
        for (QPointF& p : shown)
            p.setY(p.y() * factor);
        m_lines[i]->replace(shown);
    }
    return true;
}

void Monitor::updateAxisLayout(float endTime)
{
    // A zero, negative, NaN or infinite end time gives the range 0 to 1, so the axis stays finite
    // and non-empty.
    const double end = endTime > 0.0f && std::isfinite(endTime) ? endTime : 1.0;
    if (m_timeAxis->min() != 0.0 || m_timeAxis->max() != end)
        m_timeAxis->setRange(0.0, end);
}

void Monitor::showSeries(QStringList names, QVector<QVector<QPointF>> lines)
{
    m_shown = std::max(1, std::min<int>(MaxLines, lines.size()));
    for (int i = 0; i < MaxLines; ++i) {
        if (i < lines.size() && i < MaxLines) {
            m_lines[i]->setName(i < names.size() ? names[i] : QString());
            m_values[i] = lines[i];
            m_lines[i]->replace(lines[i]);
            m_lines[i]->setVisible(true);
        } else {
            m_values[i].clear();
            m_lines[i]->clear();
            m_lines[i]->setVisible(i == 0);
        }
    }
    // Visibility must be settled first, as ScaleLines measures visible lines only. Its result is
    // not needed: the lines already hold the raw values if it leaves them alone.
    ScaleLines();
    m_chart->legend()->setVisible(lines.size() > 1);
    FitValueAxis();
}

void Monitor::FitValueAxis()
{
    double low = 0.0;
    double high = 0.0;
    bool any = false;
    for (QLineSeries* line : m_lines) {
        if (!line->isVisible())
            continue;
        for (const QPointF& p : line->pointsVector()) {
            if (!std::isfinite(p.y()))
                continue;
            low = any ? std::min(low, p.y()) : p.y();
            high = any ? std::max(high, p.y()) : p.y();
            any = true;
        }
    }
    if (!any)
        return;
    // A flat line gets room above and below.
    const double pad = high > low ? 0.05 * (high - low) : std::max(std::fabs(high) * 0.05, 1.0e-12);
    m_valueAxis->setRange(low - pad, high + pad);
    m_valueAxis->applyNiceNumbers();
    // Enough digits that neighbouring ticks read apart: a restarted run's
    // energy of some 3.6e7 changes in its sixth digit.
    const double step = (m_valueAxis->max() - m_valueAxis->min()) / std::max(1, m_valueAxis->tickCount() - 1);
    const double largest = std::max(std::fabs(m_valueAxis->min()), std::fabs(m_valueAxis->max()));
    int digits = 3;
    // With a largest label of 3.6e7 and ticks 100 apart the ratio is 3.6e5 and its log10 about
    // 5.6; rounded up to 6, plus 2, that gives 8 digits. The result is kept within 3 to 15.
    if (step > 0.0 && largest > step)
        digits = std::min(15, std::max(3, static_cast<int>(std::ceil(std::log10(largest / step))) + 2));
    m_valueAxis->setLabelFormat(QStringLiteral("%.%1g").arg(digits));
}
