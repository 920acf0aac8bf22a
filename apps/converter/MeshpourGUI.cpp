// The windowed mesh converter: one MainWindow; the window's Ok button ends
// the program.

#include "MainWindow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    return app.exec();
}
