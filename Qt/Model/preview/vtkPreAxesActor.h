#pragma once
// An axes actor without behaviour of its own.
#include "lathwerk_export.h"

#include <vtkAxesActor.h>

class LATHWERK_EXPORT vtkPreAxesActor : public vtkAxesActor
{
public:
    static vtkPreAxesActor* New();

protected:
    vtkPreAxesActor() = default;
    ~vtkPreAxesActor() override = default;
};
