#pragma once
// Marker of a plane detonation: the filled rectangle of pqDetonationRectSource.
#include "pqMarkerProp3D.h"

class pqDetonationRectSource;

class LATHWERK_EXPORT pqDetonationRectActor : public pqMarkerProp3D
{
public:
    static pqDetonationRectActor* New();
    void SetPlanePos(int normal, double position, const double leftRight[2], const double bottomTop[2]);
    pqDetonationRectSource* GetSource() const { return m_source; }

protected:
    pqDetonationRectActor();
    ~pqDetonationRectActor() override;

    pqDetonationRectSource* m_source;
};
