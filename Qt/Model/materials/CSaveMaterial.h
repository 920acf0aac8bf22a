#pragma once
// "Save Materials": writes chosen job materials into a material library
// file: the current library, another existing one, or a new one.
#include "lathwerk_export.h"

#include <QDialog>
#include <QPointer>

namespace Ui {
class pqSaveMaterial;
}
class XML;

class LATHWERK_EXPORT CSaveMaterial : public QDialog
{
    Q_OBJECT
public:
    explicit CSaveMaterial(QWidget* parent = nullptr);
    ~CSaveMaterial() override;

    // current: the job's set the materials are chosen from; the dialog
    // closes when that set goes (its job deleted or read again).
    void setXml(XML* library, XML* current);
    // The library "Current library" writes to: the manager's (the one its
    // path field shows), read or not. Empty: the library last read.
    void setCurrentLibrary(const QString& path) { m_currentLibrary = path; }
    // One entry per job material.
    void updateData();
    Ui::pqSaveMaterial* form() const { return m_ui; }

public slots:
    void ok();
    void apply();

private slots:
    void closeWhenSetGone();

private:
    // The selected records first, then those of the library at path (which
    // must read completely), written back to path.
    bool merge(XML& selected, const QString& path);
    void write(XML& set, const QString& path);

    XML* m_library = nullptr;
    QPointer<XML> m_current;
    QString m_currentLibrary;
    Ui::pqSaveMaterial* m_ui;
};
