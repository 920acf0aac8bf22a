#pragma once
// The body factory: one table from the input's body keyword to the body
// class and the type name under which the body is stored in restart
// databases.

#include <cstddef>
#include <string>

class CBody;

struct BodyKind
{
    // Body "type" of the input file.
    const char* Keyword;
    // TypeName the class stores.
    const char* TypeName;
    // Constructs a new, empty body of the class (owned by the caller).
    CBody* (*Make)();
    // A restart database re-creates bodies of this kind by their type name.
    bool Restorable;
};

// The twenty keywords in the order the model building compares them.
const BodyKind* BodyKinds(std::size_t& count);

// A new body for the keyword, searched in table order; null for a keyword
// that no row names. The caller owns the body.
CBody* CreateBodyByKeyword(const std::string& keyword);

// A new body for a stored type name: the six particle kinds ("Block",
// "Cylinder", "Ogive", "Point", "Sphere", "Tri") and the two shell-particle
// kinds ("ShellParticleCylinder", "ShellParticleRectang") are re-created;
// null for any other name. The caller owns the body.
CBody* CreateBodyByTypeName(const std::string& typeName);
