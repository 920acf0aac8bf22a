/*
 * Writes a membrane element's own members followed by its integration point's values, and reads
 * them back by id. The reader follows the stored id list, so that list has to name the members in
 * the order they were written.
 */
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
    // The callback answers 1 for a member it read, -1 for a failed read and 0 for an id that is
    // not one of the membrane's own.
    return ReadElementRecord(file, *this, ids, idCount, tableLength, slotCount, [&](std::uint8_t id) {
        switch (id) {
        case MPM::PropElementNodes: return ReadNodeIndices(file, Node, 4) ? 1 : -1;
        case MPM::PropMembraneArea: Area = file.ReadFloat64(); return 1;
        case MPM::PropElementMass: Mass = file.ReadFloat64(); return 1;
        case MPM::PropMembraneThickness: Thickness = file.ReadFloat64(); return 1;
        case MPM::PropMembraneTriangle: Triangle = file.ReadBool(); return 1;
        default: return 0;
        }
    });
}
