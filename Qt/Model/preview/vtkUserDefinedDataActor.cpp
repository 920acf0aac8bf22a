/*
 * Connects a user-defined point source to the placed-prop base; points given before SetType are
 * held by the source but not yet drawn.
 */
#include "vtkUserDefinedDataActor.h"

#include "LathwerkVtkNew.h"
#include "vtkUserDefinedDataSource.h"

LATHWERK_PLAIN_NEW(vtkUserDefinedDataActor)

vtkUserDefinedDataActor::vtkUserDefinedDataActor()
{
    m_source = vtkUserDefinedDataSource::New();
    SetPlacedSource(m_source);
}

vtkUserDefinedDataActor::~vtkUserDefinedDataActor() { m_source->Delete(); }

void vtkUserDefinedDataActor::SetPoints(vtkPoints* points) { m_source->SetPoints(points); }

void vtkUserDefinedDataActor::SetType() { m_source->SetGlyphType(0); }
