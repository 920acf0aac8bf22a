/*
 * Builds the picture from its path at each paint and stretches it without keeping proportions; a
 * null picture paints nothing.
 */
#include "pqPixmapLabel.h"

#include <QPainter>
#include <QPixmap>

pqPixmapLabel::pqPixmapLabel(QWidget* parent) : QLabel(parent, Qt::WindowFlags()) {}

void pqPixmapLabel::paintEvent(QPaintEvent*)
{
    const QPixmap picture(m_path);
    if (picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(0, 0, width(), height()), picture);
}
