#pragma once
// A material read from the solver library's keyword stream; it hands out a
// material record.
#include "lathwerk_export.h"

class CMaterial;
class FFI;

class LATHWERK_EXPORT pqMaterialInterface
{
public:
    virtual ~pqMaterialInterface() = default;
    // Reads the material's block from the reader.
    virtual void GetMaterial(FFI* reader) = 0;
    CMaterial* GetMaterial() const { return m_material; }

protected:
    CMaterial* m_material = nullptr;
};
