/*
 * Keeps a plain pointer to a view it never deletes.
 */
#include "pActiveView.h"

pActiveView* pActiveView::instance()
{
    static pActiveView active;
    return &active;
}

void pActiveView::setCurrent(vtkCactorView* view)
{
    if (view != m_view)
        m_view = view;
}
