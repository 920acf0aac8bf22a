#include "body/MembraneElement.h"

#include "domain/GZFile.h"

bool CMembraneElement::Serialize(CDatabaseFile& file, std::uint8_t n)
{
    WriteNodeIndices(file, Node, 4);
    file.WriteFloat64(Area);
    file.WriteFloat64(Mass);
    file.WriteFloat64(Thickness);
    file.WriteBool(Triangle);
    WriteGaussValues(file);
    return CGaussPoint::Serialize(file, n);
}

bool CMembraneElement::Unserialize(CDatabaseFile& file, const std::uint8_t* ids, std::uint8_t idCount,
                                   std::uint8_t tableLength, std::uint8_t slotCount)
{
    if (idCount > 0 && ids == nullptr)
        return false;
    for (unsigned i = 0; i < idCount && !file.Fail(); ++i) {
        switch (ids[i]) {
        case MPM::PropElementNodes:
            if (!ReadNodeIndices(file, Node, 4))
                return false;
            break;
        case MPM::PropMembraneArea: Area = file.ReadFloat64(); break;
        case MPM::PropElementMass: Mass = file.ReadFloat64(); break;
        case MPM::PropMembraneThickness: Thickness = file.ReadFloat64(); break;
        case MPM::PropMembraneTriangle: Triangle = file.ReadBool(); break;
        default: ReadGaussValue(file, ids[i]); break;
        }
    }
    if (file.Fail())
        return false;
    return CGaussPoint::Unserialize(file, ids, idCount, tableLength, slotCount);
}
