#pragma once
// The job thread: runs one job of the solver library (an input file or a
// state file) on a worker thread. The object itself lives on the GUI thread:
// its 50 ms timer reads the job's monitor copy there and feeds the progress
// bar, the chart and, with online monitoring on, the particle frames of the
// 3-D view. Stopping is cooperative: the job returns before its next step.
#include "wayfront_export.h"

#include "mpm/Tolva.h"

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <vtkSmartPointer.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <string>

class ConsoleCapture;
class QTimer;
class pqOptionsDialog;
class vtkActor;
class vtkDataSetMapper;
class vtkPolyData;

class WAYFRONT_EXPORT Compute : public QThread
{
    Q_OBJECT
public:
    // The series names of the monitor styles 0 to 7.
    static const char* const StyleNames[8];

    explicit Compute(QString file);
    // Asks the job to stop, waits for its thread, then frees the job.
    ~Compute() override;

    // Asks the job to return before its next step (also before it has
    // entered its run, or while it sets up).
    void onstop();
    // Has the job write a state file now; name is empty when nothing was
    // written (no solver yet, or the file could not be written).
    void save(std::string& name);
    void save();
    // Online monitoring takes no more frames.
    void stopMonitor();

    // The job's status as its last run left it: -1 until a run has
    // returned, 0 ended or paused, otherwise failed.
    int status() const { return m_status.load(std::memory_order_acquire); }
    // The file the job runs.
    const QString& file() const { return jobFile; }
    // The job object, for settings given before the thread starts.
    CTOLVAPP* driver() const { return m_driver; }
    int monitorStyleIndex() const { return style; }
    // The lines of the job's console that tell why its last run failed
    // (errors and refusals, in the order the run printed them).
    QStringList errorLines() const;
    // The poly data of the last particle frame drawn (null before one).
    vtkPolyData* lastFrame() const;
    vtkActor* frameActor() const;

signals:
    void time(float t, float value);
    void clearPrevious();
    void setEndTime(float endTime, float currentTime);
    void setTotalTime(float endTime);
    void updateFrame();
    void endProgress();
    void legend(QString name);
    void currentFile(QString file);
    void endThread();
    void TolvaError(QString message);
    // A line of the solver that the user must see while the job goes on
    // (particles left out of the region); sent once per job.
    void TolvaNotice(QString line);
    // The whole of the drawn series, each as its points: one line for
    // styles 0 to 5, three for styles 6 and 7.
    void seriesData(QStringList names, QVector<QVector<QPointF>> lines);

public slots:
    // The 50 ms tick.
    void update();
    // Chooses the monitor style (0 to 7; other values are ignored).
    void monitorStyle(int index);
    // Draws the particle frame the last tick took.
    void nextFrame();

protected:
    void run() override;

private:
    // The job's console: standard output, and the error lines kept for the
    // error window. Declared before the job, which writes to it.
    std::unique_ptr<ConsoleCapture> m_capture;
    std::ostream m_console;
    CTOLVAPP* m_driver;
    QString jobFile;
    QTimer* timer;
    int style = 0;
    bool frameIdle = true;
    QPointer<pqOptionsDialog> options;
    vtkSmartPointer<vtkActor> actor;
    vtkSmartPointer<vtkDataSetMapper> mapper;

    std::atomic<int> m_status{-1};
    bool m_monitorFrames = true;
    // The last tick's copy of the monitor data.
    CTOLVAPP::MonitorData m_data;
};
