/*
 * Connects a rectangle source to the inherited mapper, so a new plane reaches the screen through
 * the pipeline at the next render.
 */
#include "pqDetonationRectActor.h"

#include "LathwerkVtkNew.h"
#include "pqDetonationRectSource.h"

#include <vtkPolyDataMapper.h>

LATHWERK_PLAIN_NEW(pqDetonationRectActor)

pqDetonationRectActor::pqDetonationRectActor()
{
    m_source = pqDetonationRectSource::New();
    m_mapper->SetInputConnection(m_source->GetOutputPort());
}

pqDetonationRectActor::~pqDetonationRectActor() { m_source->Delete(); }

// leftRight and bottomTop span the two axes other than normal; for normal 1 they are x and z.
void pqDetonationRectActor::SetPlanePos(int normal, double position, const double leftRight[2],
                                        const double bottomTop[2])
{
    m_source->SetNormal(normal);
    m_source->SetNormalPos(position);
    m_source->SetLeftRight(leftRight[0], leftRight[1]);
    m_source->SetBottomTop(bottomTop[0], bottomTop[1]);
}
