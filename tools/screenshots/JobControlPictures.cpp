// Pictures of the job control: the main window with a running job (chart in
// the "Animation View" dock, particle frame in the 3-D view), the restart
// dialog, and the "Tolva Error !" and "Format error in:" windows.
#include "Screenshots.h"

#include "Compute.h"
#include "ModelInfo.h"
#include "Monitor.h"
#include "RestartFile.h"
#include "WayfrontShared.h"
#include "pqClientMainWindow.h"
#include "pqUserPrompt.h"
#include "ui_RestartFile.h"
#include "ui_pqClientMainWindow.h"
#include "vtkCactorView.h"
#include "vtkModelControll.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QErrorMessage>
#include <QFile>
#include <QPainter>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtCharts/QLineSeries>
#include <vtkCamera.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <cmath>

namespace {

void IsolateStore()
{
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
}

void Settle()
{
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

// Lets events through until done() holds or the time is up.
bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A window picture: a title bar with the window's title over what the
// widget shows (a grab leaves the title out).
bool SaveWindow(QWidget* widget, const QString& title, const QString& path)
{
    widget->show();
    Settle();
    const QImage body = widget->grab().toImage();
    const int bar = 26;
    QImage shot(body.width(), body.height() + bar, QImage::Format_RGB32);
    shot.fill(QColor(60, 64, 72));
    QPainter painter(&shot);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(10, 0, body.width() - 20, bar), Qt::AlignVCenter | Qt::AlignLeft, title);
    painter.drawImage(0, bar, body);
    painter.end();
    return shot.save(path, "PNG");
}

// The main window with its OpenGL view painted into its place.
bool SaveMainWindow(pqClientMainWindow& window, const QString& path)
{
    window.show();
    Settle();
    vtkCactorView* view = window.modelController()->View;
    view->getRenwin()->Render();
    QImage shot = window.grab().toImage();
    const QImage viewImage = view->grabFramebuffer();
    QPainter painter(&shot);
    painter.drawImage(view->mapTo(&window, QPoint(0, 0)), viewImage);
    painter.end();
    return shot.save(path, "PNG");
}

// The example job with a longer end time, started with online monitoring
// and paused once the chart and a particle frame are there.
bool DrawRunningJob(const QString& path)
{
    IsolateStore();
    QTemporaryDir dir;
    QFile example(ORVANTIDE_SOURCE_DIR "/examples/block-impact/block_impact.xmp");
    if (!example.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = example.readAll();
    text.replace("<EndTime value=\"5.0e-6\"/>", "<EndTime value=\"4.0e-5\"/>");
    text.replace("tecplot=\"1\" vtk_data=\"1\" h5part=\"1\" OutGridData=\"2\"", "tecplot=\"0\" vtk_data=\"0\" h5part=\"0\"");
    const QString job = dir.path() + "/block_impact.xmp";
    {
        QFile copy(job);
        if (!copy.open(QIODevice::WriteOnly))
            return false;
        copy.write(text);
    }
    pqUserPromptRecorder prompts;
    prompts.answerButton(QMessageBox::Yes);
    pqClientMainWindow window;
    window.resize(1200, 860);
    window.form()->actionMonitor->setChecked(true);
    window.LoadModelFile(job);
    window.show();
    Settle();
    window.monitorBox()->setCurrentIndex(6);
    window.form()->actionStart->trigger();
    Compute* compute = window.job();
    if (!compute)
        return false;
    compute->monitorStyle(6);
    const bool ready = WaitFor(
        [&] {
            return compute->lastFrame() && window.chart()->line(0)->count() >= 12 && window.progress()->value() > 2500;
        },
        120000);
    window.form()->actionStart->trigger(); // pause
    compute->wait();
    compute->update();
    // The centre axes are far larger than the 10 mm block: hidden, the
    // camera fits the particles.
    window.form()->actionShowCenterAxes->setChecked(false);
    vtkRenderer* renderer = window.modelController()->View->getRenwin()->GetRenderers()->GetFirstRenderer();
    renderer->ResetCamera();
    renderer->GetActiveCamera()->Azimuth(35.0);
    renderer->GetActiveCamera()->Elevation(25.0);
    renderer->ResetCamera();
    const bool saved = ready && SaveMainWindow(window, path);
    window.quit();
    return saved;
}

bool DrawRestartDialog(const QString& path)
{
    pqUserPromptRecorder prompts;
    RestartFile dialog("/home/analyst/impact/block_impact");
    dialog.setWindowTitle("Restart from ...");
    Ui::RestartFile* ui = dialog.form();
    ui->xqFilecomboBox->setCurrentIndex(2);
    prompts.answerPath("/home/analyst/impact/block_impact_212.xq");
    prompts.answerPath("/home/analyst/impact/longer_run.xmp");
    ui->xqFilepushButton->click();
    ui->rtFilepushButton->click();
    return SaveWindow(&dialog, dialog.windowTitle(), path);
}

// An error window as the workbench shows it, with the title and text the
// code gave (recorded, then shown in a real error-message window).
bool DrawErrorWindow(const pqPromptRequest& request, const QString& path)
{
    QErrorMessage box;
    box.setWindowTitle(request.title);
    box.showMessage(request.text);
    pqUserPrompt::fitErrorMessage(&box);
    return SaveWindow(&box, request.title, path);
}

bool DrawTolvaError(const QString& path)
{
    IsolateStore();
    QTemporaryDir dir;
    {
        QFile bad(dir.path() + "/bad.xmp");
        if (!bad.open(QIODevice::WriteOnly))
            return false;
        bad.write("<Orvantide><Header>");
    }
    pqUserPromptRecorder prompts;
    pqClientMainWindow window;
    window.OpenJob({dir.path() + "/bad.xmp"});
    window.form()->actionStart->trigger();
    if (!WaitFor([&] { return window.job() == nullptr; }, 60000))
        return false;
    for (const pqPromptRequest& r : prompts.requests) {
        if (r.title == "Tolva Error !")
            return DrawErrorWindow(r, path);
    }
    return false;
}

// The real checker on a job whose body names no material.
bool DrawFormatError(const QString& path)
{
    IsolateStore();
    QTemporaryDir dir;
    QFile example(ORVANTIDE_SOURCE_DIR "/examples/block-impact/block_impact.xmp");
    if (!example.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = example.readAll();
    text.replace("<Geometry dp=", "<Geometri dp=");
    {
        QFile copy(dir.path() + "/job.xmp");
        if (!copy.open(QIODevice::WriteOnly))
            return false;
        copy.write(text);
    }
    pqUserPromptRecorder prompts;
    ModelInfo tools;
    tools.SetJobName(dir.path() + "/job");
    tools.onCheckDataFile();
    for (const pqPromptRequest& r : prompts.requests) {
        if (r.title.startsWith("Format error in:"))
            return DrawErrorWindow(r, path);
    }
    return false;
}

// File > Open Job on a model file, then Save Job: the refusal, its whole text.
bool DrawSaveRefused(const QString& path)
{
    IsolateStore();
    QTemporaryDir dir;
    const QString model = dir.path() + "/two_bars.xmp";
    if (!QFile::copy(ORVANTIDE_SOURCE_DIR "/examples/two-bars/two_bars.xmp", model))
        return false;
    pqUserPromptRecorder prompts;
    pqClientMainWindow window;
    window.OpenJob({model});
    window.form()->actionSaveJob->trigger();
    for (const pqPromptRequest& r : prompts.requests) {
        if (r.title == "Error !")
            return DrawErrorWindow(r, path);
    }
    return false;
}

} // namespace

// The chart of a restarted run: a total energy of some 3.63e7 moving in
// its sixth digit, each tick of the value axis reading apart.
bool DrawRestartChart(const QString& path)
{
    Monitor chart;
    chart.resize(560, 300);
    chart.updateAxisLayout(4.0e-5f);
    chart.showAxisTitle("TotalEnergy");
    QVector<QPointF> points;
    for (int i = 0; i <= 60; ++i)
        points << QPointF(2.0e-5 + i * 2.5e-7,
                          3.63e7 * (1.0 - 2.0e-6 * i / 60.0 + 4.0e-7 * std::sin(i * 0.4)));
    chart.showSeries({"TotalEnergy"}, {points});
    return SaveWidget(&chart, path);
}

void AddJobControlPictures(PictureList& pictures)
{
    pictures.push_back({"job-running", &DrawRunningJob});
    pictures.push_back({"restart-dialog", &DrawRestartDialog});
    pictures.push_back({"tolva-error", &DrawTolvaError});
    pictures.push_back({"format-error", &DrawFormatError});
    pictures.push_back({"save-refused", &DrawSaveRefused});
    pictures.push_back({"restart-chart", &DrawRestartChart});
}
