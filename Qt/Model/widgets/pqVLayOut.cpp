/*
 * Places items downwards in the order they were added, each at its size hint, moved by a common
 * offset and its row's own shift. The layout owns the items, and rows are simply their indexes, so
 * taking one out moves later items to other shifts.
 */
#include "pqVLayOut.h"

#include <QWidget>

pqVLayOut::pqVLayOut(QWidget* parent, int margin, int spacing) : QLayout(parent)
{
    setContentsMargins(margin, margin, margin, margin);
    setSpacing(spacing);
}

pqVLayOut::pqVLayOut(int spacing) : QLayout() { setSpacing(spacing); }

pqVLayOut::~pqVLayOut()
{
    // takeAt gives null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

// Drops all earlier shifts, so it comes before setValue, which ignores rows outside the count.
void pqVLayOut::setExCount(int n) { m_extra.assign(static_cast<size_t>(qMax(0, n)), 0); }

void pqVLayOut::setValue(int row, int pixels)
{
    if (row >= 0 && row < static_cast<int>(m_extra.size()))
        m_extra[static_cast<size_t>(row)] = pixels;
}

void pqVLayOut::setOffsetXY(int x, int y)
{
    m_offsetX = x;
    m_offsetY = y;
}

int pqVLayOut::extraShift(int row) const
{
    return row >= 0 && row < static_cast<int>(m_extra.size()) ? m_extra[static_cast<size_t>(row)] : 0;
}

void pqVLayOut::addItem(QLayoutItem* item) { m_items.append(item); }

int pqVLayOut::count() const { return m_items.size(); }

QLayoutItem* pqVLayOut::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* pqVLayOut::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize pqVLayOut::sizeHint() const { return QSize(430, 1000); }

QSize pqVLayOut::minimumSize() const { return QSize(430, 1000); }

void pqVLayOut::setGeometry(const QRect& r)
{
    QLayout::setGeometry(r);
    const int x = r.left() + m_offsetX;
    int y = r.top() + m_offsetY;
    const int gap = spacing();
    for (int i = 0; i < m_items.size(); ++i) {
        QLayoutItem* item = m_items.at(i);
        QWidget* w = item->widget();
        const QSize s = w ? w->sizeHint() : item->sizeHint();
        // With top 0, offset 5, gap 6 and heights of 20, rows start at 5, 31 and 57.
        const QRect cell(x + extraShift(i), y, s.width(), s.height());
        if (w)
            w->setGeometry(cell);
        else
            item->setGeometry(cell);
        y += s.height() + gap;
    }
}
