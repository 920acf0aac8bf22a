/*
 * Turns an XML job file into the parser's own fields and lists, such as Solution, Output, Bodies,
 * Materials and Grids. parse() walks the top level and hands each section to a handler, and the
 * nested handlers give readSection a table of child elements to walk up to a closing tag. They all
 * share one stream reader, so a handler must copy an element's attributes before it moves on. An
 * error raised on that reader ends the walks and comes back as false up to parse(), which closes
 * through fail(). Checks between sections wait until the whole document is read.
 */
#include "ParseXMP.h"

#include "domain/ConsoleStream.h"
#include "input/InputCheck.h"
#include "input/NumberRule.h"
#include "input/OutputVariables.h"
#include "input/SetUpRefusals.h"
#include "mpm/InputFolder.h"

#include <QFileInfo>

#include <cctype>
#include <cmath>
#include <iostream>
#include <memory>
#include <set>
#include <utility>

namespace
{
// Attribute text as std::string (UTF-8).
std::string Text(const QXmlStreamAttributes& attrs, const char* key)
{
    // An attribute that is absent gives an empty string, just as an empty one does, so a caller
    // that must tell the two apart asks Has() first.
    return attrs.value(QLatin1String(key)).toString().toStdString();
}

// True for an attribute that is present but empty as well: an empty number is then refused by
// number() instead of passing as not given.
bool Has(const QXmlStreamAttributes& attrs, const char* key)
{
    return attrs.hasAttribute(QLatin1String(key));
}

// Leaves the field at its earlier value, normally the default, when the attribute is absent. An
// attribute given as "" does overwrite it with an empty text.
inline void OptionalText(const QXmlStreamAttributes& attrs, const char* key, std::string& field)
{
    if (Has(attrs, key))
        field = Text(attrs, key);
}

// A file name that does not depend on the folder it is read from: "/...",
// "\..." or a drive "X:...".
bool IsAbsoluteName(const std::string& name)
{
    // An empty name counts as relative.
    if (name.empty())
        return false;
    if (name[0] == '/' || name[0] == '\\')
        return true;
    // The cast is needed because isalpha is undefined for negative values, which the bytes of a
    // UTF-8 name can have where char is signed. "C:points.txt" counts as absolute here, although
    // no slash follows the colon.
    return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}
}  // namespace

CParseXMP::CParseXMP()
{
    // Takes slot 0 of the list. Components are counted from 1 and each one adds a single weight,
    // so the weight of component c stands at index c.
    NormalVectorWeight.push_back(-16000);
}

// Delegates to the default constructor so that slot 0 of NormalVectorWeight is filled here too.
// The folder is worked out from FileName, not from path, because path has been moved from by then.
CParseXMP::CParseXMP(std::string path) : CParseXMP()
{
    FileName = std::move(path);
    InputFolder = InputFolderOf(FileName);
}

// The parser owns FEMSet, which is created when a FEMSetting element is read. Deleting it while it
// is still null does nothing.
CParseXMP::~CParseXMP()
{
    delete FEMSet;
    FEMSet = nullptr;
}

// Points the parser at another job file and drops the finite element settings of the earlier one.
// The name must be stored before the folder, which is derived from it.
void CParseXMP::setFile(std::string path)
{
    FileName = std::move(path);
    InputFolder = InputFolderOf(FileName);
    delete FEMSet;
    FEMSet = nullptr;
}

// ---------------------------------------------------------------------------
// Shared routines

void CParseXMP::raise(const QString& message)
{
    // The first error is kept, since a later one is often just a result of it. Raising an error
    // also makes Reader.atEnd() true, so the reading loops stop even where a handler goes on and
    // returns true.
    if (!Reader.hasError())
        Reader.raiseError(message);
}

// Returns the text of a required attribute of the element the reader stands at. Missing and empty
// both raise an error and both give a text for which isEmpty() is true, so one test covers the
// two. The reader isn't moved, and several attributes of one element can be asked for in turn.
QString CParseXMP::checkAttribute(QString element, QString attribute)
{
    const QXmlStreamAttributes attrs = Reader.attributes();
    const QString line = QString::number(Reader.lineNumber());
    if (!attrs.hasAttribute(attribute)) {
        raise(element + " must have '" + attribute + "' attribute in line " + line + ".");
        return QString();
    }
    const QString value = attrs.value(attribute).toString();
    // The empty value is returned after the raise. A caller that doesn't test it is still stopped,
    // because the section walk that follows finds the reader in error.
    if (value.isEmpty())
        raise(element + " must have not empty '" + attribute + "' attribute in line " + line + ".");
    return value;
}

// Converts attribute text to a double and refuses empty text and whatever NumberRule doesn't
// accept. A refusal returns 0.0, which a true 0 does as well, so Reader.hasError() is what tells
// them apart. The element name in the message is taken from the reader, which must still stand at
// that element.
double CParseXMP::number(const QString& attribute, const QString& text)
{
    if (text.isEmpty()) {
        valueError(InputCheck::Empty(Reader.name().toString().toStdString(), attribute.toStdString(),
                                     Reader.lineNumber()));
        return 0.0;
    }
    double v = 0.0;
    if (!NumberRule::Read(text.toStdString(), v)) {
        valueError(InputCheck::NotFinite(Reader.name().toString().toStdString(), attribute.toStdString(),
                                         text.toStdString()));
        return 0.0;
    }
    return v;
}

// Reads the text as a double first, so the rules for numbers are the same for both kinds and a
// whole value written with a decimal point is accepted.
int CParseXMP::integer(const QString& attribute, const QString& text)
{
    const double v = number(attribute, text);
    // The 0.0 of a refused text would pass the whole-number test below; leaving here keeps the
    // path of a failure separate from that of a real 0.
    if (Reader.hasError())
        return 0;
    // "3.0" gives 3, while "2.5" is refused because trunc makes it 2. The bounds are those of a
    // 32-bit int and are exact as doubles; 3000000000 is refused by the upper one. They must be
    // tested before the cast, which is undefined for a value outside the int range.
    if (v != std::trunc(v) || v < -2147483648.0 || v > 2147483647.0) {
        valueError(InputCheck::NotInteger(Reader.name().toString().toStdString(), attribute.toStdString(),
                                          text.toStdString()));
        return 0;
    }
    return static_cast<int>(v);
}

// Meant for an attribute known to be present: an absent one arrives as empty text and is refused
// as empty.
int CParseXMP::integer(const QXmlStreamAttributes& attrs, const char* key)
{
    return integer(QLatin1String(key), attrs.value(QLatin1String(key)).toString());
}

// Reads a switch through integer(), so "1" and "1.0" both mean on. A return of false may mean off
// or refused, and Reader.hasError() decides which.
bool CParseXMP::switchValue(const QString& attribute, const QString& text)
{
    const int v = integer(attribute, text);
    if (Reader.hasError())
        return false;
    // Other whole numbers are refused instead of counting as true: "2" is an error, not on.
    if (v != 0 && v != 1) {
        valueError(InputCheck::NotInList(Reader.name().toString().toStdString(), attribute.toStdString(), "0, 1",
                                         text.toStdString()));
        return false;
    }
    return v == 1;
}

// Names the element from the reader's position, so it has to be called before the reader leaves
// the element that holds the value.
void CParseXMP::outOfRange(const char* attribute, const std::string& range, double v)
{
    valueError(InputCheck::OutOfRange(Reader.name().toString().toStdString(), attribute, range, InputCheck::Text(v)));
}

// Like the integer form with a key, this one refuses an absent attribute as empty;
// optionalNumber() puts the test for presence in front of it.
double CParseXMP::number(const QXmlStreamAttributes& attrs, const char* key)
{
    return number(QLatin1String(key), attrs.value(QLatin1String(key)).toString());
}

// An absent attribute leaves the default in the field. A refused one puts 0.0 there, which does no
// harm because the error on the reader makes the whole parse fail.
void CParseXMP::optionalNumber(const QXmlStreamAttributes& attrs, const char* key, double& field)
{
    if (Has(attrs, key))
        field = number(attrs, key);
}

// For an attribute that must be present. When checkAttribute() has raised its error, 0.0 is
// returned without trying a conversion, and the caller may carry on filling fields until the
// section walk sees the error.
double CParseXMP::requiredNumber(const QString& element, const QString& attribute)
{
    const QString text = checkAttribute(element, attribute);
    return text.isEmpty() ? 0.0 : number(attribute, text);
}

// Tells whether v is above 0 and no error stands, and reports v if it alone is at fault.
bool CParseXMP::positive(const char* attribute, double v)
{
    // An earlier error gives false with no second message. If number() refused a text and returned
    // 0.0, the user sees that the text was no number, and not also that 0 is not positive.
    if (v > 0.0 || Reader.hasError())
        return !Reader.hasError();
    valueError(InputCheck::NotPositive(Reader.name().toString().toStdString(), attribute, InputCheck::Text(v)));
    return false;
}

// Unlike positive(), this takes the element's name from the caller, so a message can use a fuller
// one such as "Friction Coefficient" or "Detonation Item".
bool CParseXMP::notNegative(const char* element, const char* attribute, double v)
{
    // Zero passes, and so does a negative zero, since -0.0 < 0.0 is false. As in positive(), an
    // earlier error gives false in silence.
    if (!(v < 0.0) || Reader.hasError())
        return !Reader.hasError();
    valueError(InputCheck::Negative(element, attribute, InputCheck::Text(v)));
    return false;
}

// Stops at the first name that OutputSelection doesn't know, so one message is printed even if
// several are wrong. An empty list passes.
bool CParseXMP::outputVariablesKnown(const char* element, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        if (OutputSelection::Code(name) == OutputCode::Unknown) {
            valueError(OutputSelection::UnknownName(element, name, Reader.lineNumber()));
            return false;
        }
    return true;
}

// Checks a body's shape after its attributes have been merged into the map. It must run while the
// reader still stands at the Geometry element, because the message quotes the attribute as the
// user wrote it.
bool CParseXMP::geometryLengths(const std::string& body, const std::map<std::string, double>& geometry)
{
    // Keys outside this list are not looked at here and may have either sign. A new shape with a
    // length under another key needs that key added to be checked.
    static const char* const lengths[] = {"dp",
                                          "dp_bottom",
                                          "dp_top",
                                          "lx",
                                          "ly",
                                          "lz",
                                          "Bottom_Inner_Radius",
                                          "Bottom_Outer_Radius",
                                          "Top_Inner_Radius",
                                          "Top_Outer_Radius",
                                          "height",
                                          "End_Radius",
                                          "Ogive_Radius",
                                          "Outer_Radius",
                                          "Inner_Radius"};
    // attribute2Map() returns nothing, so a value it refused shows up here as an error on the
    // reader.
    if (Reader.hasError())
        return false;
    for (const char* key : lengths) {
        const auto it = geometry.find(key);
        // A length that isn't given passes, and so does 0: the test refuses negative values alone.
        if (it == geometry.end() || !(it->second < 0.0))
            continue;
        valueError("*** Input Error *** Body " + body + " Geometry " + key + " must not be negative: '" +
                   Reader.attributes().value(QLatin1String(key)).toString().toStdString() + "' (line " +
                   std::to_string(Reader.lineNumber()) + ")");
        return false;
    }
    return true;
}

// Uses raise() and not valueError(), so nothing is printed at this point; fail() prints the text
// when the parse unwinds.
void CParseXMP::repeated(const std::string& parent, const char* child)
{
    raise(QString::fromStdString("*** Input Error *** " + parent + " has more than one " + child +
                                 " element (line ") +
          QString::number(Reader.lineNumber()) + ")");
}

// Wraps a handler so that a second element of the same name under one parent is refused, where it
// would otherwise overwrite or mix with the first. It suits tables given to readSection(), which
// calls handlers for opening tags. A walk that also passes on closing tags would make an element's
// own end look like a repeat.
std::function<bool()> CParseXMP::once(const std::string& parent, const char* child, std::function<bool()> handle)
{
    // The table is built anew for each parent element, and so is the mark.
    auto seen = std::make_shared<bool>(false);
    // The mark is held by a shared pointer because a std::function is copied into the table, and
    // its copies must all see the same mark. child is kept as a bare pointer, so it has to be a
    // string literal or something else that outlives the table.
    return [this, parent, child, handle, seen] {
        if (*seen) {
            repeated(parent, child);
            return false;
        }
        *seen = true;
        // The mark is set before the handler runs, so an element counts as seen whatever the
        // handler returns.
        return handle();
    };
}

// Reports a bad value at once and puts the same text on the reader to stop the reading. ValueError
// records that the user has already been told, and fail() then doesn't print it again.
void CParseXMP::valueError(const std::string& message)
{
    // After any earlier error nothing is printed, so one mistake doesn't bring a trail of messages
    // with it.
    if (Reader.hasError())
        return;
    Tolva::ConsoleStream() << message << std::endl;
    ValueError = true;
    raise(QString::fromStdString(message));
}

// Stores the numeric attributes of an element under their own names. Keys already in the map are
// overwritten and the others stay, which is how repeated elements merge. A refused value raises an
// error and is stored as 0.0; callers either test the reader or leave that to the section walk.
void CParseXMP::attribute2Map(QXmlStreamAttributes attributes, std::map<std::string, double>& map)
{
    for (const QXmlStreamAttribute& a : attributes) {
        const QStringRef name = a.name();
        // These two hold text and are read elsewhere by the handlers that need them. Text under
        // another name would go to number() and be refused, so an element with a further text
        // attribute can't be read this way without a new exception here.
        if (name == QLatin1String("type") || name == QLatin1String("file"))
            continue;
        map[name.toString().toStdString()] = number(name.toString(), a.value().toString());
    }
}

// Appends to the list without clearing it, so calls on the same list add up. Empty parts are left
// out: "a||b|" gives "a" and "b". Spaces are kept, and "a | b" gives "a " and " b".
void CParseXMP::splitString(std::vector<std::string>& parts, QString text)
{
    const QStringList list = text.split(QLatin1Char('|'), Qt::SkipEmptyParts, Qt::CaseSensitive);
    for (const QString& part : list)
        parts.push_back(part.toStdString());
}

// Makes the handler for a child that isn't in a section's table: it prints the name and stops the
// reading. No error is put on the reader, so this line is the report and fail() adds nothing to
// it.
CParseXMP::OtherChild CParseXMP::unknownChild(const char* word)
{
    return [word](const QString& name) {
        Tolva::ConsoleStream() << "Can't find the " << word << " parameter " << name.toStdString() << "."
                  << std::endl;
        return false;
    };
}

// Walks the children of the element the reader stands at and returns true when it reaches the
// closing tag, with the reader on that tag. The caller's next readNext() then moves past it, which
// lets sections nest. False means a handler refused, an unknown child was not accepted, or the
// reader is in error.
bool CParseXMP::readSection(const char* closing, std::initializer_list<Child> children,
                            const OtherChild& other, const char* closing2)
{
    // Steps off the section's own opening tag, which would otherwise be looked up as one of its
    // children. For an element without content this already lands on the closing tag.
    Reader.readNext();
    while (!Reader.atEnd()) {
        const QStringRef name = Reader.name();
        // Text, white space and comments have no name and are passed over.
        if (name.isEmpty()) {
            Reader.readNext();
            continue;
        }
        if (Reader.isEndElement()) {
            // Tags are matched by name and not by depth: the first closing tag with either name
            // ends the section. closing2 serves the lists that can stand in two kinds of parent,
            // Geometry and TimeHistory.
            if (name == QLatin1String(closing) || (closing2 && name == QLatin1String(closing2)))
                return !Reader.hasError();
            // The closing tag of a child is skipped, so a handler runs once for an element, at its
            // opening tag.
            Reader.readNext();
            continue;
        }
        // The table comes first and other second. A name found in the table is not shown to other,
        // even if its handler then refuses it.
        const Child* found = nullptr;
        for (const Child& child : children) {
            if (name == QLatin1String(child.name)) {
                found = &child;
                break;
            }
        }
        if (found) {
            if (!found->handle())
                return false;
        } else if (!other(name.toString())) {
            // Where other returns true the unknown element is ignored, but it isn't skipped as a
            // whole: elements inside it are met by this same loop.
            return false;
        }
        // One step suits both kinds of handler. One that read just attributes leaves the reader on
        // the opening tag, and one with a section of its own leaves it on the closing tag; either
        // way the loop goes on from the next token.
        Reader.readNext();
    }
    // Reached when the document ends or an error stops the reader before the closing tag. This is
    // also where an error is caught after a handler that returned true.
    return !Reader.hasError();
}

// Returns a handler that adds an element's numbers to the given map. The map is held by reference
// and must outlive the section walk. Returning true after a refused value is allowed, since
// readSection() ends on the reader's error.
std::function<bool()> CParseXMP::mergeInto(std::map<std::string, double>& map)
{
    return [this, &map] {
        attribute2Map(Reader.attributes(), map);
        return true;
    };
}

// Checks that a stored value is one of a few codes. The list text is used for the message alone
// and must be kept in step with codes by hand.
bool CParseXMP::codeInList(const std::map<std::string, double>& map, const char* key,
                           std::initializer_list<double> codes, const char* list)
{
    const auto it = map.find(key);
    // A code that isn't given passes, which leaves the choice of a default to whoever reads the
    // map. With an error standing the result is false and nothing is printed.
    if (Reader.hasError() || it == map.end())
        return !Reader.hasError();
    // Comparing doubles exactly is right here because small whole numbers are exact: "1" matches
    // 1.0, while 1.5 matches no code and is refused.
    for (const double code : codes)
        if (it->second == code)
            return true;
    valueError(InputCheck::NotInList(Reader.name().toString().toStdString(), key, list, InputCheck::Text(it->second)));
    return false;
}

// Several elements of this kind merge into one map, so the check sees the value of normal that
// stands after the merge, which may come from an earlier element.
std::function<bool()> CParseXMP::profileLine(std::map<std::string, double>& map)
{
    return [this, &map] {
        attribute2Map(Reader.attributes(), map);
        return codeInList(map, "normal", {0.0, 1.0, 2.0}, "0, 1, 2");
    };
}

// The map is the parser's own Contact. At the top level the closing tag comes here too; it has no
// attributes, so nothing changes and the same values are checked again.
std::function<bool()> CParseXMP::contactSettings(std::map<std::string, double>& map)
{
    return [this, &map] {
        attribute2Map(Reader.attributes(), map);
        if (!codeInList(map, "enable", {0.0, 1.0}, "0, 1"))
            return false;
        // The coupled and hybrid solvers keep the mode as a byte: a negative
        // one would turn into another mode.
        const auto mode = map.find("ContactType");
        // Written as "not inside the range" so that the accepted values are the ones spelled out.
        // 0 and 255 pass; -1 and 256 are refused. A missing ContactType passes.
        if (mode != map.end() && !(mode->second >= 0.0 && mode->second <= 255.0)) {
            outOfRange("ContactType", "between 0 and 255", mode->second);
            return false;
        }
        return true;
    };
}

// Gives each element a map of its own, so an attribute missing from one row isn't filled from the
// row before. The rows keep the order of the document.
std::function<bool()> CParseXMP::appendRow(std::vector<std::map<std::string, double>>& rows)
{
    // The vector is captured and not a row, because emplace_back may move the rows in memory;
    // rows.back() is taken afresh after it.
    return [this, &rows] {
        rows.emplace_back();
        attribute2Map(Reader.attributes(), rows.back());
        return true;
    };
}

// Ends a failed parse and returns false, so that callers can write "return fail()". Three cases
// meet here: a value error and an unknown element were printed on the spot, while an error from
// raise() or from the XML itself is printed now.
bool CParseXMP::fail()
{
    // A value error was printed when it was found.
    if (Reader.hasError() && !ValueError) {
        const std::string cause = Reader.errorString().toStdString();
        std::cerr << cause << std::endl;
        // A program with a console of its own (the workbench's run) shows
        // the cause there too, as the reader's refusal.
        std::ostream& console = Tolva::ConsoleStream();
        // Some texts already begin with the mark and some don't. "*** Input Error *** Header has
        // more than one Name ..." is passed on as it is, and "Can't find Orvantide element." gets
        // the mark put in front.
        const std::string mark = "*** Input Error *** ";
        if (&console != &std::cout && &console != &std::cerr)
            console << (cause.compare(0, mark.size(), mark) == 0 ? cause : mark + cause) << std::endl;
    }
    File.close();
    return false;
}

// ---------------------------------------------------------------------------
// The frame

bool CParseXMP::NoNulBytes()
{
    // XML text holds no NUL character. The stream reader would take the
    // bytes after one as a name of their own (an attribute "Integra\0\0tion"
    // read as another one, and left out), so a file holding one is refused.
    // A file in UTF-16 or UTF-32 (with its byte-order mark or a "<" of more
    // than one byte) holds zero bytes in its characters and is left to the
    // reader.
    const QByteArray head = File.peek(4);
    // In UTF-16 a "<" is the bytes 3C 00 or 00 3C, so a zero in one of the first two bytes shows
    // such a file even without a mark. peek() leaves the read position alone, so the early return
    // hands the file over from its start. A file of fewer than two bytes goes on to the scan.
    if (head.startsWith("\xff\xfe") || head.startsWith("\xfe\xff") || (head.size() >= 2 && head[0] == '\0') ||
        (head.size() >= 2 && head[1] == '\0'))
        return true;
    // The line count runs on across the blocks, so the line named in the message doesn't depend on
    // where a block ends.
    long long line = 1;
    char buffer[65536];
    qint64 n = 0;
    bool ok = true;
    // The break below leaves the inner loop; ok is what stops the outer one. A read that returns 0
    // or -1 ends the scan too, and a read error is left for the XML reader to meet.
    while (ok && (n = File.read(buffer, sizeof buffer)) > 0)
        for (qint64 i = 0; i < n; ++i) {
            if (buffer[i] == '\n') {
                ++line;
            } else if (buffer[i] == '\0') {
                Tolva::ConsoleStream() << "*** Input Error *** The input file holds a NUL byte in line " << line
                                       << ": it is not XML text" << std::endl;
                ok = false;
                break;
            }
        }
    // The scan has used up the file, so it is wound back for the reader, which starts from the
    // current position.
    File.seek(0);
    return ok;
}

// Reads the job file and returns true when it could be read and passed the checks between
// sections. On false the reason has been printed, but the lists may hold what was read up to that
// point, so their content must not be used.
bool CParseXMP::parse()
{
    const QString path = QString::fromStdString(FileName);
    // No reader is at work yet, so the failures before setDevice() print for themselves and don't
    // go through fail().
    if (!QFileInfo::exists(path)) {
        std::cerr << "Error: File " << FileName << " does not exist !" << std::endl;
        return false;
    }
    File.setFileName(path);
    if (!File.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::cerr << "Error: Cannot open the input file" << std::endl;
        return false;
    }
    if (!NoNulBytes())
        return false;
    Reader.setDevice(&File);
    // Moves the reader to its first token. The start of the document has no name, so the loop
    // below passes over it.
    Reader.readNext();

    // The root's own tags come through the same lookup as the sections and are let pass here.
    // Another unknown name stops the parse.
    const OtherChild unknownSection = [](const QString& name) {
        if (name == QLatin1String("Orvantide"))
            return true;
        Tolva::ConsoleStream() << "Can't find the Orvantide parameter " << name.toStdString() << "." << std::endl;
        return false;
    };

    // The handlers are built once, before the loop. Because the list is a named variable, the
    // array behind it lives until parse() returns.
    const std::initializer_list<Child> sections = {
        {"Header", [this] { return getHeader(); }},
        {"Component",
         [this] {
             const QXmlStreamAttributes attrs = Reader.attributes();
             if (Has(attrs, "name"))
                 ComponentName.push_back(checkAttribute("Component", "name").toStdString());
             // One weight is added for a component even when none is given, which keeps the list
             // in step with the component numbers.
             NormalVectorWeight.push_back(Has(attrs, "normal_vector_weight") ? integer(attrs, "normal_vector_weight") : 0);
             if (Has(attrs, "GridName"))
                 ComponentGridName[ComponentNum + 1] =
                     checkAttribute("Component", "GridName").toStdString();
             // The component's number is ComponentNum + 1 until it has been read, so the first is
             // 1. ComponentGridName above and the bodies inside use the same number; ComponentNum
             // goes up only after the bodies were read.
             if (!getComponent(static_cast<unsigned int>(ComponentNum + 1)))
                 return false;
             ++ComponentNum;
             return true;
         }},
        {"Material",
         [this] {
             // Filled as a local and moved into Materials at the end, so a material that fails
             // halfway is not in the list.
             MaterialProp material;
             material.name = checkAttribute("Material", "name").toStdString();
             if (material.name.empty())
                 return false;
             // Bodies name their material, and MaterialIndex is keyed by name, so a second
             // material with the same name would take the place of the first in the index.
             for (const MaterialProp& other : Materials)
                 if (other.name == material.name) {
                     raise(QString::fromStdString(
                         SetUpRefusal::MaterialDefinedTwice(material.name, Reader.lineNumber())));
                     return false;
                 }
             if (!getMaterial(material))
                 return false;
             Materials.push_back(std::move(material));
             return true;
         }},
        {"Friction", [this] { return getFriction(); }},
        {"Detonation", [this] { return getDetonation(); }},
        {"Contact", contactSettings(Contact)},
        {"Grid",
         [this] {
             // The attributes are copied because getGrid() moves the reader on to the children.
             const QXmlStreamAttributes attrs = Reader.attributes();
             GridProp grid;
             optionalSwitch(attrs, "gimp", grid.gimp);
             optionalNumber(attrs, "mass_cutoff", grid.mass_cutoff);
             if (Has(attrs, "name"))
                 grid.name = checkAttribute("Grid", "name").toStdString();
             optionalSwitch(attrs, "SetMaster", grid.SetMaster);
             if (!getGrid(grid))
                 return false;
             Grids.push_back(std::move(grid));
             return true;
         }},
        {"Solution",
         [this] {
             const QXmlStreamAttributes attrs = Reader.attributes();
             OptionalText(attrs, "algorithm", Solution.algorithm);
             OptionalText(attrs, "Integration", Solution.Integration);
             // Any other text would run the explicit solver unasked.
             const std::string integration = Solution.Integration.substr(0, 4);
             // Four letters decide, so "explicit" and "expl" are the same and "Explicit" is
             // refused for its capital. A shorter text is taken whole by substr and fails the
             // test. The field is tested even if the attribute is absent.
             if (integration != "expl" && integration != "impl") {
                 valueError(InputCheck::OutOfRange("Solution", "Integration",
                                                   "a text beginning with expl (explicit) or impl (implicit)",
                                                   Solution.Integration));
                 return false;
             }
             optionalSwitch(attrs, "near_boundary_stop", Solution.near_boundary_stop);
             optionalSwitch(attrs, "OverlapGrid", Solution.OverlapGrid);
             optionalSwitch(attrs, "AdaptiveExplicit", Solution.AdaptiveExplicit);
             optionalSwitch(attrs, "RequestFDM", Solution.RequestFDM);
             // The Integration text has to be settled before this call, because the TimeStep child
             // picks its upper limit by it.
             return getSolution(Solution);
         }},
        {"Output", [this] { return getOutput(Output); }},
        {"WorkPlane",
         [this] {
             // Closing tags reach here too: a WorkPlane closing tag stores
             // nine zeros under the empty name.
             const QXmlStreamAttributes attrs = Reader.attributes();
             std::map<std::string, double>& plane = WorkPlanes[Text(attrs, "name")];
             // All nine keys are written, with 0.0 for those not given. A later WorkPlane with the
             // same name thus replaces the first one completely instead of merging with it.
             for (const char* key : {"r0x", "r0y", "r0z", "ex", "ey", "ez", "a11", "a21", "a31"})
                 plane[key] = Has(attrs, key) ? number(attrs, key) : 0.0;
             return true;
         }},
    };

    // The top level dispatches every named token, opening or closing.
    bool expectRoot = true;
    // Sections that use readSection() come back on their closing tag, and the readNext() at the
    // end of the loop passes it. Contact and WorkPlane read attributes alone, so their closing
    // tags take a turn of their own.
    while (!Reader.atEnd()) {
        const QString name = Reader.name().toString();
        if (name.isEmpty()) {
            // The root element holds elements only: text between them is a
            // value that lost its element.
            if (!expectRoot && Reader.isCharacters() && !Reader.isWhitespace()) {
                // The reader stands at the text's end: its line is the one
                // where the text begins.
                const QString text = Reader.text().toString();
                int first = 0;
                while (first < text.size() && text[first].isSpace())
                    ++first;
                const qint64 line = Reader.lineNumber() - text.midRef(first).count(QLatin1Char('\n'));
                // At most 40 characters are quoted, so a large block of stray text doesn't fill
                // the console.
                raise(QString::fromStdString("*** Input Error *** The element Orvantide can't hold text: '" +
                                             text.trimmed().left(40).toStdString() + "' (line ") +
                      QString::number(line) + ")");
                return fail();
            }
            Reader.readNext();
            continue;
        }
        // The first named token has to be the root element. From then on expectRoot is false,
        // which also turns on the check for stray text above.
        if (expectRoot) {
            if (name != QLatin1String("Orvantide")) {
                raise("Can't find Orvantide element.");
                return fail();
            }
            expectRoot = false;
        }
        const Child* found = nullptr;
        for (const Child& section : sections) {
            if (name == QLatin1String(section.name)) {
                found = &section;
                break;
            }
        }
        // A handler that refuses without an error on the reader has printed its own message, so
        // fail() just closes the file in that case.
        if (found ? !found->handle() : !unknownSection(name))
            return fail();
        Reader.readNext();
    }
    // A document that is not well-formed was only half read: no cross-checks.
    if (Reader.hasError())
        return fail();

    // Checks after reading.
    Solution.EndTimeMissing = !EndTimeRead;
    // The index counts from 1. LightSpeed is copied to the materials here and not while they are
    // read, because the Header's Unit element may come after them and change it.
    for (std::size_t i = 0; i < Materials.size(); ++i) {
        MaterialIndex[Materials[i].name] = static_cast<int>(i + 1);
        Materials[i].LightSpeed = LightSpeed;
    }

    // With fewer than two grids there is nothing to tell apart, so GridIndex, the bodies' GridName
    // and MasterGrid are not set.
    if (Grids.size() >= 2) {
        int masters = 0;
        for (std::size_t i = 0; i < Grids.size(); ++i) {
            const GridProp& grid = Grids[i];
            GridIndex[grid.name] = static_cast<int>(i + 1);
            // Passes a component's grid on to its bodies. If component 2 names grid "g" and "g" is
            // the second grid, GridIndex["g"] is 2 and the bodies with ComponentId 2 get the
            // GridName "g". This needs both lists complete, since grids and components may come in
            // either order.
            for (int c = 1; c <= ComponentNum; ++c) {
                const auto named = ComponentGridName.find(c);
                // A component without a GridName is treated as having an empty one, and so goes
                // with a grid whose name is empty.
                const std::string gridOfComponent =
                    named == ComponentGridName.end() ? std::string() : named->second;
                if (grid.name != gridOfComponent)
                    continue;
                for (BodyProp& body : Bodies)
                    if (body.ComponentId == static_cast<unsigned int>(c))
                        body.GridName = grid.name;
            }
            if (grid.SetMaster) {
                // Looking up a missing key creates it with 0.0, so a file without contact settings
                // is refused in the same way as one with contact turned off.
                if (Contact["enable"] != 1.0) {
                    Tolva::ConsoleStream() << "Please enable contact when using multigrid computation"
                              << std::endl;
                    return fail();
                }
                MasterGrid = static_cast<unsigned char>(i + 1);
                ++masters;
            }
        }
        // Having no master grid is accepted here; a second one is refused.
        if (masters > 1) {
            Tolva::ConsoleStream() << "Can't define two master grids in the same input file" << std::endl;
            return fail();
        }
    }

    int fragmentBodies = 0;
    for (const BodyProp& body : Bodies) {
        // A CountFragDp of 0 means that the body asks for no fragment statistics.
        if (body.CountFragDp == 0)
            continue;
        // Stops at the second body that asks, so after the loop the count can be just 0 or 1.
        if (++fragmentBodies == 2) {
            Tolva::ConsoleStream() << "The statistics of fragments can only be generated from single body! "
                      << std::endl;
            return fail();
        }
    }
    // The body and the interval are given in different sections that may come in either order, so
    // they can be compared only now.
    if (fragmentBodies == 1 && Output.StaFragTimeInterval == 0) {
        Tolva::ConsoleStream() << "The time interval (StaFragTimeInterval) must be set to output the "
                     "statistics of fragments! "
                  << std::endl;
        return fail();
    }

    // No body starts faster than light (in the input's units), as no stored
    // state of a restart database may hold such a particle.
    for (const BodyProp& body : Bodies) {
        // Holds pointers to the body's maps, so no map is copied for the check. The names beside
        // them are used in the message.
        const std::pair<const char*, const std::map<std::string, double>*> velocities[] = {
            {"InitialVelocity", &body.InitialVelocity}, {"PrescribedVelocity", &body.PrescribedVelocity}};
        for (const auto& velocity : velocities)
            for (const char* key : {"vx", "vy", "vz"}) {
                const auto it = velocity.second->find(key);
                // Each direction is tested by itself and with its sign removed, so -v is limited
                // just as v is. A value equal to LightSpeed passes, and a direction that isn't
                // given is skipped.
                if (it == velocity.second->end() || std::fabs(it->second) <= LightSpeed)
                    continue;
                Tolva::ConsoleStream() << "*** Input Error *** Body " << body.Name << " " << velocity.first << " "
                                       << key << " is above the speed of light (" << InputCheck::Text(LightSpeed)
                                       << "): '" << InputCheck::Text(it->second) << "'" << std::endl;
                // The message went straight to the console and not through valueError(), so the
                // flag is set by hand to record that it was printed.
                ValueError = true;
                return fail();
            }
    }

    File.close();
    return true;
}

// Elements not in the table are accepted and ignored here, unlike in most other sections. Heading
// and Description are known but not stored; their entries serve to refuse a second one.
bool CParseXMP::getHeader()
{
    return readSection("Header",
                       {{"Name",
                         [this] {
                             const QString value =
                                 Reader.attributes().value(QLatin1String("value")).toString();
                             if (value.isEmpty()) {
                                 raise("Name mush have value in line " +
                                       QString::number(Reader.lineNumber()) + ".");
                                 return false;
                             }
                             // A JobName that is set does the work of the mark in once(). That
                             // holds because an empty value was refused just before, so a first
                             // Name surely fills it.
                             if (!JobName.empty()) {
                                 repeated("Header", "Name");
                                 return false;
                             }
                             JobName = value.toStdString();
                             return true;
                         }},
                        {"Heading", once("Header", "Heading", [] { return true; })},
                        {"Description", once("Header", "Description", [] { return true; })},
                        {"Unit", once("Header", "Unit",
                         [this] {
                             // Lengths and times per metre and second.
                             const QXmlStreamAttributes attrs = Reader.attributes();
                             const std::string length = Has(attrs, "length") ? Text(attrs, "length") : "m";
                             const std::string time = Has(attrs, "time") ? Text(attrs, "time") : "s";
                             // The factors are the number of units in a metre and in a second,
                             // with 1 for "m" and "s".
                             const double perMetre = length == "mm" ? 1e3 : length == "cm" ? 1e2 : 1.0;
                             const double perSecond = time == "us" ? 1e6 : time == "ms" ? 1e3 : 1.0;
                             // A speed grows with the units in a metre and shrinks with the units
                             // in a second. For mm and ms the factor is 1e3 / 1e3 = 1, and for mm
                             // and us it is 1e3 / 1e6 = 0.001. It starts from the constant, so the
                             // result doesn't depend on an earlier value.
                             LightSpeed = kLightSpeed * perMetre / perSecond;
                             return true;
                         })}},
                       [](const QString&) { return true; });
}

// ---------------------------------------------------------------------------
// Components and bodies

bool CParseXMP::getComponent(unsigned int component)
{
    // Reads the bodies of one component; an element other than Body ends the parse.
    return readSection(
        "Component",
        {{"Body",
          [this, component] {
              BodyProp body;
              // Ties the body to its component by number. parse() uses it later to hand the
              // component's grid to the body.
              body.ComponentId = component;
              body.Name = checkAttribute("Body", "name").toStdString();
              body.Type = checkAttribute("Body", "type").toStdString();
              // The three required texts are not tested here. If one is missing, getBody() finds
              // the reader in error at its first step and returns false.
              body.Material = checkAttribute("Body", "material").toStdString();
              // Copied before getBody(), which moves the reader away from the Body tag.
              const QXmlStreamAttributes attrs = Reader.attributes();
              OptionalText(attrs, "workPlane", body.WorkPlane);
              optionalSwitch(attrs, "ForBoolBody", body.ForBoolBody);
              OptionalText(attrs, "BoolType", body.BoolType);
              OptionalText(attrs, "BoolBodyA", body.BoolBodyA);
              OptionalText(attrs, "BoolBodyB", body.BoolBodyB);
              optionalNumber(attrs, "density", body.Density);
              // 0 takes the material's density; below 0 is no density.
              if (body.Density < 0.0 && !positive("density", body.Density))
                  return false;
              optionalSwitch(attrs, "deactive", body.Deactive);
              optionalNumber(attrs, "CountFragDp", body.CountFragDp);
              OptionalText(attrs, "ElementType", body.ElementType);
              optionalInteger(attrs, "nbGaussPoint", body.nbGaussPoint);
              if (!getBody(body))
                  return false;
              // Added after its children were read, so the bodies stand in the order of the
              // document.
              Bodies.push_back(std::move(body));
              return true;
          }}},
        unknownChild("Component"));
}

// Reads what stands inside a Body. Children wrapped in once() may come a single time, those with
// mergeInto() add to one map, and those that append, such as LocalBoundaryCond and
// BoundaryCondition, give one entry for each element.
bool CParseXMP::getBody(BodyProp& body)
{
    // Puts the body's name into the message about a repeated child, which helps in a job with many
    // bodies.
    const std::string owner = "Body " + body.Name;
    return readSection(
        "Body",
        {
            {"AdaptiveSplit", once(owner, "AdaptiveSplit",
             [this, &body] {
                 const QString value = Reader.attributes().value(QLatin1String("value")).toString();
                 if (value.isEmpty()) {
                     raise("AdaptiveSplit mush have value in line " +
                           QString::number(Reader.lineNumber()) + ".");
                     return false;
                 }
                 // A refused value isn't tested here; the error on the reader ends the Body
                 // section.
                 body.AdaptiveSplit = number(QLatin1String("value"), value);
                 return true;
             })},
            {"ConstrainRigidPosition", once(owner, "ConstrainRigidPosition",
             [this, &body] {
                 const QString value = Reader.attributes().value(QLatin1String("value")).toString();
                 if (value.isEmpty()) {
                     raise("ConstrainRigidPosition mush have value in line " +
                           QString::number(Reader.lineNumber()) + ".");
                     return false;
                 }
                 body.ConstrainRigidPosition = switchValue(QLatin1String("value"), value);
                 return !Reader.hasError();
             })},
            {"Geometry",
             [this, &body] {
                 const QXmlStreamAttributes attrs = Reader.attributes();
                 const std::string& type = body.Type;
                 // These types are built from elements. The flag is set before the branches below,
                 // which depend on it.
                 if (type == "PointForMembrane" || type == "PointForBar" || type == "PointForFEM" ||
                     type == "PointForShell" || type == "PLink")
                     body.ElementBody = true;
                 // Any other type describes a shape by numbers alone, so its attributes are the
                 // whole input and its lengths are checked at once.
                 if (type != "Point" && !body.ElementBody) {
                     attribute2Map(attrs, body.Geometry);
                     return geometryLengths(body.Name, body.Geometry);
                 }
                 if (Has(attrs, "file")) {
                     // The folder is put in front by plain joining, so InputFolder has to bring
                     // its own separator at the end. A folder of "Null" and an absolute file name
                     // both leave the name as written.
                     std::string file = checkAttribute("Geometry", "file").toStdString();
                     if (file.empty())
                         return false;
                     // A relative point-file name is read from this job's folder.
                     if (InputFolder != "Null" && !IsAbsoluteName(file))
                         file = InputFolder + file;
                     // The name is just recorded; the points are not read here. The remaining
                     // attributes go into Geometry, where attribute2Map() leaves out the file
                     // name.
                     body.PointFile = file;
                     attribute2Map(attrs, body.Geometry);
                     return true;
                 }
                 if (type == "Point") {
                     // getPoints() needs a list for Particle rows, which a time history uses. A
                     // body keeps its Point rows, and this list ends with the block.
                     std::vector<std::map<std::string, double>> particles;
                     if (!getPoints(body.Points, particles))
                         return false;
                 }
                 if (body.ElementBody) {
                     // Must come before getElements(), which leaves the reader on the Geometry
                     // closing tag.
                     if (type == "PointForShell")
                         attribute2Map(attrs, body.Geometry);
                     if (!getElements(body.Points, body.Elements))
                         return false;
                 }
                 return true;
             }},
            {"InitialVelocity", mergeInto(body.InitialVelocity)},
            {"PrescribedVelocity",
             [this, &body] {
                 attribute2Map(Reader.attributes(), body.PrescribedVelocity);
                 // The flag shows that the element was present, which the map can't show when no
                 // attributes were given.
                 body.HasPrescribedVelocity = true;
                 return true;
             }},
            {"PrescribedAcceleration",
             [this, &body] {
                 // The element has both attributes and child rows. The attributes are taken first,
                 // because reading the rows moves the reader on.
                 attribute2Map(Reader.attributes(), body.PrescribedAcceleration);
                 return getPrescribedAccelerationCoefficient(body.AccelerationCoefficient);
             }},
            {"HarmExcit", [this, &body] { return getHarmExcit(body.HarmExcit); }},
            {"PlaneConstrian", once(owner, "PlaneConstrian",
             [this, &body] {
                 const QString enable = checkAttribute("PlaneConstrian", "enable");
                 if (enable.isEmpty())
                     return false;
                 body.PlaneConstrian = switchValue(QLatin1String("enable"), enable);
                 for (const char* key : {"orientation_x", "orientation_y", "orientation_z"}) {
                     // All three parts are required once the element is present, whether enable is
                     // 0 or 1. The first one missing ends the handler.
                     const QString value = checkAttribute("PlaneConstrian", key);
                     if (value.isEmpty())
                         return false;
                     body.PlaneConstrianOrientation[key] = number(QLatin1String(key), value);
                 }
                 return true;
             })},
            {"LocalBoundaryCond", appendRow(body.LocalBoundaryCond)},
            {"TransitionBox", mergeInto(body.TransitionBox)},
            {"BodyContrl", once(owner, "BodyContrl",
             [this, &body] {
                 const QXmlStreamAttributes attrs = Reader.attributes();
                 // This is the same field that the deactive attribute of Body sets. The child is
                 // read later, so its value is the one that stays.
                 optionalSwitch(attrs, "Deactive", body.Deactive);
                 optionalSwitch(attrs, "NoOutput", body.NoOutput);
                 return true;
             })},
            {"BoundaryCondition",
             [this, &body] {
                 BoundaryConditionProp condition;
                 // The result is kept in ok so that the condition can be moved into the list
                 // before the handler returns.
                 const bool ok = getBoundaryCondition(condition);
                 body.BoundaryConditions.push_back(std::move(condition));
                 return ok;
             }},
        },
        unknownChild("Body"));
}

bool CParseXMP::getPoints(std::vector<std::map<std::string, double>>& points,
                          std::vector<std::map<std::string, double>>& particles)
{
    // Used for the Geometry of a body and for a TimeHistory, so the closing tag of either ends the
    // list. Point and Particle rows may be mixed, and each list keeps its own order.
    return readSection("Geometry", {{"Point", appendRow(points)}, {"Particle", appendRow(particles)}},
                       unknownChild("Points"), "TimeHistory");
}

bool CParseXMP::getElements(std::vector<std::map<std::string, double>>& points,
                            std::vector<std::map<std::string, double>>& elements)
{
    // Works like getPoints(), but takes Element rows in place of Particle rows.
    return readSection("Geometry", {{"Point", appendRow(points)}, {"Element", appendRow(elements)}},
                       unknownChild("Elements"), "TimeHistory");
}

bool CParseXMP::getHarmExcit(std::map<std::string, std::map<std::string, double>>& harmExcit)
{
    // Makes a handler for one named part. The entry in harmExcit is created when the handler runs,
    // so a part that is absent from the file has no entry at all. key is captured as a pointer,
    // which is fine for the literals passed below.
    auto merge = [this, &harmExcit](const char* key) {
        return [this, &harmExcit, key] {
            attribute2Map(Reader.attributes(), harmExcit[key]);
            return true;
        };
    };
    return readSection("HarmExcit",
                       {{"A", merge("A")},
                        {"Omega", merge("Omega")},
                        {"Theta", merge("Theta")},
                        {"EndTime", merge("EndTime")}},
                       unknownChild("HarmExcit"));
}

// Reads the Coefficient rows up to the PrescribedAcceleration closing tag;
// true there, false on an unknown row or a reader error.
bool CParseXMP::getPrescribedAccelerationCoefficient(std::vector<std::map<std::string, double>>& rows)
{
    return readSection("PrescribedAcceleration", {{"Coefficient", appendRow(rows)}},
                       unknownChild("PrescribedAcceleration"));
}

// ---------------------------------------------------------------------------
// Boundary conditions and load curves

bool CParseXMP::getBoundaryCondition(BoundaryConditionProp& condition)
{
    condition.Type = checkAttribute("BoundaryCondition", "type").toStdString();
    // Direction is required for these three types and not asked for with others. If it is missing,
    // checkAttribute() raises the error, and the complaint of integer() about the empty text is
    // dropped because an error already stands.
    if (condition.Type == "Velocity" || condition.Type == "Force" || condition.Type == "InitialVel")
        condition.Direction =
            static_cast<int16_t>(integer(QLatin1String("Direction"), checkAttribute("BoundaryCondition", "Direction")));
    // A condition applies either to listed members or to a box, and the kind that comes first in
    // the file wins.
    condition.IsBox = false;
    return readSection(
        "BoundaryCondition",
        {{"LoadCurve", once("BoundaryCondition", "LoadCurve", [this, &condition] { return getLoadCurve(condition.LoadCurve); })},
         {"Member",
          [this, &condition] {
              // Members that follow a Box are passed over without being read.
              if (!condition.IsBox)
                  condition.Member.push_back(integer(QLatin1String("i"), checkAttribute("Member", "i")));
              return true;
          }},
         {"Box", once("BoundaryCondition", "Box",
          [this, &condition] {
              // A Box that follows a Member is passed over in the same way, so its limits are not
              // read or checked.
              if (!condition.Member.empty() || condition.IsBox)
                  return true;
              // All six limits must be given; there is no default for an open side.
              for (const char* key : {"xmin", "xmax", "ymin", "ymax", "zmin", "zmax"})
                  condition.Box[key] = requiredNumber("Box", key);
              condition.IsBox = true;
              return true;
          })}},
        unknownChild("BoundaryCondition"));
}

// Reads a curve by its type. Constant and Harmonic have their values in attributes, while Point
// has rows of its own to walk.
bool CParseXMP::getLoadCurve(LoadCurveProp& curve)
{
    curve.Type = checkAttribute("LoadCurve", "type").toStdString();
    const QXmlStreamAttributes attrs = Reader.attributes();
    // Optional for the types given by attributes. For a Point curve it is replaced below if the
    // curve has any points.
    if (Has(attrs, "EndTime"))
        curve.Parameter["EndTime"] = number(attrs, "EndTime");
    if (curve.Type == "Constant") {
        curve.Parameter["Magnitude"] = requiredNumber("LoadCurve", "Magnitude");
        // Steps off the LoadCurve tag. For an element without content this is the closing tag,
        // which the BoundaryCondition walk then leaves behind.
        Reader.readNext();
        return !Reader.hasError();
    }
    if (curve.Type == "Harmonic") {
        for (const char* key : {"Magnitude", "omega", "theta"})
            curve.Parameter[key] = requiredNumber("LoadCurve", key);
        Reader.readNext();
        return !Reader.hasError();
    }
    // Another type is kept by its name with no more parameters. A missing or empty type has raised
    // an error by now, so the result is false for it.
    if (curve.Type != "Point")
        return !Reader.hasError();

    const bool ok = readSection("LoadCurve", {{"Point", appendRow(curve.CurvePoints)}}, [](const QString& name) {
        Tolva::ConsoleStream() << "Can't find the command " << name.toStdString() << " for load curve input." << std::endl;
        return false;
    });
    // The end time is the t of the last row, not the largest one: rows with t of 0, 0.5 and 2 give
    // 2. A last row without t gives 0.0. An empty list leaves EndTime as the attribute set it, if
    // it did.
    if (!curve.CurvePoints.empty()) {
        const std::map<std::string, double>& last = curve.CurvePoints.back();
        const auto t = last.find("t");
        curve.Parameter["EndTime"] = t == last.end() ? 0.0 : t->second;
    }
    return ok;
}

// ---------------------------------------------------------------------------
// Solution

bool CParseXMP::getSolution(SolutionProp& solution)
{
    // Values are written straight into the given solution. TimeStep depends on the Integration
    // text already stored there; the other children don't depend on each other's order.
    return readSection("Solution",
                       {
                           {"TimeStep", once("Solution", "TimeStep",
                            [this, &solution] {
                                const QXmlStreamAttributes attrs = Reader.attributes();
                                if (Has(attrs, "factor")) {
                                    solution.TimeStepFactor = number(attrs, "factor");
                                    // Checked before the upper limit, so 0 and negative factors
                                    // get their own message.
                                    if (!positive("factor", solution.TimeStepFactor))
                                        return false;
                                    // Above the stability limit an explicit step grows
                                    // without bound; the implicit scheme serves a few
                                    // times the limit.
                                    const bool implicit = solution.Integration.compare(0, 4, "impl") == 0;
                                    // The same four letters decide here as in the check of
                                    // Integration in parse().
                                    const double most = implicit ? 100.0 : 1.0;
                                    // A factor of 1 passes for both solvers. 1.5 is refused for an
                                    // explicit solver and accepted for the implicit one, which
                                    // goes up to and including 100.
                                    if (solution.TimeStepFactor > most) {
                                        outOfRange("factor",
                                                   implicit ? "at most 100 for the implicit solver"
                                                            : "at most 1 for an explicit solver",
                                                   solution.TimeStepFactor);
                                        return false;
                                    }
                                }
                                optionalSwitch(attrs, "const", solution.TimeStepConst);
                                optionalNumber(attrs, "specified", solution.TimeStepSpecified);
                                optionalSwitch(attrs, "TimeStepByCp", solution.TimeStepByCp);
                                optionalSwitch(attrs, "NotConsiderVisForCp", solution.NotConsiderVisForCp);
                                return true;
                            })},
                           {"EndTime", once("Solution", "EndTime",
                            [this, &solution] {
                                const QString value = checkAttribute("EndTime", "value");
                                if (value.isEmpty())
                                    return false;
                                solution.EndTime = number(QLatin1String("value"), value);
                                // Lets parse() tell a job without an EndTime from one that asks
                                // for time 0. The flag is set even if the text was refused: the
                                // 0.0 then passes the test below, and the reader's error still
                                // ends the section.
                                EndTimeRead = true;
                                // A run to time 0 writes the initial state only.
                                return solution.EndTime == 0.0 || positive("value", solution.EndTime);
                            })},
                           {"Implicit", once("Solution", "Implicit",
                            [this, &solution] {
                                const QXmlStreamAttributes attrs = Reader.attributes();
                                // These settings are read whatever the Integration is, and values
                                // are not checked for range at this point.
                                optionalNumber(attrs, "newton_eps", solution.newton_eps);
                                optionalNumber(attrs, "cg_eps", solution.cg_eps);
                                optionalNumber(attrs, "h", solution.h);
                                optionalSwitch(attrs, "Precondition", solution.Precondition);
                                optionalNumber(attrs, "beta", solution.beta);
                                optionalNumber(attrs, "gamma", solution.gamma);
                                return true;
                            })},
                           {"LimitVelocity", once("Solution", "LimitVelocity",
                            [this, &solution] {
                                const QXmlStreamAttributes attrs = Reader.attributes();
                                optionalNumber(attrs, "max", solution.LimitVelocity);
                                return true;
                            })},
                           {"Volume", once("Solution", "Volume",
                            [this, &solution] {
                                const QXmlStreamAttributes attrs = Reader.attributes();
                                optionalInteger(attrs, "update_type", solution.VolumeUpdateType);
                                // The choices are numbered 0 to 4. The field is tested whether or
                                // not the attribute was given, so its default has to lie within
                                // the range too.
                                if (solution.VolumeUpdateType > 4) {
                                    valueError(InputCheck::NotInList("Volume", "update_type", "0, 1, 2, 3, 4",
                                                                     InputCheck::Text(solution.VolumeUpdateType)));
                                    return false;
                                }
                                optionalNumber(attrs, "erode", solution.VolumeErode);
                                optionalNumber(attrs, "min", solution.VolumeMin);
                                optionalNumber(attrs, "max", solution.VolumeMax);
                                return true;
                            })},
                           {"Warn",
                            [this, &solution] {
                                // Warn may be repeated. The types of a second element are added to
                                // those of the first.
                                const QXmlStreamAttributes attrs = Reader.attributes();
                                if (Has(attrs, "type"))
                                    splitString(solution.WarnType, attrs.value(QLatin1String("type")).toString());
                                optionalInteger(attrs, "level", solution.WarnLevel);
                                return true;
                            }},
                           {"EnergyFraction", once("Solution", "EnergyFraction",
                            [this, &solution] {
                                solution.EnergyFraction = requiredNumber("EnergyFraction", "value");
                                return true;
                            })},
                           {"Gravity", mergeInto(solution.Gravity)},
                           {"DynamicRelax", mergeInto(solution.DynamicRelax)},
                           {"FEMSetting", once("Solution", "FEMSetting",
                            [this] {
                                // A second Solution element, or a second parse, may find settings
                                // already there; they are freed before the pointer is replaced.
                                // FEMSet stays null when no FEMSetting was read.
                                delete FEMSet;
                                FEMSet = new FEMSetting;
                                const QXmlStreamAttributes attrs = Reader.attributes();
                                optionalInteger(attrs, "CoupleFEM_MPM", FEMSet->CoupleFEM_MPM);
                                optionalInteger(attrs, "FEMContact", FEMSet->FEMContact);
                                // The handlers inside hold references to the maps of this object,
                                // so it must not be replaced while they run.
                                return getFEMSetting(FEMSet);
                            })},
                           {"ContactAlgorithm", once("Solution", "ContactAlgorithm",
                            [this, &solution] {
                                const QXmlStreamAttributes attrs = Reader.attributes();
                                // An element without a value sets the algorithm to 0 instead of
                                // leaving the field alone.
                                solution.ContactAlgorithm =
                                    Has(attrs, "value") ? integerIn<uint16_t>(attrs, "value") : 0;
                                return !Reader.hasError();
                            })},
                           {"BanerjeeWay", once("Solution", "BanerjeeWay",
                            [this, &solution] {
                                const QXmlStreamAttributes attrs = Reader.attributes();
                                optionalSwitch(attrs, "value", solution.BanerjeeWay);
                                return !Reader.hasError();
                            })},
                           {"OpenMPSetting", once("Solution", "OpenMPSetting",
                            [this, &solution] {
                                const QXmlStreamAttributes attrs = Reader.attributes();
                                optionalInteger(attrs, "nthread", solution.OpenMPThreads);
                                optionalInteger(attrs, "directionofdecomposition", solution.OpenMPDirection);
                                return true;
                            })},
                       },
                       unknownChild("solution"));
}

bool CParseXMP::getFEMSetting(FEMSetting* setting)
{
    // Children that aren't in the table are ignored here and don't stop the parse. Hourglass and
    // GlobalBoundaryCond may be repeated, and later values then replace earlier ones with the same
    // key.
    return readSection("FEMSetting",
                       // The finite element step holds one wall: a second would
                       // merge into the first, and only its last values act.
                       {{"RigidWall", once("FEMSetting", "RigidWall", mergeInto(setting->RigidWall))},
                        {"Hourglass", mergeInto(setting->Hourglass)},
                        {"GlobalBoundaryCond", mergeInto(setting->GlobalBoundaryCond)}},
                       [](const QString&) { return true; });
}

// ---------------------------------------------------------------------------
// Output

bool CParseXMP::getOutput(OutputProp& output)
{
    // Fills the given output settings. TimeHistory may come several times and gives one entry each
    // time; the three result lines merge into their maps, and the rest may be given once.
    return readSection("Output",
                       {
                           {"Console", once("Output", "Console",
                            [this, &output] {
                                const QString printTime = checkAttribute("Console", "print_time");
                                if (printTime.isEmpty())
                                    return false;
                                output.print_time = number(QLatin1String("print_time"), printTime);
                                // 0 is accepted and a negative time is refused. A text that was no
                                // number also leaves here, because notNegative() gives false when
                                // an error stands.
                                if (!notNegative("Console", "print_time", output.print_time))
                                    return false;
                                const QXmlStreamAttributes attrs = Reader.attributes();
                                optionalSwitch(attrs, "print_momentum", output.print_momentum);
                                return true;
                            })},
                           {"PostProcessing", once("Output", "PostProcessing",
                            [this, &output] {
                                const QXmlStreamAttributes attrs = Reader.attributes();
                                optionalSwitch(attrs, "h5part", output.h5part);
                                optionalInteger(attrs, "vtk_data", output.vtk_data);
                                optionalSwitch(attrs, "tecplot", output.tecplot);
                                optionalSwitch(attrs, "cellresult", output.cellresult);
                                optionalNumber(attrs, "StaFragTimeInterval", output.StaFragTimeInterval);
                                optionalInteger(attrs, "StaFragSize", output.StaFragSize);
                                // Required, although the switches read before it are optional: a
                                // PostProcessing element without an interval is refused.
                                const QString interval = checkAttribute("PostProcessing", "time_interval");
                                if (interval.isEmpty())
                                    return false;
                                output.time_interval = number(QLatin1String("time_interval"), interval);
                                if (!notNegative("PostProcessing", "time_interval", output.time_interval))
                                    return false;
                                optionalInteger(attrs, "OutGridData", output.OutGridData);
                                if (Has(attrs, "var")) {
                                    splitString(output.var, attrs.value(QLatin1String("var")).toString());
                                    // Names are checked before they are counted, so a misspelt
                                    // variable is reported as such and not as part of a list that
                                    // is too long.
                                    if (!outputVariablesKnown("PostProcessing", output.var))
                                        return false;
                                    // A list of more variables than the writers
                                    // hold is refused, not cut short.
                                    const unsigned selected = OutputSelection::Count(output.var);
                                    if (selected > OutputSelection::Max) {
                                        valueError(OutputSelection::TooMany(selected, Reader.lineNumber()));
                                        return false;
                                    }
                                }
                                return true;
                            })},
                           {"Restart", once("Output", "Restart",
                            [this, &output] {
                                const QString interval = checkAttribute("Restart", "time_interval");
                                if (interval.isEmpty())
                                    return false;
                                // An interval is required when the element is present. 0 passes
                                // and a negative one is refused.
                                output.RestartTimeInterval = number(QLatin1String("time_interval"), interval);
                                return notNegative("Restart", "time_interval", output.RestartTimeInterval);
                            })},
                           {"TimeHistory",
                            [this, &output] {
                                const QString var = checkAttribute("TimeHistory", "var");
                                if (var.isEmpty())
                                    return false;
                                // Collected in a local and added to the list at the end, so a
                                // history with a wrong variable or row isn't kept.
                                TimeHistoryProp history;
                                splitString(history.var, var);
                                if (!outputVariablesKnown("TimeHistory", history.var))
                                    return false;
                                const QXmlStreamAttributes attrs = Reader.attributes();
                                // The names are looked up among the components read so far. A
                                // component has to stand before Output in the file for its name to
                                // be found here.
                                if (Has(attrs, "coms")) {
                                    std::vector<std::string> names;
                                    splitString(names, attrs.value(QLatin1String("coms")).toString());
                                    for (const std::string& name : names)
                                        for (std::size_t i = 0; i < ComponentName.size(); ++i)
                                            if (ComponentName[i] == name)
                                                history.Components.push_back(static_cast<unsigned int>(i + 1));
                                }
                                // Ends on the TimeHistory closing tag, the second name that
                                // getPoints() accepts. An element without rows is fine and leaves
                                // both lists empty.
                                if (!getPoints(history.Points, history.Particles))
                                    return false;
                                output.TimeHistories.push_back(std::move(history));
                                return true;
                            }},
                           {"Statistics", once("Output", "Statistics",
                            [this, &output] {
                                const QXmlStreamAttributes attrs = Reader.attributes();
                                optionalSwitch(attrs, "memory", output.memory);
                                optionalSwitch(attrs, "cell_occupy", output.cell_occupy);
                                return true;
                            })},
                           {"GridLineResults", profileLine(output.GridLineResults)},
                           {"ProfileLineResults", profileLine(output.ProfileLineResults)},
                           {"FEMProfileResults", profileLine(output.FEMProfileResults)},
                           {"BoundaryForce", once("Output", "BoundaryForce",
                            [this, &output] {
                                const QXmlStreamAttributes attrs = Reader.attributes();
                                optionalSwitch(attrs, "Output", output.BoundaryForce);
                                return true;
                            })},
                       },
                       unknownChild("Output"));
}

// ---------------------------------------------------------------------------
// Grid, friction, detonation

bool CParseXMP::getGrid(GridProp& grid)
{
    // Reads the children of one Grid into the local that parse() stores afterwards.
    return readSection(
        "Grid",
        {{"DynamicCell", once("Grid", "DynamicCell",
          [this, &grid] {
              const QXmlStreamAttributes attrs = Reader.attributes();
              optionalSwitch(attrs, "enable", grid.DynamicCellEnable);
              optionalInteger(attrs, "clear_steps", grid.clear_steps);
              return true;
          })},
         {"Cell", once("Grid", "Cell",
          [this, &grid] {
              // The type is tested before getCell() runs, so the reader still stands at the Cell
              // tag when its attribute is asked for.
              grid.CellType = checkAttribute("Cell", "type").toStdString();
              if (grid.CellType.empty())
                  return false;
              return getCell(grid.Cells);
          })},
         {"MovingGrid",
          [this, &grid] {
              // Kept in the same map as the cell values, under a key of its own. It can't clash
              // with them, because getCell() accepts no child of that name. Repeated elements
              // merge.
              attribute2Map(Reader.attributes(), grid.Cells["MovingGrid"]);
              return true;
          }}},
        unknownChild("Grid"));
}

// Stores the attributes of each child under the child's element name. A face that isn't given
// leaves no entry and is not reported here.
bool CParseXMP::getCell(std::map<std::string, std::map<std::string, double>>& cells)
{
    // Each child holds the values of one face or of the cell size.
    std::set<std::string> seen;
    static const std::set<std::string> children = {"DCell", "XMin", "XMax", "YMin", "YMax", "ZMin", "ZMax"};
    // The table is empty on purpose, so every child comes to this handler with its name. One piece
    // of code then serves all seven names, and it can check for place and repeats itself.
    return readSection("Cell", {}, [this, &cells, &seen](const QString& name) {
        const std::string key = name.toStdString();
        // Another element here (one moved into a face's element, which the
        // section walk meets as well) is out of place, not a face.
        if (children.count(key) == 0) {
            raise(QString::fromStdString("*** Input Error *** The element " + key + " has no place in Cell (line ") +
                  QString::number(Reader.lineNumber()) + ")");
            return false;
        }
        // insert() reports false in second when the name was there before, so the test and the
        // mark are one step.
        if (!seen.insert(key).second) {
            repeated("Cell", key.c_str());
            return false;
        }
        attribute2Map(Reader.attributes(), cells[key]);
        return true;
    });
}

bool CParseXMP::getFriction()
{
    return readSection("Friction",
                       {{"Coefficient",
                         [this] {
                             // All three are asked for before the test. If several are missing,
                             // the error names the first, since later ones don't replace it.
                             const QString value = checkAttribute("Coefficient", "value");
                             const QString mat1 = checkAttribute("Coefficient", "mat1");
                             const QString mat2 = checkAttribute("Coefficient", "mat2");
                             if (value.isEmpty() || mat1.isEmpty() || mat2.isEmpty())
                                 return false;
                             FrictionCoefficient coefficient;
                             coefficient.value = number(QLatin1String("value"), value);
                             // A coefficient below 0 would be taken as none.
                             if (!notNegative("Friction Coefficient", "value", coefficient.value))
                                 return false;
                             // The materials are kept by name and not looked up, so Friction may
                             // stand before the Material elements in the file.
                             coefficient.mat1 = mat1.toStdString();
                             coefficient.mat2 = mat2.toStdString();
                             Frictions.push_back(std::move(coefficient));
                             return true;
                         }}},
                       unknownChild("Friction"));
}

// Reads the Item rows. Each gets its own parameter map and is added after its checks, so a refused
// one isn't stored.
bool CParseXMP::getDetonation()
{
    return readSection("Detonation",
                       {{"Item",
                         [this] {
                             DetonationItem item;
                             item.type = checkAttribute("Item", "type").toStdString();
                             if (item.type.empty())
                                 return false;
                             // The type was taken above and is left out of the map, which holds
                             // numbers.
                             attribute2Map(Reader.attributes(), item.Parameters);
                             // time is optional. If it is given it may be 0 but not negative.
                             const auto time = item.Parameters.find("time");
                             if (time != item.Parameters.end() &&
                                 !notNegative("Detonation Item", "time", time->second))
                                 return false;
                             Detonations.push_back(std::move(item));
                             return true;
                         }}},
                       unknownChild("Detonation"));
}

// ---------------------------------------------------------------------------
// Materials

bool CParseXMP::getMaterial(MaterialProp& material)
{
    // Names the material in the message about a repeated child.
    const std::string owner = "Material " + material.name;
    return readSection("Material",
                       {
                           {"ReferenceDensity", once(owner, "ReferenceDensity",
                            [this, &material] {
                                const QString value = checkAttribute("ReferenceDensity", "value");
                                if (value.isEmpty())
                                    return false;
                                material.ReferenceDensity = number(QLatin1String("value"), value);
                                // Unlike a body's density, where 0 stands for the material's
                                // value, the reference density must be above 0: there is nothing
                                // further to fall back on.
                                return positive("value", material.ReferenceDensity);
                            })},
                           {"StrengthModel", once(owner, "StrengthModel",
                            [this, &material] {
                                // The type goes to its own field and the remaining attributes to
                                // the parameter map. attribute2Map() leaves out type, so its text
                                // isn't refused as a number.
                                material.StrengthModel = checkAttribute("StrengthModel", "type").toStdString();
                                if (material.StrengthModel.empty())
                                    return false;
                                attribute2Map(Reader.attributes(), material.StrengthParameters);
                                return true;
                            })},
                           {"EquationOfState", once(owner, "EquationOfState",
                            [this, &material] {
                                material.EquationOfState = checkAttribute("EquationOfState", "type").toStdString();
                                if (material.EquationOfState.empty())
                                    return false;
                                attribute2Map(Reader.attributes(), material.EOSParameters);
                                return true;
                            })},
                           {"FailureModel",
                            [this, &material] {
                                // A material may have several failure models. The type is tested
                                // before anything is added, so an element without one leaves both
                                // lists untouched.
                                const std::string type = checkAttribute("FailureModel", "type").toStdString();
                                if (type.empty())
                                    return false;
                                material.FailureModels.push_back(type);
                                // The two lists grow together: the parameters at index i belong to
                                // the model at index i. An empty map is added even for a model
                                // without parameters, or the later ones would shift.
                                material.FailureParameters.emplace_back();
                                attribute2Map(Reader.attributes(), material.FailureParameters.back());
                                return true;
                            }},
                           {"RandomFailure", mergeInto(material.RandomFailure)},
                       },
                       unknownChild("Material"));
}
