/*
 * Builds the input of a small model in memory and sets up a domain from it, so that a test needs
 * no model file. The constructor supplies one grid and one material, the Add methods append to the
 * same input, and Build hands that input to the domain. Changes to the input therefore belong
 * before Build. Messages collect in the string streams and in Stdout, where a test can search
 * them.
 */
#pragma once
// A parsed input built in memory and a domain built from it, with the
// domain's streams, the run log and the process streams captured.

#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Grid.h"
#include "input/CaptureStreams.h"
#include "input/ParseXMP.h"
#include "material/MatGeneric.h"

#include <map>
#include <memory>
#include <sstream>
#include <string>

struct ModelInput
{
    // Declared before Dom and so destroyed after it, which keeps the input alive for as long as
    // the domain that was given its address.
    CParseXMP In;
    CDomain Dom;
    std::ostringstream Log, Out, Err;
    std::string Stdout;

    // One regular grid over [lo, hi]^3 with cells of size d, one IsoElastic
    // material "m" of density 1000, one component.
    explicit ModelInput(double lo = -1.0, double hi = 3.0, double d = 0.1)
    {
        CParseXMP::GridProp g;
        g.CellType = "regular";
        g.Cells["DCell"] = {{"dx", d}, {"dy", d}, {"dz", d}};
        for (const char* face : {"XMin", "YMin", "ZMin"})
            g.Cells[face] = {{"value", lo}, {"boundary", 0}};
        for (const char* face : {"XMax", "YMax", "ZMax"})
            g.Cells[face] = {{"value", hi}, {"boundary", 0}};
        In.Grids.push_back(g);
        AddMaterial("m", "IsoElastic", 1000.0, {{"Young", 1.0e9}, {"Poisson", 0.3}});
        In.ComponentNum = 1;
        Dom.Console = &Out;
        Dom.ErrorStream = &Err;
    }

    CParseXMP::MaterialProp& AddMaterial(const std::string& name, const std::string& model, double density,
                                         const std::map<std::string, double>& parameters,
                                         const std::string& eos = "",
                                         const std::map<std::string, double>& eosParameters = {})
    {
        CParseXMP::MaterialProp m;
        m.name = name;
        m.ReferenceDensity = density;
        m.StrengthModel = model;
        m.StrengthParameters = parameters;
        m.EquationOfState = eos;
        m.EOSParameters = eosParameters;
        In.Materials.push_back(m);
        // The index counts from 1, as the size is taken after the push: the constructor's "m" gets
        // 1 and the next material 2. Adding a name again redirects it to the newer entry.
        In.MaterialIndex[name] = static_cast<int>(In.Materials.size());
        return In.Materials.back();
    }

    CParseXMP::BodyProp& AddBody(const std::string& type, const std::string& name,
                                 const std::map<std::string, double>& geometry = {},
                                 const std::string& material = "m")
    {
        CParseXMP::BodyProp b;
        b.Type = type;
        b.Name = name;
        b.Material = material;
        b.ComponentId = 1;
        b.Geometry = geometry;
        In.Bodies.push_back(b);
        // Refers to the stored entry, not to the local b, so edits by the caller reach the input.
        return In.Bodies.back();
    }

    // A point body holding the given (mass, x, y, z) rows.
    CParseXMP::BodyProp& AddPoints(const std::string& name, std::initializer_list<std::array<double, 4>> rows,
                                   const std::string& material = "m")
    {
        CParseXMP::BodyProp& b = AddBody("Point", name, {}, material);
        for (const auto& r : rows)
            b.Points.push_back({{"mass", r[0]}, {"x", r[1]}, {"y", r[2]}, {"z", r[3]}});
        return b;
    }

    bool Build(bool restart = false)
    {
        // Holds process output for the length of the set-up. Its text is fetched before the
        // capture goes out of scope.
        CaptureStreams capture;
        const bool ok = Dom.Initial(&In, Log, restart);
        Stdout = capture.Out();
        return ok;
    }

    CBody& Body(unsigned i) { return *Dom.Bodies[i]; }
};
