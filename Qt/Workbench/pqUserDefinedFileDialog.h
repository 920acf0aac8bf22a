#pragma once
// Turns a hexahedral mesh given as a node list (id, x, y, z) and an element
// list (id and eight node numbers) into the particle list "OutPut.txt" of the
// user-defined point-set body: each node becomes a particle whose first value
// is its share (one eighth per element) of the volumes of its elements.
#include "wayfront_export.h"

#include <QDialog>
#include <QDir>
#include <QString>

class QLineEdit;
class Ui_UserDefinedFileInput;
class pqUserDefinedFileImport;

class WAYFRONT_EXPORT pqUserDefinedFileDialog : public QDialog
{
    Q_OBJECT
public:
    explicit pqUserDefinedFileDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~pqUserDefinedFileDialog() override;

    Ui_UserDefinedFileInput* form() const { return ui; }
    // The folder-relative target of every conversion: <data>/work/OutPut.txt.
    static QString outputPath();

signals:
    void exportFilePath(QString path);

private slots:
    void openNlistFile();
    void openElistFile();
    void onaccept();

private:
    // Asks for a list file starting at the edit's path; a chosen file goes to
    // chosen and the edit.
    void chooseList(const QString& title, QLineEdit* edit, QString& chosen);

    Ui_UserDefinedFileInput* ui;
    pqUserDefinedFileImport* m_import;
    QString m_nlistFile;
    QString m_elistFile;
    int m_nodeCount = 0;
    int m_elementCount = 0;
};
