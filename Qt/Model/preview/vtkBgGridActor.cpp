/*
 * Joins the lattice source to a mapper and styles the inherited actor as a red wireframe. The
 * setters only write into the source; the pipeline rebuilds the lattice when bounds or a render
 * next ask for it.
 */
#include "vtkBgGridActor.h"

#include "LathwerkVtkNew.h"
#include "vtkBgGridSource.h"

#include <vtkActor.h>
#include <vtkDataSetMapper.h>
#include <vtkProperty.h>

LATHWERK_PLAIN_NEW(vtkBgGridActor)

vtkBgGridActor::vtkBgGridActor()
{
    m_source = vtkBgGridSource::New();
    m_gridMapper = vtkDataSetMapper::New();
    m_gridMapper->SetInputConnection(m_source->GetOutputPort());
    // A structured grid is not poly data, so the actor gets a data-set mapper of its own.
    m_actor->SetMapper(m_gridMapper);
    m_actor->GetProperty()->SetColor(1.0, 0.0, 0.0);
    m_actor->GetProperty()->SetRepresentationToWireframe();
    m_actor->GetProperty()->SetLineWidth(2.0f);
    // Unlit, so that every grid line shows red whichever way its face turns.
    m_actor->GetProperty()->LightingOff();
}

vtkBgGridActor::~vtkBgGridActor()
{
    m_source->Delete();
    m_gridMapper->Delete();
}

// Back and front are the x bounds, left and right the y bounds, bottom and top the z bounds.
void vtkBgGridActor::SetBack(double v) { m_source->SetX0(v); }
void vtkBgGridActor::SetFront(double v) { m_source->SetX1(v); }
void vtkBgGridActor::SetLeft(double v) { m_source->SetY0(v); }
void vtkBgGridActor::SetRight(double v) { m_source->SetY1(v); }
void vtkBgGridActor::SetBottom(double v) { m_source->SetZ0(v); }
void vtkBgGridActor::SetTop(double v) { m_source->SetZ1(v); }
void vtkBgGridActor::SetCellSizeX(double v) { m_source->SetX(v); }
void vtkBgGridActor::SetCellSizeY(double v) { m_source->SetY(v); }
void vtkBgGridActor::SetCellSizeZ(double v) { m_source->SetZ(v); }
