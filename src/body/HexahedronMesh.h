#pragma once
// Building blocks shared by the hexahedron body kinds (block and mesh file)
// and the finite element solver's global boundary condition.

#include "body/Body.h"

#include <cstdint>
#include <map>
#include <string>

namespace HexahedronMesh {

// Appends a node at (x, y, z) with mass 0.
void AddNode(CBody& body, double x, double y, double z);
// Appends an element on eight node indices (each below the node count, in
// the element's node order): counts it on its nodes, takes its volume from
// the Jacobian, its mass from the body's Density and gives each node one
// eighth of that mass.
void AddElement(CBody& body, const std::uint32_t (&nodes)[8]);
// Sets the fixed flags of every node whose coordinate on axis normal (0..2)
// lies strictly between min and max: x (code 0), y (1), z (2), or all three
// (any other code). Flags are only ever set; returns the nodes touched.
std::uint32_t FixSlab(CBody& body, unsigned normal, double min, double max, unsigned fixType);
// A code attribute as the low eight bits of its value truncated toward zero
// (a value that is not a finite integer-range number gives 255).
std::uint8_t Code(double value);
// The finishing steps of every hexahedron body: the local boundary
// conditions in input order, the surface element and node lists, the
// transition box. False, after the two message lines on the body's console,
// for a condition whose "Normal" is above 2 (those before it stay applied).
bool Finish(CBody& body, const CParseXMP::BodyProp& prop);

} // namespace HexahedronMesh
