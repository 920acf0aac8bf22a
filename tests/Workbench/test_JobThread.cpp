// The job thread and the live monitor without a window: a job's end, pause
// and errors as its signals tell them, and the chart and the particle frame
// fed from the running solver.
#include "Compute.h"
#include "JobFixtures.h"
#include "Monitor.h"

#include <cmath>
#include "WayfrontShared.h"
#include "WorkbenchFixtures.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <tuple>
#include <QTest>
#include <QTemporaryDir>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkMapper.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

namespace {

class JobThreadTest : public EmptyStore
{
protected:
    void SetUp() override
    {
        EmptyStore::SetUp();
        ASSERT_TRUE(dir.isValid());
    }
    QString Path(const QString& name) const { return dir.path() + "/" + name; }

    // Runs the job's thread once to its return and delivers what it sent.
    static void RunOnce(Compute& job)
    {
        job.start();
        ASSERT_TRUE(job.wait(120000));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
};

} // namespace

// A run to its end: the file, then the end of progress and of the thread;
// a pause sends nothing, and the next start goes on from where it stopped.
TEST_F(JobThreadTest, EndAndPauseAreToldApart)
{
    ASSERT_TRUE(WriteJob(Path("job.xmp")));
    Compute job(Path("job.xmp"));
    QSignalSpy files(&job, &Compute::currentFile);
    QSignalSpy ends(&job, &Compute::endProgress);
    QSignalSpy threadEnds(&job, &Compute::endThread);
    QSignalSpy errors(&job, &Compute::TolvaError);
    EXPECT_EQ(job.status(), -1);

    // Paused before it began: set up and held before its first step.
    job.onstop();
    RunOnce(job);
    EXPECT_EQ(job.status(), 0);
    EXPECT_EQ(ends.count() + threadEnds.count() + errors.count(), 0);
    ASSERT_NE(job.driver()->Solver, nullptr);
    EXPECT_EQ(job.driver()->Solver->IStep, 0u);

    // Resumed: runs to its end.
    RunOnce(job);
    EXPECT_EQ(job.status(), 0);
    EXPECT_EQ(files.count(), 2);
    EXPECT_EQ(files.last().at(0).toString(), Path("job.xmp"));
    EXPECT_EQ(ends.count(), 1);
    EXPECT_EQ(threadEnds.count(), 1);
    EXPECT_EQ(errors.count(), 0);
    EXPECT_TRUE(job.driver()->finished());
}

// Every failure reaches the window as one error text, the run's own error
// lines before the job's message; nothing ends the process.
TEST_F(JobThreadTest, FailuresAreReportedWithTheirText)
{
    {
        QFile f(Path("bad.xmp"));
        f.open(QIODevice::WriteOnly);
        f.write("<Orvantide><Header>");
    }
    ASSERT_TRUE(WriteJob(Path("state.xq")));
    ASSERT_TRUE(WriteJob(Path("job.txt")));
    JobCase endless;
    endless.endTime = 1.0e10; // too many steps: the time loop stops with an error record
    ASSERT_TRUE(WriteJob(Path("endless.xmp"), endless));
    // Files the reader refuses for a cause it names (an empty number, an
    // empty name): the window shows the cause above the short line.
    for (const auto& [file, from, to] : {std::tuple{"empty.xmp", "Young=\"2.0e11\"", "Young=\"\""},
                                         std::tuple{"unnamed.xmp", "<Name value=\"job\"/>", "<Name value=\"\"/>"}}) {
        ASSERT_TRUE(WriteJob(Path(file)));
        QFile f(Path(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll().replace(from, to);
        f.close();
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    struct Case {
        QString file;
        QString message;
        QString cause = QString();
    };
    const Case cases[] = {
        {Path("bad.xmp"), "Error in parsing input data file 'bad.xmp' !"},
        {Path("empty.xmp"), "Error in parsing input data file 'empty.xmp' !",
         "*** Input Error *** StrengthModel Young has no value: it must be a number (line "},
        {Path("unnamed.xmp"), "Error in parsing input data file 'unnamed.xmp' !",
         "*** Input Error *** Name mush have value in line 3."},
        {Path("state.xq"), "Error in loading state file 'state.xq' !"},
        {Path("job.txt"), "Invalid file extension: txt"},
        {Path("missing.xmp"), "File is not exist!"},
        {QString(), "File is not exist!"},
        {Path("endless.xmp"), "*** ERROR *** Time step"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        Compute job(c.file);
        QSignalSpy errors(&job, &Compute::TolvaError);
        QSignalSpy threadEnds(&job, &Compute::endThread);
        RunOnce(job);
        ASSERT_EQ(errors.count(), 1);
        const QStringList lines = errors[0][0].toString().split('\n');
        EXPECT_TRUE(lines.last().contains(c.message)) << errors[0][0].toString().toStdString();
        EXPECT_TRUE(errors[0][0].toString().contains(c.cause)) << errors[0][0].toString().toStdString();
        EXPECT_EQ(threadEnds.count(), 0);
        if (c.file.endsWith("endless.xmp")) {
            EXPECT_TRUE(errors[0][0].toString().contains("  Line: "));
        }
    }
}

// The chart gets each series whole: its point count is the series' length,
// per line for the styles of three lines; other style numbers are ignored.
TEST_F(JobThreadTest, TheChartShowsTheChosenSeriesWhole)
{
    ASSERT_TRUE(WriteJob(Path("job.xmp")));
    Compute job(Path("job.xmp"));
    Monitor chart;
    QObject::connect(&job, &Compute::seriesData, &chart, &Monitor::showSeries);
    QObject::connect(&job, &Compute::clearPrevious, &chart, &Monitor::clearPreviousData);
    QObject::connect(&job, &Compute::legend, &chart, &Monitor::showAxisTitle);
    QObject::connect(&job, &Compute::setTotalTime, &chart, &Monitor::updateAxisLayout);
    QSignalSpy points(&job, &Compute::time);

    // Before the solver exists a tick changes nothing.
    job.update();
    EXPECT_EQ(chart.line(0)->count(), 0);

    RunOnce(job);
    const CSolver& solver = *job.driver()->Solver;
    const std::list<MonitorPoint>* series[6] = {&solver.SeriesTotalEnergy, &solver.SeriesKineticEnergy,
                                                &solver.SeriesInternalEnergy, &solver.SeriesMomentumX,
                                                &solver.SeriesMomentumY, &solver.SeriesMomentumZ};
    for (int style = 0; style < 8; ++style) {
        SCOPED_TRACE(style);
        job.monitorStyle(style);
        job.update();
        // Values far below 1 (the rounding left in a quantity that stays 0)
        // are drawn in units of a power of ten that the title names.
        const QString title = chart.valueAxis()->titleText();
        EXPECT_TRUE(title.startsWith(Compute::StyleNames[style])) << title.toStdString();
        const QString unit = title.mid(QString(Compute::StyleNames[style]).size());
        const double factor = unit.isEmpty() ? 1.0 : std::pow(10.0, unit.mid(5, unit.size() - 6).toInt());
        if (!unit.isEmpty())
            EXPECT_TRUE(unit.startsWith(" (x1e") && unit.endsWith(")")) << unit.toStdString();
        const auto shown = [&](const MonitorPoint& p) { return QPointF(p.time, p.value / factor); };
        if (style < 6) {
            EXPECT_EQ(chart.lineCount(), 1);
            ASSERT_EQ(chart.line(0)->count(), static_cast<int>(series[style]->size()));
            EXPECT_EQ(chart.line(0)->at(0).x(), shown(series[style]->front()).x());
            EXPECT_DOUBLE_EQ(chart.line(0)->at(0).y(), shown(series[style]->front()).y());
            EXPECT_FALSE(chart.line(1)->isVisible());
        } else {
            EXPECT_EQ(chart.lineCount(), 3);
            for (int i = 0; i < 3; ++i) {
                const std::list<MonitorPoint>& s = *series[(style - 6) * 3 + i];
                ASSERT_EQ(chart.line(i)->count(), static_cast<int>(s.size()));
                EXPECT_EQ(chart.line(i)->at(chart.line(i)->count() - 1).x(), s.back().time);
                // The three lines share the axis and its unit.
                EXPECT_DOUBLE_EQ(chart.line(i)->at(chart.line(i)->count() - 1).y(), shown(s.back()).y());
            }
        }
    }
    for (int ignored : {-1, 8}) {
        job.monitorStyle(ignored);
        EXPECT_EQ(job.monitorStyleIndex(), 7);
    }
    // No signal per point.
    EXPECT_EQ(points.count(), 0);
    EXPECT_EQ(chart.timeAxis()->max(), static_cast<double>(static_cast<float>(JobCase().endTime)));
    EXPECT_EQ(chart.timeAxis()->titleText(), "Time Step");
}

// Online monitoring off: no particle frame, the chart still moves. On: the
// frame holds exactly the queued particles in one vertex cell, coloured by
// body index over 0 to the body count.
TEST_F(JobThreadTest, AParticleFrameIsDrawnOnlyWithOnlineMonitoring)
{
    ASSERT_TRUE(WriteJob(Path("job.xmp")));
    Compute job(Path("job.xmp"));
    MonitorState = false;
    Monitor chart;
    QObject::connect(&job, &Compute::seriesData, &chart, &Monitor::showSeries);
    QSignalSpy frames(&job, &Compute::updateFrame);
    RunOnce(job);
    job.update();
    EXPECT_EQ(frames.count(), 0);
    EXPECT_EQ(job.lastFrame(), nullptr);
    EXPECT_GT(chart.line(0)->count(), 1);
    // The solver's first frame still waits.
    ASSERT_FALSE(job.driver()->Solver->FrameRequest.load());
    const std::size_t queued = job.driver()->Solver->FrameQueue.size();
    EXPECT_EQ(queued, 54u);

    MonitorState = true;
    job.update();
    EXPECT_EQ(frames.count(), 1);
    vtkPolyData* frame = job.lastFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetNumberOfPoints(), static_cast<vtkIdType>(queued));
    EXPECT_EQ(frame->GetNumberOfVerts(), 1);
    EXPECT_EQ(frame->GetVerts()->GetNumberOfConnectivityIds(), static_cast<vtkIdType>(queued));
    vtkDataArray* bodies = frame->GetPointData()->GetScalars();
    ASSERT_NE(bodies, nullptr);
    EXPECT_EQ(bodies->GetDataType(), VTK_INT);
    double range[2];
    bodies->GetRange(range);
    EXPECT_EQ(range[0], 0.0);
    EXPECT_EQ(range[1], 1.0);
    const double* colours = job.frameActor()->GetMapper()->GetScalarRange();
    EXPECT_EQ(colours[0], 0.0);
    EXPECT_EQ(colours[1], 2.0);
    // The hand-over was re-armed; nothing more waits.
    EXPECT_TRUE(job.driver()->Solver->FrameRequest.load());
    job.update();
    EXPECT_EQ(frames.count(), 1);
}

// The 50 ms tick reads the job while its thread runs: the chart fills and
// particle frames are handed over during the run (the ThreadSanitizer build
// checks this exchange).
TEST_F(JobThreadTest, TheTickReadsTheRunningJob)
{
    JobCase c;
    c.endTime = 2.0e-3; // some twenty thousand steps
    c.printTime = 2.0e-5;
    c.outputInterval = 1.0e-4;
    c.speed = 0.0;
    ASSERT_TRUE(WriteJob(Path("job.xmp"), c));
    Compute job(Path("job.xmp"));
    MonitorState = true;
    Monitor chart;
    QObject::connect(&job, &Compute::seriesData, &chart, &Monitor::showSeries);
    QSignalSpy frames(&job, &Compute::updateFrame);
    QSignalSpy ticks(&job, &Compute::setEndTime);
    job.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return job.isFinished(); }, 120000));
    QCoreApplication::processEvents();
    EXPECT_EQ(job.status(), 0);
    EXPECT_GT(ticks.count(), 0);
    EXPECT_GT(frames.count(), 0);
    EXPECT_GT(chart.line(0)->count(), 1);
}
