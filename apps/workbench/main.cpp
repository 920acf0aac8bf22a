// The workbench: one main window in the Qt event loop.
//   workbench [JOB.xmp]   (a job file given is loaded as Load Job does)
// Started from a terminal, the program keeps that terminal's standard streams,
// so what the solver prints while a job runs stays visible there.
#include "pqClientMainWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSurfaceFormat>
#include <QTimer>
#include <QVTKOpenGLNativeWidget.h>

int main(int argc, char** argv)
{
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    QApplication app(argc, argv);
    // The folder above the program's folder holds the plug-ins of an installation.
    QDir root(QCoreApplication::applicationDirPath());
    root.cdUp();
    QCoreApplication::addLibraryPath(root.absolutePath());

    pqClientMainWindow window;
    window.show();
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1) {
        const QString job = QFileInfo(arguments.at(1)).absoluteFilePath();
        QTimer::singleShot(0, &window, [&window, job] { window.LoadModelFile(job); });
    }
    return app.exec();
}
