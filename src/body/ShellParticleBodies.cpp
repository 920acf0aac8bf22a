#include "body/ShellParticleBodies.h"

CCylinderForShellParticle::CCylinderForShellParticle()
{
    TypeName = "ShellParticleCylinder";
}

bool CCylinderForShellParticle::Create(CParseXMP::BodyProp& /*prop*/)
{
    // This kind cannot build its records yet.
    return false;
}

CRectangForShellParticle::CRectangForShellParticle()
{
    TypeName = "ShellParticleRectang";
}

bool CRectangForShellParticle::Create(CParseXMP::BodyProp& /*prop*/)
{
    // This kind cannot build its records yet.
    return false;
}
