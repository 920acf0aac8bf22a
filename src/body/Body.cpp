#include "body/Body.h"

CBody::CBody()
{
    for (std::int8_t& slot : ExtraParticlePropPos)
        slot = -1;
}

CBody::~CBody()
{
    // Every record in the body's vectors owns its extra array (copies made
    // while a body is filled are never kept side by side), so each array is
    // freed once by walking the vectors themselves, whatever the counts and
    // the model code say. Records without an array hold null.
    for (CParticle& p : Particles)
        p.Clear();
    for (CMPMBarElement& b : Bars)
        b.Clear();
    for (CMembraneElement& m : Membranes)
        m.Clear();
    for (CHexahedronElement& h : Hexahedra)
        if (h.GaussPoint != nullptr)
            h.GaussPoint->Clear();
    for (CShellBLTElement& s : Shells)
        s.ReleaseGaussPoints(static_cast<int>(s.GaussPointCount));
    delete[] ExternalForce;
}
