#pragma once
// "Save Materials": writes chosen job materials into a material library
// file: the current library, another existing one, or a new one.
#include "lathwerk_export.h"

#include <QDialog>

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

    void setXml(XML* library, XML* current);
    // One entry per job material.
    void updateData();
    Ui::pqSaveMaterial* form() const { return m_ui; }

public slots:
    void ok();
    void apply();

private:
    // The selected records first, then those of the library at path (which
    // must read completely), written back to path.
    bool merge(XML& selected, const QString& path);
    void write(XML& set, const QString& path);

    XML* m_library = nullptr;
    XML* m_current = nullptr;
    Ui::pqSaveMaterial* m_ui;
};
