// Before any Qt header: the SMP back ends name a member "emit".
#include <vtkSMPTools.h>

#include "Compute.h"

#include "WayfrontShared.h"
#include "pActiveView.h"
#include "pqOptionsDialog.h"
#include "vtkCactorView.h"

#include "domain/Exception.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QTimer>

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkDataSetMapper.h>
#include <vtkIdTypeArray.h>
#include <vtkIntArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

#include <functional>
#include <iostream>
#include <mutex>
#include <new>
#include <streambuf>

const char* const Compute::StyleNames[8] = {"TotalEnergy",    "EngKinetic",     "EngInternal", "TotalMomentumX",
                                            "TotalMomentumY", "TotalMomentumZ", "Energy",      "Momentum"};

namespace {

QVector<QPointF> Points(const std::list<MonitorPoint>& series)
{
    QVector<QPointF> points;
    points.reserve(static_cast<int>(series.size()));
    for (const MonitorPoint& p : series)
        points.append(QPointF(p.time, p.value));
    return points;
}

// A line of the console that tells why a run failed.
bool IsErrorLine(const QString& line)
{
    static const char* const kMarks[] = {"error", "can't", "cannot", "not exist", "not found", "refused"};
    const QString lower = line.toLower();
    for (const char* mark : kMarks)
        if (lower.contains(QLatin1String(mark)))
            return true;
    return false;
}

// A line of the console that the user must see while the run goes on: the
// solver's count of particles that lie out of the region (and take no part
// in the run).
bool IsNoticeLine(const QString& line)
{
    return line.endsWith(QLatin1String(" Particles are out of the region!"));
}

} // namespace

// The job's console: passes everything on to standard output, keeps the
// error lines of the current run (written by the job thread only, read by it
// once the run has returned) and hands the first notice line of the job to
// its notice function (on the job thread).
class ConsoleCapture : public std::streambuf
{
public:
    using Notice = std::function<void(const QString&)>;

    ConsoleCapture(std::streambuf* out, Notice notice) : m_out(out), m_notice(std::move(notice)) {}

    void clear()
    {
        m_line.clear();
        m_lines.clear();
    }
    // The error lines so far, with the line not yet ended.
    QStringList lines() const
    {
        QStringList all = m_lines;
        keep(all, m_line);
        return all;
    }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        if (m_out)
            m_out->sputc(ch);
        take(&ch, 1);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        if (m_out)
            m_out->sputn(s, n);
        take(s, n);
        return n;
    }
    int sync() override { return m_out ? m_out->pubsync() : 0; }

private:
    static constexpr int kMaxLines = 40;

    void take(const char* s, std::streamsize n)
    {
        for (std::streamsize i = 0; i < n; ++i) {
            if (s[i] == '\n') {
                keep(m_lines, m_line);
                noticeOnce(m_line);
                m_line.clear();
            } else if (m_line.size() < 4096) {
                m_line += s[i];
            }
        }
    }
    static void keep(QStringList& lines, const std::string& raw)
    {
        const QString line = QString::fromLocal8Bit(raw.c_str()).trimmed();
        if (line.isEmpty() || !IsErrorLine(line) || lines.contains(line) || lines.size() >= kMaxLines)
            return;
        lines << line;
    }

    void noticeOnce(const std::string& raw)
    {
        if (m_noticed || !m_notice)
            return;
        const QString line = QString::fromLocal8Bit(raw.c_str()).trimmed();
        if (!IsNoticeLine(line))
            return;
        m_noticed = true;
        m_notice(line);
    }

    std::streambuf* m_out;
    Notice m_notice;
    std::string m_line;
    QStringList m_lines;
    bool m_noticed = false;
};

Compute::Compute(QString file)
    : m_capture(new ConsoleCapture(std::cout.rdbuf(),
                                   [this](const QString& line) {
                                       // Sent from the GUI thread, as the job's other signals.
                                       QMetaObject::invokeMethod(
                                           this, [this, line] { emit TolvaNotice(line); }, Qt::QueuedConnection);
                                   })),
      m_console(m_capture.get()), m_driver(new CTOLVAPP)
{
    m_driver->Console = &m_console;
    // The solver's VTK writers run on the job thread one at a time, as in
    // the console solver.
    static std::once_flag sequential;
    std::call_once(sequential, [] { vtkSMPTools::SetBackend("Sequential"); });

    timer = new QTimer(this);
    style = 0;
    options = new pqOptionsDialog;
    frameIdle = true;
    connect(timer, &QTimer::timeout, this, &Compute::update);
    connect(this, &Compute::updateFrame, this, &Compute::nextFrame);
    connect(this, &QThread::finished, timer, &QTimer::stop);
    connect(this, &QThread::started, timer, [this] { timer->start(); });
    timer->start(50);
    mapper = vtkSmartPointer<vtkDataSetMapper>::New();
    actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    jobFile = file;
}

Compute::~Compute()
{
    onstop();
    if (isRunning()) {
        // The job returns before its next step; until then the user waits.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        wait();
        QApplication::restoreOverrideCursor();
    }
    delete timer;
    timer = nullptr;
    delete m_driver;
    m_driver = nullptr;
    delete options.data();
}

void Compute::onstop()
{
    m_driver->stop();
}

void Compute::save(std::string& name)
{
    m_driver->save(name);
}

void Compute::save()
{
    m_driver->save();
}

void Compute::stopMonitor()
{
    m_monitorFrames = false;
}

QStringList Compute::errorLines() const
{
    return m_capture->lines();
}

vtkActor* Compute::frameActor() const
{
    return actor;
}

vtkPolyData* Compute::lastFrame() const
{
    return vtkPolyData::SafeDownCast(mapper->GetInput());
}

// The job thread's signals are posted to this object and sent from there on
// the GUI thread: a job removed before they arrive takes them along, so they
// never reach the next job's window state.
void Compute::run()
{
    auto post = [this](void (Compute::*signal)()) {
        QMetaObject::invokeMethod(this, [this, signal] { emit(this->*signal)(); }, Qt::QueuedConnection);
    };
    auto postText = [this](void (Compute::*signal)(QString), const QString& text) {
        QMetaObject::invokeMethod(this, [this, signal, text] { emit(this->*signal)(text); }, Qt::QueuedConnection);
    };

    if (jobFile.isEmpty() || !QFileInfo(jobFile).isFile()) {
        qDebug() << "File is not exist!";
        postText(&Compute::TolvaError, QStringLiteral("File is not exist!"));
        return;
    }
    postText(&Compute::currentFile, jobFile);
    qDebug() << jobFile;
    m_capture->clear();
    // The error window shows why, as the console program prints it: the
    // run's error lines, then the job's own message.
    auto withReasons = [this](const QString& message) {
        QStringList lines = m_capture->lines();
        bool shown = false;
        for (const QString& line : lines)
            shown |= line.contains(message.trimmed());
        if (!shown && !message.trimmed().isEmpty())
            lines << message.trimmed();
        return lines.join('\n');
    };
    QString error;
    try {
        m_driver->run(jobFile.toUtf8().constData());
    } catch (const CException& e) {
        qDebug() << e.Message.c_str() << "  Line:" << e.Line;
        error = QString::fromLocal8Bit(e.Message.c_str()) + QStringLiteral("  Line: ") + QString::number(e.Line);
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("*** Error *** Memory exhausted !");
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    const int status = m_driver->Status;
    m_status.store(error.isEmpty() ? status : (status > 0 ? status : int(CTOLVAPP::StatusRunError)),
                   std::memory_order_release);
    if (!error.isEmpty()) {
        postText(&Compute::TolvaError, withReasons(error));
        return;
    }
    if (status != CTOLVAPP::StatusOk) {
        postText(&Compute::TolvaError, withReasons(QString::fromLocal8Bit(m_driver->ErrorMessage.c_str())));
        return;
    }
    // The timer stops with the thread: one last reading draws every sample
    // the run produced, up to the end time.
    QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
    // A run that acted on a stop is a pause: nothing more is sent.
    if (m_driver->pausedByStop())
        return;
    post(&Compute::endProgress);
    msleep(200);
    post(&Compute::endThread);
}

void Compute::update()
{
    const bool takeFrame = MonitorState && m_monitorFrames && frameIdle;
    if (!m_driver->ReadMonitor(m_data, takeFrame))
        return;
    if (m_data.HasFrame)
        emit updateFrame();
    emit setEndTime(m_data.EndTime, static_cast<float>(m_data.CurrentTime));
    emit setTotalTime(m_data.EndTime);

    if (style == 0)
        emit legend(QString::fromLatin1(StyleNames[0]));
    const std::list<MonitorPoint>* all[6] = {&m_data.TotalEnergy, &m_data.KineticEnergy, &m_data.InternalEnergy,
                                             &m_data.MomentumX,   &m_data.MomentumY,     &m_data.MomentumZ};
    QStringList names;
    QVector<QVector<QPointF>> lines;
    if (style < 6) {
        if (all[style]->empty())
            return;
        names << QString::fromLatin1(StyleNames[style]);
        lines << Points(*all[style]);
    } else {
        const int first = style == 6 ? 0 : 3;
        for (int i = first; i < first + 3; ++i) {
            if (all[i]->empty())
                return;
        }
        for (int i = first; i < first + 3; ++i) {
            names << QString::fromLatin1(StyleNames[i]);
            lines << Points(*all[i]);
        }
    }
    emit seriesData(names, lines);
}

void Compute::monitorStyle(int index)
{
    if (static_cast<unsigned>(index) > 7u)
        return;
    style = index;
    emit clearPrevious();
    emit legend(QString::fromLatin1(StyleNames[index]));
}

void Compute::nextFrame()
{
    if (!m_data.HasFrame)
        return;
    frameIdle = false;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->Allocate(static_cast<vtkIdType>(m_data.FrameParticleNum), 1000);
    auto bodies = vtkSmartPointer<vtkIntArray>::New();
    bodies->SetName("body");
    bodies->Allocate(static_cast<vtkIdType>(m_data.FrameParticleNum), 1000);
    auto ids = vtkSmartPointer<vtkIdTypeArray>::New();
    ids->Allocate(static_cast<vtkIdType>(m_data.Frame.size()), 1000);
    while (!m_data.Frame.empty()) {
        const MonitorParticle& p = m_data.Frame.front();
        ids->InsertNextValue(points->InsertNextPoint(p.x, p.y, p.z));
        bodies->InsertNextValue(p.body);
        m_data.Frame.pop_front();
    }
    // One vertex cell holding exactly the points taken from the queue.
    auto vertex = vtkSmartPointer<vtkCellArray>::New();
    vertex->InsertNextCell(static_cast<vtkIdType>(ids->GetNumberOfTuples()), ids->GetPointer(0));
    auto frame = vtkSmartPointer<vtkPolyData>::New();
    frame->SetPoints(points);
    frame->SetVerts(vertex);
    frame->GetPointData()->SetScalars(bodies);
    mapper->SetInputData(frame);
    mapper->SetScalarRange(0.0, static_cast<double>(m_data.FrameBodyNum));
    actor->GetProperty()->SetPointSize(2.0f);
    if (vtkCactorView* view = pActiveView::instance()->current()) {
        view->setData(actor);
        view->resetCamera();
    }
    m_data.HasFrame = false;
    frameIdle = true;
}
