#pragma once
// A layout that stacks its children one under the other, each at its own
// preferred size, with an optional shift to the right per row.
#include "lathwerk_export.h"

#include <QLayout>
#include <QList>
#include <vector>

class LATHWERK_EXPORT pqVLayOut : public QLayout
{
    Q_OBJECT
public:
    pqVLayOut(QWidget* parent, int margin, int spacing);
    explicit pqVLayOut(int spacing);
    ~pqVLayOut() override;

    // n rows of extra shift, all 0; rows at or beyond n are not shifted.
    void setExCount(int n);
    void setValue(int row, int pixels);
    void setOffsetXY(int x, int y);
    int offsetX() const { return m_offsetX; }
    int offsetY() const { return m_offsetY; }
    int extraShift(int row) const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& r) override;

protected:
    QList<QLayoutItem*> m_items;

private:
    int m_offsetX = 0;
    int m_offsetY = 0;
    std::vector<int> m_extra;
};
