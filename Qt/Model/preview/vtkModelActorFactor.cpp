/*
 * Looks a type name up in a fixed table and calls the matching maker, behind one shared instance
 * created on first use.
 */
#include "vtkModelActorFactor.h"

#include "vtkBgGridActor.h"
#include "vtkCubePointActor.h"
#include "vtkCylinderPointActor.h"
#include "vtkSpherePointActor.h"

vtkModelActorFactor* vtkModelActorFactor::Instance = nullptr;

namespace {
struct ActorKind
{
    const char* type;
    vtkProp3D* (*make)(); // null: a known name without a preview
};

// Gives the different New() functions one signature so that the table can hold them.
template <class T> vtkProp3D* Make() { return T::New(); }

const ActorKind kActorKinds[] = {
    {"cube", nullptr},
    {"Cylinder", nullptr},
    {"BgGrid", &Make<vtkBgGridActor>},
    {"CubePoint", &Make<vtkCubePointActor>},
    {"SpherePoint", &Make<vtkSpherePointActor>},
    {"CylinderPoint", &Make<vtkCylinderPointActor>},
};
} // namespace

vtkModelActorFactor* vtkModelActorFactor::instance()
{
    if (!Instance)
        Instance = new vtkModelActorFactor;
    return Instance;
}

vtkProp3D* vtkModelActorFactor::CreateActor(const QString& type) const
{
    for (const ActorKind& kind : kActorKinds) {
        // A name listed without a maker ends the search with null, just as an unknown name does,
        // so callers must test the result.
        if (type == QLatin1String(kind.type))
            return kind.make ? kind.make() : nullptr;
    }
    return nullptr;
}
