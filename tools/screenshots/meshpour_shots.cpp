// Pictures of the MeshpourGUI window: empty, and after converting the
// 2 x 3 x 4 block of the converter tests at the density of steel.

#include "MainWindow.h"
#include "MeshpourPrompts.h"

#include <QApplication>
#include <QDir>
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

} // namespace

void drawMeshpourScreenshots(const QString& folder)
{
    QDir().mkpath(folder);
    QTemporaryDir scratch;
    ShotPrompts prompts;
    prompts.SaveAs = scratch.filePath(QStringLiteral("block_2x3x4.txt"));

    MainWindow window;
    window.setPrompts(&prompts);
    window.show();
    QApplication::processEvents();
    window.grab().save(QDir(folder).filePath(QStringLiteral("meshpour-gui.png")));

    window.findChild<QLineEdit*>(QStringLiteral("densityEdit"))->setText(QStringLiteral("7850"));
    window.findChild<QLineEdit*>(QStringLiteral("dataFileLineEdit"))
        ->setText(QStringLiteral(ORVANTIDE_SOURCE_DIR "/tests/converter/fixtures/block_2x3x4.k"));
    window.findChild<QPushButton*>(QStringLiteral("pushButton_Apply"))->click();
    QApplication::processEvents();
    window.grab().save(QDir(folder).filePath(QStringLiteral("meshpour-gui-converted.png")));
}
