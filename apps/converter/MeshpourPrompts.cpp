/*
 * Shows each prompt as a modal Qt dialog and returns only once the user has answered, so callers
 * can use the result at once.
 */
#include "MeshpourPrompts.h"

#include <QFileDialog>
#include <QMessageBox>

// Defined out of line to give the class's vtable one home.
MeshpourPrompts::~MeshpourPrompts() = default;

QString MeshpourPrompts::openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                      const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString MeshpourPrompts::saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                      const QString& filter)
{
    // Qt's chooser itself asks before accepting an existing file.
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
}

void MeshpourPrompts::message(Box kind, const QString& title, const QString& text)
{
    QMessageBox box(kind == Box::Warning ? QMessageBox::Warning : QMessageBox::Information, title, text,
                    QMessageBox::Ok);
    box.exec();
}
