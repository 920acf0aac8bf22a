#pragma once
// A stacking layout that shows exactly one of its children, at a fixed size.
#include "pqVLayOut.h"

#include <QSize>

class LATHWERK_EXPORT pqCenterLayOut : public pqVLayOut
{
    Q_OBJECT
public:
    pqCenterLayOut(QWidget* parent, int, int);

    void setCenterSize(const QSize& size) { m_centerSize = size; }
    QSize centerSize() const { return m_centerSize; }
    void DisplayWidgetForIndex(int index);
    void setGeometry(const QRect& r) override;

private:
    QSize m_centerSize{0, 0};
};
