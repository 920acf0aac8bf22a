/*
 * Puts a stacked layout inside a box layout and passes page calls on to it, so the stack itself
 * tracks which page is current and hides the others.
 */
#include "pqCenterWidget.h"

#include <QStackedLayout>
#include <QVBoxLayout>

pqCenterWidget::pqCenterWidget() : QWidget(nullptr)
{
    m_box = new QVBoxLayout(this);
    m_pages = new QStackedLayout();
    m_box->addLayout(m_pages);
}

pqCenterWidget::~pqCenterWidget() = default; // the layouts belong to the widget

void pqCenterWidget::addWidget(QWidget* page) { m_pages->addWidget(page); }

void pqCenterWidget::DisplayWidgetForIndex(int index) { m_pages->setCurrentIndex(index); }

int pqCenterWidget::currentIndex() const { return m_pages->currentIndex(); }
