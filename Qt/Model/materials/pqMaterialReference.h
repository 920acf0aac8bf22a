#pragma once
// The reference part of the material dialogs: a fold toggle, the caption
// "Material Reference" and one text field. Emits modelToggled() on folding.
#include "lathwerk_export.h"

#include <QWidget>

namespace Ui {
class pqMaterialReference;
}

class LATHWERK_EXPORT pqMaterialReference : public QWidget
{
    Q_OBJECT
public:
    explicit pqMaterialReference(QWidget* parent = nullptr);
    ~pqMaterialReference() override;

    void Clear();
    void StoreValue();
    void ReStoreValue();
    bool isExpanded() const { return m_expanded; }
    QSize sizeHint() const override;
    Ui::pqMaterialReference* form() const { return m_ui; }

signals:
    void modelToggled();

public slots:
    void on_pushButton_clicked(bool checked = false);

private:
    int buttonBottom() const;
    Ui::pqMaterialReference* m_ui;
    bool m_expanded = true;
    QString m_stored;
};
