// Pictures of the main-window library: the main window at start-up and with
// an example job loaded, the settings dialog and the about dialog's pages.
#include "Screenshots.h"

#include "WayfrontShared.h"
#include "pqClientAboutDialog.h"
#include "pqClientMainWindow.h"
#include "pqOptionsDialog.h"
#include "pqUserPrompt.h"
#include "ui_pqClientAboutDialog.h"
#include "ui_pqOptionsDialog.h"
#include "vtkCactorView.h"
#include "vtkModelControll.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <memory>
#include <vtkRenderWindow.h>
#include <vtkSmartPointer.h>
#include <vtkWindowToImageFilter.h>
#include <vtkImageData.h>

namespace {
// The pictures never read or write the user's own settings.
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

// A main window is a widget with an OpenGL view inside: its own grab leaves
// the view black, so the view's pixels are painted over its place.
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

bool DrawMainWindow(const QString& path, const QString& job)
{
    IsolateStore();
    pqUserPromptRecorder prompts;
    pqClientMainWindow window;
    window.resize(1200, 800);
    if (!job.isEmpty()) {
        window.LoadModelFile(job);
        window.resetCamera();
    }
    return SaveMainWindow(window, path);
}

bool DrawSettings(const QString& path)
{
    IsolateStore();
    pqOptionsDialog dialog;
    Ui_SettingDialog* ui = dialog.form();
    ui->workingPathEdit->setText("/home/analyst/impact");
    ui->textEdit->setText("/usr/bin/gedit");
    ui->ParaViewEdit->setText("/opt/paraview/bin/paraview");
    ui->diffTool_textEdit->setText("/usr/bin/meld");
    ui->monitorCheckBox->setChecked(true);
    return SaveWidget(&dialog, path);
}

bool DrawAbout(const QString& path, int page)
{
    QWidget parent;
    auto* dialog = new pqClientAboutDialog(&parent);
    dialog->setModal(false);
    dialog->form()->tabWidget_2->setCurrentIndex(page);
    return SaveWidget(dialog, path);
}
} // namespace

void AddWorkbenchPictures(PictureList& pictures)
{
    pictures.push_back({"workbench-start", [](const QString& p) { return DrawMainWindow(p, QString()); }});
    pictures.push_back({"workbench-block-impact", [](const QString& p) {
                            return DrawMainWindow(p, ORVANTIDE_SOURCE_DIR "/examples/block-impact/block_impact.xmp");
                        }});
    pictures.push_back({"settings-dialog", &DrawSettings});
    pictures.push_back({"about-introduction", [](const QString& p) { return DrawAbout(p, 0); }});
    pictures.push_back({"about-team", [](const QString& p) { return DrawAbout(p, 1); }});
    pictures.push_back({"about-release-log", [](const QString& p) { return DrawAbout(p, 2); }});
}
