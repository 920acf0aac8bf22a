#pragma once
// The model chooser of one category: a header line with a fold toggle, the
// category's label and a box of model keywords, and below it the parameter
// rows of the chosen model. Every model's rows exist from the start; choosing
// another model hides one set and shows another. Emits modelToggled()
// whenever its height may have changed.
#include "lathwerk_export.h"

#include <QWidget>

namespace Ui {
class pqMaterialComboBox;
}
class pqMaterialLineEdit;
class pqMaterialList;

class LATHWERK_EXPORT pqMaterialComboBox : public QWidget
{
    Q_OBJECT
public:
    explicit pqMaterialComboBox(QWidget* parent = nullptr);
    ~pqMaterialComboBox() override;

    void init(int n, const int* counts, int countLength, const QStringList& models);
    void setName(const QString& name);
    // The box's text: the chosen model keyword.
    QString Value() const;
    pqMaterialList* getMaterialList() { return m_list; }
    pqMaterialLineEdit** GetCurrentMaterialLineEdit() { return m_current; }
    int GetCurrentNum() const { return m_currentCount; }
    bool CurrentMaterialLineEditIsEmpty() const;
    // True when every current row passes its range test.
    bool CurrentMaterialLineEditInRange() const;
    void SetImageFalse();
    void StoreValue();
    void ReStoreValue();
    void setCurrentMaterial(int index);
    void SetValue(const QString& text);
    void SetEditListValue(pqMaterialLineEdit** rows, int n);
    void setMaterialLineEditVisible(pqMaterialLineEdit** rows, int n, bool visible);
    int setMaterialLineEditGeometry(pqMaterialLineEdit** rows, int n);
    bool isExpanded() const { return m_expanded; }
    QSize sizeHint() const override;
    Ui::pqMaterialComboBox* form() const { return m_ui; }

signals:
    void modelToggled();

public slots:
    void currentQString(const QString& text);
    void on_pushButton_clicked(bool checked = false);

private slots:
    void refuseUnknownModel();

private:
    void setMaterialList();
    void fixHeight(int h);

    Ui::pqMaterialComboBox* m_ui;
    pqMaterialList* m_list;
    pqMaterialLineEdit** m_previous = nullptr;
    int m_previousCount = 0;
    pqMaterialLineEdit** m_current = nullptr;
    int m_currentCount = 0;
    bool m_expanded = false;
};
