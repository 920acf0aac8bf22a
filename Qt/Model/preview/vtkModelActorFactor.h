#pragma once
// Makes a preview actor from its type name ("BgGrid", "CubePoint",
// "SpherePoint", "CylinderPoint"; exact, case-sensitive). Other names give
// null. The caller owns the result.
#include "lathwerk_export.h"

#include <QString>

class vtkProp3D;

class LATHWERK_EXPORT vtkModelActorFactor
{
public:
    static vtkModelActorFactor* instance();
    vtkProp3D* CreateActor(const QString& type) const;
    virtual ~vtkModelActorFactor() = default;

private:
    vtkModelActorFactor() = default;
    static vtkModelActorFactor* Instance;
};
