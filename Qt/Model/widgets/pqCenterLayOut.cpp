/*
 * Shows the child at the chosen index and hides the others, then places the first child not hidden
 * at the layout's offset; an index out of range hides them all.
 */
#include "pqCenterLayOut.h"

#include <QWidget>

pqCenterLayOut::pqCenterLayOut(QWidget* parent, int, int) : pqVLayOut(parent, 0, -1) {}

void pqCenterLayOut::DisplayWidgetForIndex(int index)
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (QWidget* w = m_items.at(i)->widget())
            w->setVisible(i == index);
    }
    update();
}

void pqCenterLayOut::setGeometry(const QRect& r)
{
    QLayout::setGeometry(r);
    for (QLayoutItem* item : m_items) {
        QWidget* w = item->widget();
        if (w && !w->isHidden()) {
            w->setGeometry(QRect(QPoint(r.left() + offsetX(), r.top() + offsetY()), m_centerSize));
            return;
        }
    }
}
