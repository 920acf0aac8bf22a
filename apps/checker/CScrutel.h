#pragma once
// The input-file checker: reads "Specification.xml" into an element table
// and checks one input file against it, element by element, stopping at the
// first violation with a one-line message that names its line.

#include "GasRunCheck.h"

#include <QFile>
#include <QString>
#include <QXmlStreamReader>

#include <deque>
#include <iosfwd>
#include <map>
#include <stack>
#include <string>
#include <vector>

class CParseXMP;

class CScrutel
{
public:
    // Occurrence codes of an element or attribute.
    enum Occurrence { REQUIRED = 1, OPTIONAL = 2, REQUIRED_MULTIPLE = 3, OPTIONAL_MULTIPLE = 4 };
    // Content type codes ("DOUBLE" and "INTEGER" share NUMBER).
    enum ContentType { NO_DATA = 0, STRING = 1, NUMBER = 2, BOOLEAN = 3 };
    // Constraint codes (LIST is a value list for texts, a range for numbers).
    enum Constraint { NONE = 0, POSITIVE = 1, NEGATIVE = 2, LIST = 3 };

    struct AttributeSpec
    {
        std::string name;
        bool required = false;
        bool multiple = false;
        int contentType = STRING;
        int constraint = NONE;
        double upperBound = 0.0;
        double lowerBound = 0.0;
        std::vector<std::string> allowedValues;
        // Values of the type in force for which the declaration holds; empty: always.
        std::vector<std::string> typeKeys;
    };

    struct ElementSpec
    {
        std::string name;
        int occurrence = 0;
        int contentType = NO_DATA;
        int constraint = NONE;
        double upperBound = 0.0;
        double lowerBound = 0.0;
        std::vector<std::string> allowedValues;
        std::vector<AttributeSpec> attributes;
        std::vector<unsigned> children;
        std::vector<unsigned> childCounts;
        std::string content;
    };

    using Stack = std::stack<unsigned, std::deque<unsigned>>;

    CScrutel();
    CScrutel(const QString& folder, std::string file);
    ~CScrutel();
    CScrutel(const CScrutel&) = delete;
    CScrutel& operator=(const CScrutel&) = delete;

    void setFile(std::string file);
    bool check();
    bool parseSpecification();
    bool parseSpecificationElement(unsigned index);
    bool checkStartElement(Stack& stack);
    void getCharacters(Stack stack);
    bool checkEndElement(Stack& stack);
    static bool isNumber(const std::string& text);

    // Messages go to out, the two open failures to err (the process's
    // standard streams unless a caller gives others).
    void setStreams(std::ostream& out, std::ostream& err);
    // The parsed specification (empty before check or after a failed read).
    const std::map<unsigned, ElementSpec>& elementTable() const { return ElementTable; }

private:
    bool openWellFormed(QFile& file, const QString& path, const std::string& what);
    bool parseConstraint(const std::string& part, int contentType, int& constraint, double& lower, double& upper,
                         std::vector<std::string>& values);
    bool checkValue(const std::string& what, bool isAttribute, int contentType, int constraint, double lower,
                    double upper, const std::vector<std::string>& values, const std::string& value);
    bool holds(const AttributeSpec& declaration) const;
    void say(const std::string& text);
    std::string line() const;
    // Notes what the model set-up judges as the file is read (materials,
    // bodies, the finite-element coupling, the time-history curves) and
    // refuses, once it is read whole, what the set-up refuses, with the
    // solver's own message.
    void noteModelAndBody(const std::string& tag, const std::string& parent, const QXmlStreamAttributes& attributes);
    bool modelSetUpHolds(CParseXMP& model);
    // The solver kind the run chooses (its KindName), from the Solution and
    // the kinds of the bodies; empty when none fits.
    const char* solverKindOf(const CParseXMP& model, bool particles, bool finiteElements, bool structural) const;
    // False, with the solver's message, when a body of the model has none
    // of its points in the grid's box, as the set-up makes them.
    bool bodiesMeetTheGrid(CParseXMP& model);
    // Reads the file with the solver's reader; false, with its message,
    // when the solver refuses it there.
    bool solverReadsTheFile(CParseXMP& model);

    struct BodyNote
    {
        std::string name, type, material;
        bool operand = false; // ForBoolBody: an operand of a Boolean body, not a body of the model
    };
    std::string MaterialInForce;
    std::map<std::string, std::string> StrengthModels;
    std::vector<BodyNote> Bodies;
    bool Implicit = false;
    bool CouplesElements = false;
    // The Solution's algorithm is USL; AdaptiveExplicit is set; the grid's
    // cells are adaptive.
    bool Usl = false, AdaptiveSolver = false, AdaptiveGrid = false;
    unsigned HistoryCodes = 0; // distinct variables of the TimeHistory being read
    unsigned Curves = 0;
    // The entries of each counted list, gathered over the whole file (the
    // solver appends the lists of several Output elements).
    std::map<std::string, std::vector<std::string>> CountedItems;
    CGasRunCheck GasRun;
    std::string SolverKind;

    QString Folder;
    std::string InputFile;
    QXmlStreamReader Reader;
    std::string TypeInForce;
    std::map<unsigned, ElementSpec> ElementTable;

    std::ostream* Out;
    std::ostream* Err;
};
