#pragma once
// Remembers the 3-D view in which the live monitor draws its particle frames.
#include "wayfront_export.h"

#include <QObject>

class vtkCactorView;

class WAYFRONT_EXPORT pActiveView : public QObject
{
    Q_OBJECT
public:
    // The one object, created on the first call and destroyed at program exit.
    static pActiveView* instance();

    vtkCactorView* current() const { return m_view; }

public slots:
    void setCurrent(vtkCactorView* view);

private:
    pActiveView() = default;
    vtkCactorView* m_view = nullptr;
};
