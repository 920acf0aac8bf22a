// Pictures of the MeshpourGUI window: empty, and after converting the
// 2 x 3 x 4 block of the converter tests at the density of steel.

#include "Screenshots.h"

#include "MainWindow.h"
#include "MeshpourPrompts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTemporaryDir>

#ifndef ORVANTIDE_SOURCE_DIR
#error "ORVANTIDE_SOURCE_DIR must name the source tree (the mesh of the picture is a test fixture)"
#endif

namespace {

// Saves the list into a scratch folder and answers every box silently.
struct ShotPrompts : MeshpourPrompts
{
    QString SaveAs;
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return SaveAs; }
    void message(Box, const QString&, const QString&) override {}
};

// Draws the window into path: empty, or after a conversion.
bool DrawWindow(const QString& path, bool converted)
{
    QTemporaryDir scratch;
    ShotPrompts prompts;
    prompts.SaveAs = scratch.filePath(QStringLiteral("block_2x3x4.txt"));
    MainWindow window;
    window.setPrompts(&prompts);
    window.show();
    if (converted) {
        window.findChild<QLineEdit*>(QStringLiteral("densityEdit"))->setText(QStringLiteral("7850"));
        window.findChild<QLineEdit*>(QStringLiteral("dataFileLineEdit"))
            ->setText(QStringLiteral(ORVANTIDE_SOURCE_DIR "/tests/converter/fixtures/block_2x3x4.k"));
        window.findChild<QPushButton*>(QStringLiteral("pushButton_Apply"))->click();
        if (!QFile::exists(prompts.SaveAs))
            return false;
    }
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    return window.grab().save(path, "PNG");
}

} // namespace

void drawMeshpourScreenshots(const QString& folder)
{
    QDir().mkpath(folder);
    DrawWindow(QDir(folder).filePath(QStringLiteral("meshpour-gui.png")), false);
    DrawWindow(QDir(folder).filePath(QStringLiteral("meshpour-gui-converted.png")), true);
}

void AddMeshpourPictures(PictureList& pictures)
{
    pictures.push_back({QStringLiteral("meshpour-gui"), [](const QString& path) { return DrawWindow(path, false); }});
    pictures.push_back(
        {QStringLiteral("meshpour-gui-converted"), [](const QString& path) { return DrawWindow(path, true); }});
}
