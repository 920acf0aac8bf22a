#pragma once
// One line of the material editor: the name of a quantity, a status picture
// (exclamation mark: not entered; tick: entered), the value field and the
// unit. The row also carries the unit's exponents, its power of ten, the data
// type and the bounds, and keeps one stored value.
#include "lathwerk_export.h"

#include <QStringList>
#include <QWidget>

namespace Ui {
class pqMaterialLineEdit;
}

class LATHWERK_EXPORT pqMaterialLineEdit : public QWidget
{
    Q_OBJECT
public:
    explicit pqMaterialLineEdit(QWidget* parent = nullptr);
    ~pqMaterialLineEdit() override;

    void setName(const QString& name);
    QString Name() const;
    void setUnit(const QString& unit);
    QString Unit() const;
    // Sets the value and the picture (tick when non-empty); no range test.
    void setValue(const QString& value);
    QString Value() const;
    void Clear();
    bool IsEmpty() const;

    void SetMLT(const QStringList& mlt) { m_mlt = mlt; }
    QStringList GetMLT() const { return m_mlt; }
    void SetUTM(const QString& utm) { m_utm = utm; }
    QString GetUTM() const { return m_utm; }
    // Upper bound first, then the lower bound.
    void SetMaxMin(const QStringList& bounds) { m_bounds = bounds; }
    QStringList GetMaxMin() const { return m_bounds; }
    void SetDataType(const QString& type) { m_type = type; }
    QString GetDataType() const { return m_type; }

    void StoreValue();
    void ReStoreValue();
    void SetImageFalse();
    // The range test: a "float" row with both bounds must lie between them.
    // A failing value shows the exclamation mark with the bounds as tool tip.
    void TestDataType();
    bool IsInRange() const;
    // The picture now shown.
    QString imagePath() const;
    QSize sizeHint() const override;
    Ui::pqMaterialLineEdit* form() const { return m_ui; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setImage(const QString& path);
    // Places the label, the picture and the field with the fields moved
    // right by `shift`.
    void place(int shift);

    QStringList m_mlt;
    QString m_utm;
    QStringList m_bounds;
    QString m_type;
    QString m_stored;
    Ui::pqMaterialLineEdit* m_ui;
    // How far this row's label moves the fields right.
    int m_shift = 0;
};
