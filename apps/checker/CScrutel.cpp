#include "CScrutel.h"

#include "domain/ConsoleStream.h"
#include "input/NumberRule.h"
#include "input/ParseXMP.h"
#include "input/OutputVariables.h"
#include "input/SetUpRefusals.h"
#include "body/Body.h"
#include "body/BodyFactory.h"
#include "domain/Domain.h"
#include "material/MatGeneric.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <locale>
#include <memory>
#include <set>
#include <sstream>
#include <utility>

namespace
{
// Keywords of the specification's parts and their codes.
struct Keyword
{
    const char* word;
    int code;
};

const Keyword Occurrences[] = {
    {"REQUIRED", CScrutel::REQUIRED},
    {"OPTIONAL", CScrutel::OPTIONAL},
    {"REQUIRED_MULTIPLE", CScrutel::REQUIRED_MULTIPLE},
    {"OPTIONAL_MULTIPLE", CScrutel::OPTIONAL_MULTIPLE},
};

const Keyword ContentTypes[] = {
    {"NO_DATA", CScrutel::NO_DATA}, {"STRING", CScrutel::STRING},   {"DOUBLE", CScrutel::NUMBER},
    {"INTEGER", CScrutel::NUMBER},  {"BOOLEAN", CScrutel::BOOLEAN},
};

template <std::size_t N> bool Lookup(const Keyword (&table)[N], const std::string& word, int& code)
{
    for (const Keyword& k : table)
        if (word == k.word) {
            code = k.code;
            return true;
        }
    return false;
}

// Removes blanks, line feeds and tabs at both ends.
std::string Trim(const std::string& text)
{
    const char* space = " \n\t";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

// Splits at every separator, keeping empty pieces.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::vector<std::string> TrimmedParts(const std::string& text, char separator)
{
    std::vector<std::string> parts = Split(text, separator);
    for (std::string& part : parts)
        part = Trim(part);
    return parts;
}

// The trimmed non-empty pieces of a "|" list.
std::vector<std::string> ValueList(const std::string& text)
{
    std::vector<std::string> values;
    for (const std::string& piece : TrimmedParts(text, '|'))
        if (!piece.empty())
            values.push_back(piece);
    return values;
}

// The value of a text that passed the number test.
double NumberValue(const std::string& text)
{
    double value = 0.0;
    NumberRule::Read(text, value);
    return value;
}

// A bound in printf's %g form, whatever the process's locale.
std::string Bound(double value)
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << value;
    return s.str();
}

std::string Utf8(const QStringRef& text) { return text.toString().toStdString(); }

bool Contains(const std::vector<std::string>& values, const std::string& value)
{
    for (const std::string& v : values)
        if (v == value)
            return true;
    return false;
}

// A text of a value list: an entry ending in "*" stands for every text that
// begins with what stands before the "*" (as the solver reads "expl" and
// "explicit" alike).
bool Allowed(const std::vector<std::string>& values, const std::string& value)
{
    for (const std::string& v : values) {
        if (v == value)
            return true;
        const std::size_t n = v.size() - 1;
        if (!v.empty() && v.back() == '*' && value.size() >= n && value.compare(0, n, v, 0, n) == 0)
            return true;
    }
    return false;
}

// Lists that the solver counts against a limit, as it counts them: an
// element's multiple attribute, what its entries are, the counting rule and
// the most the solver takes.
struct CountRule
{
    const char* element;
    const char* attribute;
    const char* what;
    unsigned (*count)(const std::vector<std::string>&);
    unsigned limit;
};

const CountRule CountRules[] = {
    {"PostProcessing", "var", "output variables with the material number", OutputSelection::Count,
     OutputSelection::Max},
};

// How the model set-up sorts the bodies of a kind: the points its material
// must serve, and whether the kind is a finite-element or a structural
// (bar, membrane) body, which choose the solver.
struct BodyKindNote
{
    const char* type;
    unsigned points;
    bool finiteElements;
    bool structural;
};

const BodyKindNote BodyKindNotes[] = {
    {"Block", PointKind::Particle, false, false},
    {"Cylinder", PointKind::Particle, false, false},
    {"Ogive", PointKind::Particle, false, false},
    {"Point", PointKind::Particle, false, false},
    {"Sphere", PointKind::Particle, false, false},
    {"Tri", PointKind::Particle, false, false},
    {"Bool", PointKind::Particle, false, false},
    {"CylinderForMembrane", PointKind::Particle, false, true},
    {"BlockForFEM", PointKind::Hexahedron, true, false},
    {"PointForFEM", PointKind::Hexahedron, true, false},
    {"PointForShell", PointKind::ShellLayer, true, false},
    {"CylinderForFEM", PointKind::ShellLayer, true, false},
    {"PointForBar", PointKind::Bar, false, true},
    {"LineForBar", PointKind::Bar, false, true},
    {"NettyForBar", PointKind::Bar, false, true},
    {"PLink", PointKind::Bar, false, true},
    {"PointForMembrane", PointKind::Membrane, false, true},
    {"RectangluarForMembrane", PointKind::Membrane, false, true},
    {"CylinderForShellParticle", PointKind::None, false, false},
    {"RectangluarForShellParticle", PointKind::None, false, false},
};

const BodyKindNote* FindBodyKindNote(const std::string& type)
{
    for (const BodyKindNote& k : BodyKindNotes)
        if (type == k.type)
            return &k;
    return nullptr;
}
}  // namespace

CScrutel::CScrutel() : Out(&std::cout), Err(&std::cerr) {}

CScrutel::CScrutel(const QString& folder, std::string file)
    : Folder(folder + "/"), InputFile(std::move(file)), Out(&std::cout), Err(&std::cerr)
{
}

CScrutel::~CScrutel() = default;

void CScrutel::setFile(std::string file) { InputFile = std::move(file); }

void CScrutel::setStreams(std::ostream& out, std::ostream& err)
{
    Out = &out;
    Err = &err;
}

void CScrutel::say(const std::string& text) { *Out << text << std::endl; }

std::string CScrutel::line() const { return " in line " + std::to_string(Reader.lineNumber()) + "."; }

// Opens the file (the specification or the input, as what says), reads it
// once to the end to see that it is well-formed, and opens it again with the
// reader attached at its start. False with the open message (standard
// error) or the well-formedness message naming the line.
bool CScrutel::openWellFormed(QFile& file, const QString& path, const std::string& what)
{
    const std::string openError = "Error: Cannot open the " + what + " file.";
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *Err << openError << std::endl;
        return false;
    }
    Reader.setDevice(&file);
    while (!Reader.atEnd())
        Reader.readNext();
    if (Reader.hasError()) {
        say("The " + what + " file has error" + line());
        Reader.setDevice(nullptr);
        return false;
    }
    Reader.setDevice(nullptr);
    file.close();
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *Err << openError << std::endl;
        return false;
    }
    Reader.setDevice(&file);
    return true;
}

// ---------------------------------------------------------------------------
// The number test

bool CScrutel::isNumber(const std::string& text)
{
    // The solver's reader takes numbers by the same rule.
    return NumberRule::IsNumber(text);
}

// ---------------------------------------------------------------------------
// The whole check

bool CScrutel::check()
{
    if (!parseSpecification())
        return false;

    QFile file;
    if (!openWellFormed(file, QString::fromStdString(InputFile), "input"))
        return false;
    MaterialInForce.clear();
    StrengthModels.clear();
    Bodies.clear();
    Implicit = CouplesElements = false;
    Usl = AdaptiveSolver = AdaptiveGrid = false;
    SolverKind.clear();
    HistoryCodes = 0;
    Curves = CurveSelection::Energies;
    CountedItems.clear();
    GasRun = CGasRunCheck();
    Stack stack;
    while (!Reader.atEnd()) {
        bool ok = true;
        switch (Reader.readNext()) {
        case QXmlStreamReader::StartElement:
            ok = checkStartElement(stack);
            break;
        case QXmlStreamReader::Characters:
            getCharacters(stack);
            break;
        case QXmlStreamReader::EndElement:
            ok = checkEndElement(stack);
            break;
        default:
            break;
        }
        if (!ok) {
            Reader.setDevice(nullptr);
            return false;
        }
    }
    // The file changed after the first pass: never a success on half a file.
    const bool whole = !Reader.hasError();
    if (!whole)
        say("The input file has error" + line());
    Reader.setDevice(nullptr);
    if (!whole)
        return false;
    // A solver input (an Orvantide file) is read by the solver's reader as
    // well; a file of another specification is judged by its rules alone.
    CParseXMP model;
    const bool solverInput = !ElementTable.empty() && ElementTable.begin()->second.name == "Orvantide";
    if ((solverInput && !solverReadsTheFile(model)) || !modelSetUpHolds(model))
        return false;
    const std::string gasRefusal = GasRun.Refusal();
    if (!gasRefusal.empty()) {
        say(gasRefusal);
        return false;
    }
    if (!bodiesMeetTheGrid(model))
        return false;
    // What the run warns of at its set-up and the file shows.
    const std::string unreadKey = SetUpRefusal::ContactKeyNotRead(model.Contact, SolverKind);
    if (!unreadKey.empty())
        say(unreadKey);
    return true;
}

namespace {

// The message a refusing part of the solver printed: its first line that
// names an input error, else its last line.
std::string Refusal(const std::string& printed)
{
    std::istringstream lines(printed);
    std::string last;
    for (std::string text; std::getline(lines, text);) {
        if (text.find("Error ***") != std::string::npos || text.find("ERROR ***") != std::string::npos ||
            text.compare(0, 6, "Can't ") == 0)
            return text;
        if (!text.empty())
            last = text;
    }
    return last;
}

} // namespace

bool CScrutel::solverReadsTheFile(CParseXMP& model)
{
    // The solver's own reader judges every value as the solver will (whole
    // numbers and their ranges, the step factor's limit, names defined
    // twice); what it prints goes into the verdict, not to the console.
    std::ostringstream printed;
    Tolva::ScopedConsoleStream console(&printed);
    std::streambuf* const err = std::cerr.rdbuf(printed.rdbuf());
    model.setFile(InputFile);
    const bool read = model.parse();
    std::cerr.rdbuf(err);
    if (!read)
        say(Refusal(printed.str()));
    return read;
}

void CScrutel::noteModelAndBody(const std::string& tag, const std::string& parent,
                                const QXmlStreamAttributes& attributes)
{
    auto value = [&](const char* key) { return Utf8(attributes.value(QLatin1String(key))); };
    auto number = [&](const char* key) {
        double v = 0.0;
        return NumberRule::Read(value(key), v) ? v : 0.0;
    };
    if (tag == "Material") {
        MaterialInForce = value("name");
        StrengthModels.emplace(MaterialInForce, std::string());
    } else if (tag == "StrengthModel" && parent == "Material") {
        StrengthModels[MaterialInForce] = value("type");
    } else if (tag == "Body") {
        Bodies.push_back({value("name"), value("type"), value("material"), number("ForBoolBody") != 0.0});
    } else if (tag == "Solution") {
        Implicit = value("Integration").compare(0, 4, "impl") == 0;
        Usl = value("algorithm") == "USL";
        AdaptiveSolver = number("AdaptiveExplicit") != 0.0;
    } else if (tag == "Cell" && parent == "Grid") {
        AdaptiveGrid = value("type") == "adaptive";
    } else if (tag == "FEMSetting" && parent == "Solution") {
        CouplesElements = number("CoupleFEM_MPM") != 0.0;
    } else if (tag == "TimeHistory") {
        // One curve per Particle child and distinct variable.
        std::set<OutputVariable> codes;
        for (const std::string& name : ValueList(value("var")))
            if (OutputSelection::Code(name) != OutputCode::Unknown)
                codes.insert(OutputSelection::Code(name));
        HistoryCodes = static_cast<unsigned>(codes.size());
    } else if (tag == "Particle" && parent == "TimeHistory") {
        Curves += HistoryCodes;
    }
}

bool CScrutel::modelSetUpHolds(CParseXMP& model)
{
    for (const CParseXMP::GridProp& grid : model.Grids) {
        auto value = [&grid](const char* face) {
            const auto e = grid.Cells.find(face);
            if (e == grid.Cells.end())
                return 0.0;
            const auto v = e->second.find("value");
            return v == e->second.end() ? 0.0 : v->second;
        };
        if (!SetUpRefusal::GridSpanHolds(value("XMin"), value("XMax")) ||
            !SetUpRefusal::GridSpanHolds(value("YMin"), value("YMax")) ||
            !SetUpRefusal::GridSpanHolds(value("ZMin"), value("ZMax"))) {
            say(SetUpRefusal::GridBoxInverted());
            return false;
        }
    }
    const bool adaptive = !model.Grids.empty() && model.Grids[0].CellType == "adaptive";
    if (model.Grids.size() < 2 && (adaptive || model.Solution.AdaptiveExplicit)) {
        if (!adaptive || !model.Solution.AdaptiveExplicit) {
            say(SetUpRefusal::AdaptiveGridAndSolverTogether());
            return false;
        }
        if (Implicit) {
            say(SetUpRefusal::ImplicitNeedsRegularGrid());
            return false;
        }
    }
    // In the order the set-up meets them: each body's material, the
    // materials' points, the curves, then the solver the bodies choose.
    for (const BodyNote& body : Bodies)
        if (StrengthModels.count(body.material) == 0) {
            say(SetUpRefusal::MaterialMissing(body.material, body.name));
            return false;
        }
    bool particles = false, finiteElements = false, structural = false;
    for (const BodyNote& body : Bodies) {
        const BodyKindNote* kind = FindBodyKindNote(body.type);
        if (body.operand || kind == nullptr)
            continue;
        particles = particles || kind->points == PointKind::Particle;
        finiteElements = finiteElements || kind->finiteElements;
        structural = structural || kind->structural;
        // A strength model without an update for the body's points would
        // give them no sound stress (or make energy): the set-up refuses it.
        const std::string& model = StrengthModels[body.material];
        if (kind->points == PointKind::None || !MaterialKeywordKnown(model) ||
            (MaterialServes(model) & kind->points) != 0)
            continue;
        say(SetUpRefusal::MaterialNotServing(body.material, model, body.type, body.name));
        return false;
    }
    if (Curves > CurveSelection::Max) {
        say(SetUpRefusal::TooManyCurves(CurveSelection::Max, CurveSelection::Energies));
        return false;
    }
    // USL for particles outside the explicit solver: the adaptive solver
    // (its grid and its switch together) and the hybrid one.
    if (Usl && !Implicit && particles &&
        ((AdaptiveSolver && AdaptiveGrid) || (structural && !CouplesElements && !AdaptiveSolver && !AdaptiveGrid))) {
        say(SetUpRefusal::UslNotOffered(AdaptiveSolver ? "adaptive solver" : "hybrid solver"));
        return false;
    }
    // Finite-element bodies without bars or membranes, explicit and not
    // coupled, run in the finite-element solver, where particles would
    // stand still.
    if (particles && finiteElements && !structural && !Implicit && !CouplesElements) {
        say(SetUpRefusal::ParticlesBesideElements());
        return false;
    }
    if (!particles && finiteElements && !structural && !Implicit && !CouplesElements &&
        SetUpRefusal::ContactAsked(model.Contact, model.FEMSet ? model.FEMSet->FEMContact : 0)) {
        say(SetUpRefusal::FiniteElementsTakeNoContact());
        return false;
    }
    // Every material is built as the solver builds it, with its constants
    // and equation of state judged by the material itself.
    for (CParseXMP::MaterialProp& record : model.Materials) {
        std::unique_ptr<CMatGeneric> material = CreateMaterialByKeyword(record.StrengthModel);
        if (!material)
            continue;
        std::ostringstream printed;
        Tolva::ScopedConsoleStream console(&printed);
        material->SetConsole(printed);
        material->SetInputFolder(model.InputFolder);
        if (!material->Initialize(record)) {
            say(Refusal(printed.str()));
            return false;
        }
    }
    // The solver kind the bodies and the Solution choose: the implicit and
    // the coupled solver refuse the bodies they cannot move.
    if (!Implicit && CouplesElements)
        for (const BodyNote& body : Bodies) {
            const BodyKindNote* kind = FindBodyKindNote(body.type);
            if (body.operand || kind == nullptr || (kind->points == PointKind::Particle && !kind->structural) ||
                kind->points == PointKind::Hexahedron)
                continue;
            say(SetUpRefusal::CoupledTakesParticlesAndHexahedra());
            return false;
        }
    if (Implicit) {
        for (const BodyNote& body : Bodies) {
            const BodyKindNote* kind = FindBodyKindNote(body.type);
            if (body.operand || kind == nullptr || (kind->points == PointKind::Particle && !kind->structural))
                continue;
            say(SetUpRefusal::ImplicitTakesParticlesOnly());
            return false;
        }
        const auto contact = model.Contact.find("enable");
        if (contact != model.Contact.end() && contact->second == 1.0 && model.ComponentNum != 1) {
            say(SetUpRefusal::ImplicitTakesNoGridContact());
            return false;
        }
    }
    SolverKind = solverKindOf(model, particles, finiteElements, structural);
    return true;
}

const char* CScrutel::solverKindOf(const CParseXMP& model, bool particles, bool finiteElements, bool structural) const
{
    // As the run chooses it: the adaptive grid first, then the integration,
    // the coupling and the kinds of the bodies.
    if (AdaptiveGrid && AdaptiveSolver)
        return "adaptive";
    if (Implicit)
        return "implicit";
    if (CouplesElements)
        return "coupled";
    if (structural)
        return "hybrid";
    if (finiteElements)
        return "finite element";
    if (particles)
        return "explicit MPM";
    return model.Solution.RequestFDM ? "gas" : "";
}

bool CScrutel::bodiesMeetTheGrid(CParseXMP& model)
{
    // The set-up takes a point in the box of the one regular grid (its
    // faces inside), laid in whole cells from XMin as the grid does it (the
    // GIMP layer added and taken off again). The gas solver takes no body.
    if (model.Grids.size() != 1 || model.Grids[0].CellType != "regular" || model.Solution.AdaptiveExplicit ||
        model.Solution.RequestFDM)
        return true;
    const CParseXMP::GridProp& grid = model.Grids[0];
    auto value = [&grid](const char* element, const char* attribute) {
        const auto e = grid.Cells.find(element);
        if (e == grid.Cells.end())
            return 0.0;
        const auto v = e->second.find(attribute);
        return v == e->second.end() ? 0.0 : v->second;
    };
    static const char* const faces[6] = {"XMin", "XMax", "YMin", "YMax", "ZMin", "ZMax"};
    static const char* const spacings[3] = {"dx", "dy", "dz"};
    double box[6], cell[3];
    for (int a = 0; a < 3; ++a) {
        const double low = value(faces[2 * a], "value"), high = value(faces[2 * a + 1], "value");
        const double d = value("DCell", spacings[a]);
        if (!SetUpRefusal::GridSpanHolds(low, high) || !(d > 0.0) || !std::isfinite(d))
            return true;
        const double q = (high - low) / d + 0.5;
        if (!(q >= 1.0 && q < 4294967296.0))
            return true;
        box[2 * a] = low;
        box[2 * a + 1] = low + static_cast<double>(static_cast<std::uint64_t>(q)) * d;
        cell[a] = d;
    }
    // Each body is made as the set-up makes it, cut to the box: a lattice
    // body (particles, or a block of hexahedra) only counts its points,
    // another body makes them. A Boolean body is the set-up's to judge.
    static const double none[3] = {0.0, 0.0, 0.0};
    for (std::size_t record = 0; record < model.Bodies.size(); ++record) {
        CParseXMP::BodyProp& prop = model.Bodies[record];
        const BodyKindNote* kind = FindBodyKindNote(prop.Type);
        const auto material = model.MaterialIndex.find(prop.Material);
        if (prop.ForBoolBody || prop.Type == "Bool" || kind == nullptr || material == model.MaterialIndex.end() ||
            material->second < 1 || static_cast<std::size_t>(material->second) > model.Materials.size())
            continue;
        std::unique_ptr<CBody> body(CreateBodyByKeyword(prop.Type));
        if (!body)
            continue;
        std::ostringstream printed;
        body->Console = &printed;
        // The coupled solver takes a hexahedron node up to a cell past a face.
        const double* reach = CouplesElements && kind->points == PointKind::Hexahedron ? cell : none;
        body->CutToGrid = true;
        body->CountOnly = true;
        for (int a = 0; a < 6; ++a)
            body->GridBox[a] = box[a] + (a % 2 == 0 ? -reach[a / 2] : reach[a / 2]);
        CDomain::ApplyWorkPlane(&model, record);
        const unsigned matId = static_cast<unsigned>(material->second);
        // A body the set-up cannot build (its point or mesh file missing)
        // is the solver's to refuse.
        if (!body->Initial(prop, matId, model.Materials[matId - 1].ReferenceDensity, printed))
            continue;
        const CBody::GridPlacement placement =
            body->PlaceAgainstGrid([&](const double* p) { return SetUpRefusal::InGridBox(box, p, reach); });
        if (placement.Inside == 0 && placement.Outside > 0) {
            say(SetUpRefusal::BodyOutsideGrid(prop.Name));
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// The specification

bool CScrutel::parseSpecification()
{
    QFile file;
    if (!openWellFormed(file, Folder + "Specification.xml", "specification"))
        return false;
    ElementTable.clear();
    Stack stack;
    unsigned next = 0;
    while (!Reader.atEnd()) {
        const QXmlStreamReader::TokenType token = Reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (!stack.empty()) {
                ElementSpec& parent = ElementTable[stack.top()];
                parent.children.push_back(next);
                parent.childCounts.push_back(0);
            }
            stack.push(next);
            if (!parseSpecificationElement(next)) {
                ElementTable.clear();
                Reader.setDevice(nullptr);
                return false;
            }
            ++next;
        } else if (token == QXmlStreamReader::EndElement) {
            stack.pop();
        }
    }
    const bool whole = !Reader.hasError();
    if (!whole) {
        say("The specification file has error" + line());
        ElementTable.clear();
    }
    Reader.setDevice(nullptr);
    return whole;
}

// Reads a constraint part: positive, negative, a value list (texts) or a
// range (numbers); false with the message for a malformed range.
bool CScrutel::parseConstraint(const std::string& part, int contentType, int& constraint, double& lower,
                               double& upper, std::vector<std::string>& values)
{
    if (part.empty())
        constraint = NONE;
    else if (part == "positive")
        constraint = POSITIVE;
    else if (part == "negative")
        constraint = NEGATIVE;
    else
        constraint = LIST;
    if (constraint != LIST)
        return true;
    if (contentType == STRING) {
        values = ValueList(part);
    } else if (contentType == NUMBER) {
        const std::vector<std::string> pieces = TrimmedParts(part, ':');
        if (pieces.size() != 2) {
            say(part + " keyword is illegal" + line());
            return false;
        }
        for (const std::string& piece : pieces)
            if (!isNumber(piece)) {
                say(piece + " must be a number" + line());
                return false;
            }
        lower = NumberValue(pieces[0]);
        upper = NumberValue(pieces[1]);
    }
    return true;
}

bool CScrutel::parseSpecificationElement(unsigned index)
{
    ElementSpec element;
    element.name = Utf8(Reader.qualifiedName());
    const QXmlStreamAttributes attributes = Reader.attributes();
    if (!attributes.hasAttribute(QLatin1String("spec"))) {
        say("The attribute 'spec' is required" + line());
        return false;
    }

    const std::vector<std::string> spec = TrimmedParts(Utf8(attributes.value(QLatin1String("spec"))), ',');
    auto illegal = [this](const std::string& word) {
        say(word + " keyword is illegal" + line());
        return false;
    };
    if (!Lookup(Occurrences, spec[0], element.occurrence))
        return illegal(spec[0]);
    if (spec.size() > 1 && !Lookup(ContentTypes, spec[1], element.contentType))
        return illegal(spec[1]);
    if (spec.size() > 2 && !parseConstraint(spec[2], element.contentType, element.constraint, element.lowerBound,
                                            element.upperBound, element.allowedValues))
        return false;

    for (const QXmlStreamAttribute& carrier : attributes) {
        const std::string carrierName = Utf8(carrier.qualifiedName());
        if (carrierName == "spec")
            continue;
        const std::vector<std::string> parts = TrimmedParts(Utf8(carrier.value()), ',');
        if (parts.size() < 3) {
            say("The value of attribute '" + carrierName + "' is incorrect" + line());
            return false;
        }
        AttributeSpec declaration;
        declaration.name = parts[0];
        int occurrence = 0;
        if (!Lookup(Occurrences, parts[1], occurrence))
            return illegal(parts[1]);
        declaration.required = occurrence == REQUIRED || occurrence == REQUIRED_MULTIPLE;
        declaration.multiple = occurrence == REQUIRED_MULTIPLE || occurrence == OPTIONAL_MULTIPLE;
        if (!Lookup(ContentTypes, parts[2], declaration.contentType) || declaration.contentType == NO_DATA)
            return illegal(parts[2]);
        if (parts.size() > 3 && !parseConstraint(parts[3], declaration.contentType, declaration.constraint,
                                                 declaration.lowerBound, declaration.upperBound,
                                                 declaration.allowedValues))
            return false;
        if (parts.size() > 4) {
            const std::vector<std::string> keys = Split(parts[4], ':');
            if (keys.size() >= 2)
                declaration.typeKeys = ValueList(keys[1]);
        }
        element.attributes.push_back(std::move(declaration));
    }

    ElementTable[index] = std::move(element);
    return true;
}

// ---------------------------------------------------------------------------
// The rules

bool CScrutel::holds(const AttributeSpec& declaration) const
{
    return declaration.typeKeys.empty() || Contains(declaration.typeKeys, TypeInForce);
}

// Checks one attribute item or an element's content against a content type
// and constraint; false with the message.
bool CScrutel::checkValue(const std::string& name, bool isAttribute, int contentType, int constraint,
                          double lower, double upper, const std::vector<std::string>& values,
                          const std::string& value)
{
    const std::string subject =
        isAttribute ? "The attribute '" + name + "' value " : "The content of element '" + name + "' ";
    auto fail = [&](const std::string& what) {
        say(subject + what + line());
        return false;
    };
    switch (contentType) {
    case STRING:
        if (constraint == LIST && !Allowed(values, value))
            return fail("is out of range");
        return true;
    case NUMBER: {
        if (!isNumber(value))
            return fail("must be a number");
        const double v = NumberValue(value);
        if (constraint == POSITIVE && v < 0.0)
            return fail("must be positive");
        if (constraint == NEGATIVE && v > 0.0)
            return fail("must be negtive");
        if (constraint == LIST && (v < lower || v > upper))
            return fail(std::string(isAttribute ? "" : "value ") + "must be between " + Bound(lower) + " and " +
                        Bound(upper));
        return true;
    }
    case BOOLEAN:
        if (value != "0" && value != "1")
            return fail("must be boolean");
        return true;
    default:
        return true;
    }
}

bool CScrutel::checkStartElement(Stack& stack)
{
    const std::string tag = Utf8(Reader.qualifiedName());
    static const std::vector<unsigned> root = {0};
    const std::vector<unsigned>& expected = stack.empty() ? root : ElementTable[stack.top()].children;
    std::size_t position = 0;
    while (position < expected.size() && ElementTable[expected[position]].name != tag)
        ++position;
    if (position == expected.size()) {
        say("The element '" + tag + "' is an extra parameter" + line());
        return false;
    }
    const unsigned index = expected[position];
    const std::string parent = stack.empty() ? std::string() : ElementTable[stack.top()].name;
    if (!stack.empty())
        ++ElementTable[stack.top()].childCounts[position];
    stack.push(index);

    const QXmlStreamAttributes attributes = Reader.attributes();
    noteModelAndBody(tag, parent, attributes);
    GasRun.Note(tag, parent, attributes);
    if (attributes.hasAttribute(QLatin1String("type")))
        TypeInForce = Utf8(attributes.value(QLatin1String("type")));

    const ElementSpec& element = ElementTable[index];
    for (const AttributeSpec& declaration : element.attributes) {
        if (!declaration.required || !holds(declaration))
            continue;
        if (!attributes.hasAttribute(QString::fromStdString(declaration.name))) {
            say("The attribute '" + declaration.name + "' is required" + line());
            return false;
        }
    }

    for (const QXmlStreamAttribute& attribute : attributes) {
        const std::string name = Utf8(attribute.qualifiedName());
        const AttributeSpec* declaration = nullptr;
        for (const AttributeSpec& d : element.attributes)
            if (d.name == name && holds(d)) {
                declaration = &d;
                break;
            }
        if (!declaration) {
            say(name + " is an extra attribute" + line());
            return false;
        }
        const std::string value = Utf8(attribute.value());
        if (value.empty()) {
            say("The attribute '" + name + "' must have value" + line());
            return false;
        }
        std::vector<std::string> items;
        if (declaration->multiple) {
            for (std::string& piece : Split(value, '|'))
                if (!piece.empty())
                    items.push_back(std::move(piece));
        } else {
            items.push_back(value);
        }
        for (const std::string& item : items)
            if (!checkValue(name, true, declaration->contentType, declaration->constraint, declaration->lowerBound,
                            declaration->upperBound, declaration->allowedValues, item))
                return false;
        for (const CountRule& rule : CountRules) {
            if (element.name != rule.element || name != rule.attribute)
                continue;
            std::vector<std::string>& counted = CountedItems[std::string(rule.element) + "/" + rule.attribute];
            counted.insert(counted.end(), items.begin(), items.end());
            const unsigned count = rule.count(counted);
            if (count > rule.limit) {
                say("The attribute '" + name + "' value selects " + std::to_string(count) + " " + rule.what +
                    ", more than the " + std::to_string(rule.limit) + " the solver takes" + line());
                return false;
            }
        }
    }
    return true;
}

void CScrutel::getCharacters(Stack stack)
{
    if (stack.empty())
        return;
    const std::string text = Trim(Utf8(Reader.text()));
    if (!text.empty())
        ElementTable[stack.top()].content += text;
}

bool CScrutel::checkEndElement(Stack& stack)
{
    ElementSpec& element = ElementTable[stack.top()];
    for (std::size_t i = 0; i < element.children.size(); ++i) {
        const ElementSpec& child = ElementTable[element.children[i]];
        const unsigned count = element.childCounts[i];
        bool allowed = true;
        switch (child.occurrence) {
        case REQUIRED:
            allowed = count == 1;
            break;
        case OPTIONAL:
            allowed = count <= 1;
            break;
        case REQUIRED_MULTIPLE:
            allowed = count >= 1;
            break;
        default:
            break;
        }
        if (!allowed) {
            say("The number of element '" + child.name + "' is incorrect" + line());
            return false;
        }
        element.childCounts[i] = 0;
    }

    if (element.contentType == NO_DATA) {
        if (!element.content.empty()) {
            say("The element '" + element.name + "' can't have content" + line());
            return false;
        }
    } else if (element.content.empty()) {
        say("The element '" + element.name + "' must have content" + line());
        return false;
    } else if (!checkValue(element.name, false, element.contentType, element.constraint, element.lowerBound,
                           element.upperBound, element.allowedValues, element.content)) {
        return false;
    }
    element.content.clear();
    stack.pop();
    return true;
}
