/*
 * Pages are numbered from 0 in the order addWidget receives them, and DisplayWidgetForIndex picks
 * the one to show by that number.
 */
#pragma once
// A widget that shows one of several pages.
#include "lathwerk_export.h"

#include <QWidget>

class QStackedLayout;
class QVBoxLayout;

class LATHWERK_EXPORT pqCenterWidget : public QWidget
{
    Q_OBJECT
public:
    pqCenterWidget();
    ~pqCenterWidget() override;

    void addWidget(QWidget* page);
    void DisplayWidgetForIndex(int index);
    int currentIndex() const;

private:
    QStackedLayout* m_pages;
    QVBoxLayout* m_box;
};
