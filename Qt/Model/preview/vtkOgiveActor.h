#pragma once
// A bare preview actor for an ogive surface; it adds nothing to the base.
#include "vtkModelProp3D.h"

class LATHWERK_EXPORT vtkOgiveActor : public vtkModelProp3D
{
protected:
    vtkOgiveActor() = default;
    ~vtkOgiveActor() override = default;
};
