#pragma once
// The test window's worker thread: runs the cases of a test run one after
// another in this process, one run driver per case, and hands each new step
// listing to the window for comparison.
#include "wayfront_export.h"

#include <QMutex>
#include <QStringList>
#include <QThread>

#include <atomic>

class CTOLVAPP;

class WAYFRONT_EXPORT Multicompute : public QThread
{
    Q_OBJECT
public:
    explicit Multicompute(QObject* parent = nullptr);
    // Waits for the thread; a driver still set is destroyed.
    ~Multicompute() override;

    // The input files (".xmp") of the cases to run, in order.
    void setMessage(const QStringList& files);
    // Asks the running case to stop before its next step and runs no further
    // case. Safe from any thread; the caller does not wait.
    void stop();
    // Limits every case to this many status reports (0: the full run).
    void setStepLimit(int steps) { m_stepLimit = steps; }

signals:
    // The new step listing of a case that ran to its end.
    void compareFile(QString file);
    // A case's folder, as the case starts.
    void testingStart(QString startPath);
    // A case that could not run: its input file and the reason.
    void caseFailed(QString file, QString message);
    void endThread();

protected:
    void run() override;

private:
    QStringList caseFiles;
    CTOLVAPP* driver = nullptr;
    std::atomic<bool> stopRequested{false};

    // Guards `driver` between its creation and deletion here and stop.
    QMutex m_driverMutex;
    int m_stepLimit = 0;
};
