#pragma once
// The detonation list of the settings dialog: "New", "Apply" and "Delete"
// above a stack of detonation rows (pqPointPlane).
#include "lathwerk_export.h"

#include <QList>
#include <QWidget>
#include <memory>

class LathwerkPreDataSetDialog;
class LathwerkXmlElement;
class pqPointPlane;
class pqVLayOut;
class vtkRenderer;
namespace Ui
{
class Detonation;
}

class LATHWERK_EXPORT pqDetonation : public QWidget
{
    Q_OBJECT
public:
    explicit pqDetonation(QWidget* parent = nullptr);
    ~pqDetonation() override;

    void setPreDataSetDialog(LathwerkPreDataSetDialog* dialog) { m_dialog = dialog; }
    // A new row as "New" makes it.
    pqPointPlane* CreatePointPlane();
    // Takes the row out of the list and deletes it.
    void removePointPlane(pqPointPlane* row);
    // Appends "Detonation" with one "Item" per row; nothing without rows.
    void OutPutDetonation(LathwerkXmlElement* parent) const;
    // Fills the list from a "Detonation" element, one row per child.
    void UnSerialModelState(const LathwerkXmlElement* detonation);
    void Render(vtkRenderer* renderer);

    int rowCount() const { return m_rows.size(); }
    pqPointPlane* row(int i) const { return m_rows.value(i); }
    pqPointPlane* currentRow() const { return *m_current; }
    Ui::Detonation* form() const { return m_ui.get(); }

private slots:
    void on_pushButton_3_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_clicked();

private:
    std::unique_ptr<Ui::Detonation> m_ui;
    pqVLayOut* m_layout = nullptr;
    LathwerkPreDataSetDialog* m_dialog = nullptr;
    std::unique_ptr<pqPointPlane*> m_current;
    QList<pqPointPlane*> m_rows;
};
