#pragma once
// The live chart of a running job: one line per monitored quantity over the
// solution time, drawn with Qt Charts. The job's tick hands over each line
// whole; a line's points are replaced in one call.
#include "wayfront_export.h"

#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

namespace QtCharts {
class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;
} // namespace QtCharts

class WAYFRONT_EXPORT Monitor : public QWidget
{
    Q_OBJECT
public:
    // Most lines a style draws (styles 6 and 7).
    static constexpr int MaxLines = 3;

    explicit Monitor(QWidget* parent = nullptr);
    ~Monitor() override;

    QtCharts::QChart* chart() const { return m_chart; }
    QtCharts::QLineSeries* line(int index) const { return m_lines[index]; }
    QtCharts::QValueAxis* timeAxis() const { return m_timeAxis; }
    QtCharts::QValueAxis* valueAxis() const { return m_valueAxis; }
    // Lines shown now (1, or 3 for styles 6 and 7).
    int lineCount() const { return m_shown; }

public slots:
    // Appends the point (t, v) to the first line.
    void showData(float t, float v);
    // Removes every point of every line.
    void clearPreviousData();
    // Left-axis title.
    void showAxisTitle(QString title);
    // Time-axis range 0 to endTime.
    void updateAxisLayout(float endTime);
    // Replaces the lines: names[i] and lines[i] for the first lines, the
    // others emptied and hidden.
    void showSeries(QStringList names, QVector<QVector<QPointF>> lines);

private:
    // Fits the value axis to the points shown.
    void FitValueAxis();
    // Values whose size is far below 1 are drawn in units of a power of ten
    // (the chart does not follow a range narrower than about 1e-12): the
    // lines get the values so scaled and the axis title says the unit.
    // Returns false when no scaling is needed, the lines holding the values.
    bool ScaleLines();

    // The values handed in, line by line, and the value axis's title.
    QVector<QPointF> m_values[MaxLines];
    QString m_title;
    int m_exponent = 0; // the values are drawn in units of 10^m_exponent

    QtCharts::QChartView* m_view;
    QtCharts::QChart* m_chart;
    QtCharts::QValueAxis* m_timeAxis;
    QtCharts::QValueAxis* m_valueAxis;
    QtCharts::QLineSeries* m_lines[MaxLines];
    int m_shown = 1;
};
