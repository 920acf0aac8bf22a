// Draws every picture of the registry into a folder:
//   screenshots FOLDER [NAME...]   (no names: all pictures)
#include "Screenshots.h"

#include <QApplication>
#include <QDir>
#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>
#include <QWidget>
#include <cstdio>
#include <vtkPNGWriter.h>
#include <vtkRenderWindow.h>
#include <vtkSmartPointer.h>
#include <vtkWindowToImageFilter.h>

namespace {
// One line per library that has pictures.
const std::vector<void (*)(PictureList&)> kLibraries = {
    &AddModelPictures,
    &AddModelDocumentPictures,
    &AddBodyDialogPictures,
    &AddMeshpourPictures,
    &AddMaterialPictures,
    &AddWorkbenchPictures,
    &AddTestWindowPictures,
    &AddJobControlPictures,
};
} // namespace

bool SaveRenderWindow(vtkRenderWindow* window, const QString& path)
{
    // The window is drawn before the filter is attached, so there is a finished frame to copy.
    window->Render();
    auto grab = vtkSmartPointer<vtkWindowToImageFilter>::New();
    grab->SetInput(window);
    grab->SetInputBufferTypeToRGB();
    // Reads the back buffer, where the new frame was drawn, rather than the front one, which holds
    // what is on screen.
    grab->ReadFrontBufferOff();
    grab->Update();
    auto writer = vtkSmartPointer<vtkPNGWriter>::New();
    writer->SetFileName(path.toLocal8Bit().constData());
    writer->SetInputConnection(grab->GetOutputPort());
    writer->Write();
    // Write() returns nothing, so success is judged by the writer's error code and by the file
    // being on disk.
    return writer->GetErrorCode() == 0 && QFileInfo::exists(path);
}

bool SaveWidget(QWidget* widget, const QString& path)
{
    widget->show();
    // Handling one event can post others, such as a layout that leads to a repaint, so the queue
    // is run five times before the grab.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    return widget->grab().save(path, "PNG");
}

int main(int argc, char** argv)
{
    // Must come before the QApplication is built, so that every OpenGL context, shared ones
    // included, gets the format VTK needs.
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    QApplication app(argc, argv);
    // QApplication has already removed Qt's own options, such as -platform, from argc and argv, so
    // argv[1] is the folder even when they come first.
    if (argc < 2) {
        std::fprintf(stderr, "usage: screenshots FOLDER [NAME...]\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.absolutePath())) {
        std::fprintf(stderr, "screenshots: cannot create the folder %s\n", argv[1]);
        return 1;
    }
    QStringList wanted;
    for (int i = 2; i < argc; ++i)
        wanted << QString::fromLocal8Bit(argv[i]);

    PictureList pictures;
    for (auto add : kLibraries)
        add(pictures);
    int failed = 0, written = 0;
    for (const Picture& p : pictures) {
        // Names must match exactly, including case. Pictures are drawn in registry order, whatever
        // the order on the command line.
        if (!wanted.isEmpty() && !wanted.contains(p.name))
            continue;
        const QString path = folder.absoluteFilePath(p.name + ".png");
        if (p.draw(path)) {
            ++written;
            std::printf("screenshots: %s\n", path.toLocal8Bit().constData());
        } else {
            ++failed;
            std::fprintf(stderr, "screenshots: %s failed\n", p.name.toLocal8Bit().constData());
        }
    }
    std::printf("screenshots: %d written, %d failed\n", written, failed);
    // Zero needs at least one picture and no failure: 3 written and 0 failed gives 0, 3 and 1
    // gives 1, and 0 and 0, as when no name matches, also gives 1.
    return failed == 0 && written > 0 ? 0 : 1;
}
