#pragma once
// The friction list of the settings dialog: "New" and "Delete" above a stack
// of friction rows (pqMatCoefficient).
#include "lathwerk_export.h"

#include <QList>
#include <QWidget>
#include <memory>

class LathwerkPreDataSetDialog;
class LathwerkXmlElement;
class pqMatCoefficient;
class pqVLayOut;
namespace Ui
{
class Detonation;
}

class LATHWERK_EXPORT pqCoefficientGroup : public QWidget
{
    Q_OBJECT
public:
    explicit pqCoefficientGroup(QWidget* parent = nullptr);
    ~pqCoefficientGroup() override;

    void setPreDataSetDialog(LathwerkPreDataSetDialog* dialog) { m_dialog = dialog; }
    // A new row as "New" makes it, then showing the two names and the value
    // (a name flagged absent leaves its chooser empty without a message).
    pqMatCoefficient* newCoefficient(const QString& mat1, const QString& mat2, double value, bool noMat1 = false,
                                     bool noMat2 = false);
    // Refills every row's choosers from the job's material names. A row keeps
    // each name the new list still holds; a name that is gone leaves its
    // chooser without a current item.
    void updateMaterialList();
    // A material renamed: the rows that named it name the new name.
    void renameMaterial(const QString& from, const QString& to);
    // Appends "Friction" with one "Coefficient" per row; nothing without rows.
    void OutPutMaterialCoefficient(LathwerkXmlElement* parent) const;

    int rowCount() const { return m_rows.size(); }
    pqMatCoefficient* row(int i) const { return m_rows.value(i); }
    pqMatCoefficient* currentRow() const { return *m_current; }
    Ui::Detonation* form() const { return m_ui.get(); }

private slots:
    void on_pushButton_3_clicked();
    void on_pushButton_2_clicked() {}
    void on_pushButton_clicked();

private:
    QStringList materialNames() const;

    std::unique_ptr<Ui::Detonation> m_ui;
    pqVLayOut* m_layout = nullptr;
    LathwerkPreDataSetDialog* m_dialog = nullptr;
    std::unique_ptr<pqMatCoefficient*> m_current;
    QList<pqMatCoefficient*> m_rows;
};
