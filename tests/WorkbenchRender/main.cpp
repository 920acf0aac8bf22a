// The main window's tests run inside one QApplication on an X server with
// OpenGL, with the settings store and the installation root in temporary folders.
#include "Workbench/WorkbenchFixtures.h"

#include <QApplication>
#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    IsolateWorkbenchFolders();
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
