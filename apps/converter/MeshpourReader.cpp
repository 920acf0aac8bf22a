// The keyword-deck reader of the mesh converters: nodes from the *NODE
// blocks and 8-node solids from the *ELEMENT_SOLID blocks of a deck and of
// the files it includes; every other block is passed over.

#include "MeshpourCore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QVector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace {

// Column widths of the cards of a block: ids and node numbers, and
// coordinates. Under "%" coordinates are 16 or, on some writers' cards, 20
// wide (WideNumbers); a card is read in the width that fits it.
struct CardFormat
{
    int Id;
    int Number;
    bool WideNumbers;
};

const CardFormat Standard{8, 16, false};
const CardFormat Ids10{10, 16, true};
const CardFormat Long{20, 20, false};

enum class Block {
    Other,   // cards passed over
    Nodes,   // *NODE
    Solids,  // *ELEMENT_SOLID
    Include, // *INCLUDE: one file name per card
    Keyword, // *KEYWORD: its options may set the format of every block
    End,     // *END: the rest of the file is not read
    Refused, // cards that cannot be converted and must not be passed over
};

// The keywords the reader acts on, matched case-insensitively in this
// order; a name ending in "_" matches every keyword it begins.
struct KeywordKind
{
    const char* Name;
    Block Kind;
};

const KeywordKind Keywords[] = {
    {"NODE", Block::Nodes},
    {"ELEMENT_SOLID", Block::Solids},
    // Orthotropic axes, extra degrees of freedom, more than eight nodes:
    // cards of another shape, and solids all the same.
    {"ELEMENT_SOLID_", Block::Refused},
    {"INCLUDE", Block::Include},
    // Search folders: included names are looked for beside the including
    // file, and a name not found there is refused.
    {"INCLUDE_PATH", Block::Other},
    {"INCLUDE_PATH_", Block::Other},
    // Included files that are moved, renumbered or not text.
    {"INCLUDE_", Block::Refused},
    {"KEYWORD", Block::Keyword},
    {"END", Block::End},
};

// Included files deeper than this are refused (a file that includes itself
// through links the loop check cannot see).
const int MaxIncludeDepth = 16;

// The longest line read, in bytes without its line end. A keyword card is at
// most a few hundred characters; a longer line is no card (an endless device
// such as /dev/zero, a binary file) and is refused rather than held whole.
const int MaxLineLength = 1024;

Block KindOf(const QString& name)
{
    for (const KeywordKind& k : Keywords) {
        const QLatin1String key(k.Name);
        const bool prefix = key.endsWith(QLatin1Char('_'));
        if (prefix ? name.startsWith(key, Qt::CaseInsensitive) : name.compare(key, Qt::CaseInsensitive) == 0)
            return k.Kind;
    }
    return Block::Other;
}

QString Trimmed(const QStringRef& text)
{
    return text.trimmed().toString();
}

// An id or node number: a base-10 integer in 1..2147483647.
bool ToId(const QString& field, int& value)
{
    bool ok = false;
    const qlonglong v = field.toLongLong(&ok, 10);
    if (!ok || v < 1 || v > 2147483647LL)
        return false;
    value = static_cast<int>(v);
    return true;
}

// A finite decimal number in the C locale; a Fortran D exponent reads as E.
bool ToNumber(QString field, double& value)
{
    for (QChar& c : field)
        if (c == QLatin1Char('D') || c == QLatin1Char('d'))
            c = QLatin1Char('E');
    bool ok = false;
    const double v = field.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

QString NotANumber(const QString& field)
{
    return QStringLiteral("'%1' is not a valid number.").arg(field);
}

// The fields of a free-format card, split at its commas and trimmed.
QStringList SplitCommas(const QString& line)
{
    QStringList fields;
    for (const QString& f : line.split(QLatin1Char(',')))
        fields << f.trimmed();
    return fields;
}

// The fields of a card: split at commas when it holds one (free format),
// otherwise cut into fixed columns of the given widths, the last width
// repeated to the end of the line. Fields are trimmed; a blank field is
// empty.
QStringList CutCard(const QString& line, std::initializer_list<int> widths)
{
    if (line.contains(QLatin1Char(',')))
        return SplitCommas(line);
    QStringList fields;
    int size = line.size();
    while (size > 0 && line[size - 1].isSpace())
        --size;
    int at = 0;
    auto width = widths.begin();
    while (at < size) {
        const int w = *width;
        fields << Trimmed(line.midRef(at, w));
        at += w;
        if (width + 1 != widths.end())
            ++width;
    }
    return fields;
}

QString FieldAt(const QStringList& fields, int k)
{
    return k < fields.size() ? fields[k] : QString();
}

// A node number field that names no node: blank or 0.
bool NoNode(const QString& field)
{
    bool ok = field.isEmpty();
    return ok || (field.toLongLong(&ok, 10) == 0 && ok);
}

// Fields from k on must be blank.
bool RestBlank(const QStringList& fields, int k, QString& first)
{
    for (; k < fields.size(); ++k)
        if (!fields[k].isEmpty()) {
            first = fields[k];
            return false;
        }
    return true;
}

struct NodeCard
{
    int Id = 0;
    MeshNode Node;
};

// What the constraint columns of a node card hold.
enum class Constraints {
    Digits,  // codes 0 to 7 in digits, as writers write them, or nothing
    Numbers, // codes 0 to 7 written as other numbers ("7.", "+4.0")
    Other,   // numbers that are no codes
};

// Reads a node card: id, x, y, z, then the two constraint columns, which
// may be blank or absent. A blank coordinate is 0 (counted in blanks).
// codes tells what the constraint columns hold. Empty error when it is
// read.
QString ReadNodeCard(const QString& line, const CardFormat& format, NodeCard& card, int& blanks, Constraints& codes)
{
    blanks = 0;
    codes = Constraints::Digits;
    static const char* const names[1] = {"node id"};
    QStringList fields;
    if (line.contains(QLatin1Char(',')))
        fields = SplitCommas(line);
    else {
        // The constraint columns are read as white-space fields: their
        // width differs between the writers of the long formats.
        fields = CutCard(line.left(format.Id + 3 * format.Number), {format.Id, format.Number});
        while (fields.size() < 4)
            fields << QString();
        fields += line.mid(format.Id + 3 * format.Number).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    double* const xyz[3] = {&card.Node.X, &card.Node.Y, &card.Node.Z};
    if (FieldAt(fields, 0).isEmpty())
        return QStringLiteral("the node card has a blank %1 field.").arg(QLatin1String(names[0]));
    if (!ToId(fields[0], card.Id))
        return NotANumber(fields[0]);
    // A blank coordinate is 0, as everywhere in the keyword format.
    for (int k = 1; k < 4; ++k) {
        if (FieldAt(fields, k).isEmpty())
            ++blanks;
        else if (!ToNumber(fields[k], *xyz[k - 1]))
            return NotANumber(fields[k]);
    }
    double constraint = 0.0;
    for (int k = 4; k < 6 && k < fields.size(); ++k) {
        if (fields[k].isEmpty())
            continue;
        if (!ToNumber(fields[k], constraint))
            return NotANumber(fields[k]);
        // Codes 0 to 7, or two of them touching ("15").
        const bool digits = std::all_of(fields[k].begin(), fields[k].end(),
                                        [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('7'); });
        if (!digits && codes != Constraints::Other)
            codes = constraint >= 0.0 && constraint <= 7.0 && constraint == std::floor(constraint)
                        ? Constraints::Numbers
                        : Constraints::Other;
    }
    QString extra;
    if (!RestBlank(fields, 6, extra))
        return QStringLiteral("the node card holds more than its six fields: '%1'.").arg(extra);
    return QString();
}

// The number that runs over the end of a coordinate column, or empty. Two
// numbers may touch where a column is filled ("1.0E+00-2.0E+00"), but a
// run of characters across a column's end that reads as one number is a
// number written wider than its column ("-29|.054" of "-29.054"), or two
// that cannot be told from one.
QString NumberOverAnEdge(const QString& line, const CardFormat& format)
{
    for (int k = 1; k <= 3; ++k) {
        const int edge = format.Id + k * format.Number;
        if (edge >= line.size() || line[edge - 1].isSpace() || line[edge].isSpace())
            continue;
        int from = edge - 1;
        while (from > 0 && !line[from - 1].isSpace())
            --from;
        int to = edge + 1;
        while (to < line.size() && !line[to].isSpace())
            ++to;
        const QString run = line.mid(from, to - from);
        double value = 0.0;
        if (ToNumber(run, value))
            return run;
    }
    return QString();
}

// A node card read in one width of coordinate columns.
struct WidthReading
{
    int Number = 0;   // the width
    QString Error;    // why the fields do not read as numbers
    QString Over;     // a number across a column's end
    NodeCard Card;
    int Blanks = 0;   // blank coordinates
    Constraints Codes = Constraints::Digits;
};

WidthReading ReadInWidth(const QString& line, const CardFormat& format, int number)
{
    WidthReading r;
    r.Number = number;
    const CardFormat width{format.Id, number, false};
    r.Error = ReadNodeCard(line, width, r.Card, r.Blanks, r.Codes);
    if (r.Error.isEmpty())
        r.Over = NumberOverAnEdge(line, width);
    return r;
}

QString OverText(const WidthReading& r)
{
    return QStringLiteral("the number '%1' runs over the end of its %2-column field: the card does not fit the "
                          "columns of its block.")
        .arg(r.Over)
        .arg(r.Number);
}

// Whether every coordinate that is not blank stands against an edge of its
// column, as writers of fixed columns align their numbers.
bool Aligned(const QString& line, int id, int number)
{
    for (int k = 0; k < 3; ++k) {
        const QStringRef field = line.midRef(id + k * number, number);
        if (field.trimmed().isEmpty())
            continue;
        const bool left = !field.front().isSpace();
        const bool right = field.size() == number && !field.back().isSpace();
        if (!left && !right)
            return false;
    }
    return true;
}

// Reads a node card in the columns of its block. Under "%" coordinates are
// 16 or, on some writers' cards, 20 wide: a card is read only in a width in
// which its fields hold numbers, with constraints that are codes. Where two
// widths do so and read as other numbers, a writer's card is told by its
// numbers standing against their columns' edges in one width while the
// other splits one of them or, where a coordinate is left blank, leaves a
// number (a constraint code shifted into the last coordinate column) off
// its column's edges. Where both widths stand so, or neither, the one whose
// fields hold more numbers is read (a blank field holds none); with as many
// in each the columns cannot be told and the card is refused. A card whose
// numbers run over a column's end in the width it is read in is refused as
// well: two numbers that touch there cannot be told from one wider number.
QString ReadNodeCardInAnyWidth(const QString& line, const CardFormat& format, NodeCard& card)
{
    int blanks = 0;
    Constraints codes = Constraints::Digits;
    if (line.contains(QLatin1Char(',')))
        return ReadNodeCard(line, format, card, blanks, codes);
    QVector<WidthReading> readings;
    readings << ReadInWidth(line, format, format.Number);
    if (format.WideNumbers)
        readings << ReadInWidth(line, format, 20);
    QVector<const WidthReading*> read;
    for (const WidthReading& r : readings)
        if (r.Error.isEmpty())
            read << &r;
    if (read.isEmpty())
        return readings.front().Error;
    // Constraints that are no codes tell a width whose columns put a
    // coordinate among them.
    QVector<const WidthReading*> coded;
    for (const WidthReading* r : read)
        if (r->Codes != Constraints::Other)
            coded << r;
    if (!coded.isEmpty())
        read = coded;
    const WidthReading* chosen = read.front();
    if (read.size() == 2) {
        const WidthReading* const r[2] = {read[0], read[1]};
        const MeshNode& a = r[0]->Card.Node;
        const MeshNode& b = r[1]->Card.Node;
        const bool same = a.X == b.X && a.Y == b.Y && a.Z == b.Z;
        const bool clean[2] = {r[0]->Over.isEmpty(), r[1]->Over.isEmpty()};
        const bool aligned[2] = {Aligned(line, format.Id, r[0]->Number), Aligned(line, format.Id, r[1]->Number)};
        // A writer's card: numbers against their columns' edges, none over
        // an end, codes in digits (a reading that takes a coordinate for a
        // code mostly finds a number of another form there).
        const bool writer[2] = {clean[0] && aligned[0] && r[0]->Codes == Constraints::Digits,
                                clean[1] && aligned[1] && r[1]->Codes == Constraints::Digits};
        const int other = writer[0] ? 1 : 0;
        const int fuller = r[1]->Blanks < r[0]->Blanks ? 1 : 0;
        const bool blank = r[0]->Blanks + r[1]->Blanks > 0;
        if (same) {
            chosen = clean[0] != clean[1] ? (clean[0] ? r[0] : r[1]) : r[fuller];
        } else if (writer[0] != writer[1] && (!clean[other] || blank)) {
            // With every coordinate written in both widths, a reading that
            // splits no number may be a card typed off the edges.
            chosen = r[1 - other];
        } else if (r[0]->Blanks != r[1]->Blanks) {
            chosen = r[fuller];
        } else {
            return QStringLiteral("the card reads as other numbers in 16- and in 20-column fields: its columns "
                                  "cannot be told.");
        }
    }
    if (!chosen->Over.isEmpty())
        return OverText(*chosen);
    card = chosen->Card;
    return QString();
}

// One file of the deck being read.
struct DeckFile
{
    QString Name;   // as the messages name it
    QString Folder; // where its included files are looked for
    bool Top = true;
};

class DeckReader
{
public:
    explicit DeckReader(MeshLists& mesh)
        : m_Mesh(mesh)
    {
    }

    // Notes the canonical path of the file being read, so that an include
    // of it is refused.
    void open(const QString& canonical)
    {
        if (!canonical.isEmpty())
            m_Open.append(canonical);
    }
    // Reads one file of the deck; false, with the message, when refused.
    bool read(QIODevice& device, const DeckFile& file, int depth);

    QString Message;

private:
    bool keyword(const QString& line);
    bool card(const QString& line);
    bool nodeCard(const QString& line);
    bool elementCard(const QString& line);
    bool elementNodes(const QString& line);
    // N1 to N8 from fields[first] on. A card of four nodes whose N5 to N8
    // are blank or 0 is a tetrahedron: n1 n2 n3 n4 n4 n4 n4 n4.
    bool nodeNumbers(const QStringList& fields, int first, MeshElement& element);
    bool include(const QString& name);
    bool fail(const QString& text);
    bool moreThanEightNodes(int id);
    bool takeElement(const MeshElement& element);

    MeshLists& m_Mesh;
    QSet<int> m_ElementIds;
    QStringList m_Open; // canonical paths of the files being read
    CardFormat m_DeckFormat = Standard;

    // The file and the block being read.
    const DeckFile* m_File = nullptr;
    int m_Depth = 0;
    qint64 m_Line = 0;
    Block m_Block = Block::Other;
    CardFormat m_Format = Standard;
    QString m_Keyword;       // the keyword line, as written
    MeshElement m_Pending;   // an element whose nodes follow on the next card
    qint64 m_PendingLine = 0;
    qint64 m_BlankLine = 0;  // the first blank line of the block, if any
    QString m_IncludeName;   // an included name continued on the next card
};

bool DeckReader::fail(const QString& text)
{
    const QString where = m_File->Top ? QStringLiteral("Line %1").arg(m_Line)
                                      : QStringLiteral("Line %1 of %2").arg(m_Line).arg(m_File->Name);
    Message = where + QStringLiteral(": ") + text;
    return false;
}

bool DeckReader::moreThanEightNodes(int id)
{
    return fail(QStringLiteral("element %1 has more than eight nodes: the cards of %2 cannot be converted.")
                    .arg(id)
                    .arg(m_Keyword));
}

bool DeckReader::read(QIODevice& device, const DeckFile& file, int depth)
{
    const DeckFile* const outerFile = m_File;
    const int outerDepth = m_Depth;
    const qint64 outerLine = m_Line;
    const Block outerBlock = m_Block;
    const CardFormat outerFormat = m_Format;
    const CardFormat outerDeckFormat = m_DeckFormat;
    const QString outerKeyword = m_Keyword;
    m_File = &file;
    m_Depth = depth;
    m_Line = 0;
    m_Block = Block::Other;
    m_Format = m_DeckFormat;
    m_Keyword.clear();
    m_PendingLine = 0;
    m_BlankLine = 0;
    m_IncludeName.clear();

    // Lines are read in bytes up to the longest a card may be, so that an
    // endless input is refused at once and not held whole in memory.
    QString line;
    bool ok = true;
    while (ok && m_Block != Block::End) {
        const QByteArray raw = device.readLine(MaxLineLength + 2);
        if (raw.isEmpty())
            break;
        ++m_Line;
        const bool ended = raw.endsWith('\n');
        if (!ended && raw.size() > MaxLineLength) {
            ok = fail(QStringLiteral("the line is longer than %1 characters: %2 is not a keyword file.")
                          .arg(MaxLineLength)
                          .arg(file.Name));
            break;
        }
        line = QString::fromUtf8(raw.constData(), ended ? raw.size() - 1 : raw.size());
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        int first = 0;
        while (first < line.size() && line[first].isSpace())
            ++first;
        // A file that ends without a line end inside a block of cards was
        // cut: its last card may have lost fields or digits, or all but the
        // blanks before its first field. A card ended by its line end is
        // whole: writers align numbers right or left in their columns, so
        // where its last field ends tells nothing of a cut.
        if (!ended && (first == line.size() || line[first] != QLatin1Char('*')) &&
            (m_Block == Block::Nodes || m_Block == Block::Solids)) {
            ok = fail(QStringLiteral("the file ends inside a card of %1: the card has no line end, the file is cut.")
                          .arg(m_Keyword));
            break;
        }
        if (first == line.size()) {
            // A blank line among the cards of a block stands for a card
            // that was lost; at the block's end it is only a gap.
            if ((m_Block == Block::Nodes || m_Block == Block::Solids) && m_BlankLine == 0)
                m_BlankLine = m_Line;
            continue;
        }
        if (line[first] == QLatin1Char('$'))
            continue;
        ok = line[first] == QLatin1Char('*') ? keyword(line.mid(first)) : card(line);
    }
    if (ok && m_PendingLine > 0) {
        m_Line = m_PendingLine;
        ok = fail(QStringLiteral("element %1 has no card of node numbers.").arg(m_Pending.Id));
    }
    if (ok && !m_IncludeName.isEmpty())
        ok = fail(QStringLiteral("the included file name %1 is continued on no card.").arg(m_IncludeName));

    // The including file reads on in its *INCLUDE block.
    m_File = outerFile;
    m_Depth = outerDepth;
    m_Line = outerLine;
    m_Block = outerBlock;
    m_Format = outerFormat;
    // The format an included file declares holds for that file only.
    m_DeckFormat = outerDeckFormat;
    m_Keyword = outerKeyword;
    m_PendingLine = 0;
    m_BlankLine = 0;
    return ok;
}

bool DeckReader::keyword(const QString& line)
{
    if (m_PendingLine > 0) {
        m_Line = m_PendingLine;
        return fail(QStringLiteral("element %1 has no card of node numbers.").arg(m_Pending.Id));
    }
    if (!m_IncludeName.isEmpty())
        return fail(QStringLiteral("the included file name %1 is continued on no card.").arg(m_IncludeName));
    m_BlankLine = 0;
    m_Keyword = line.trimmed();
    const QString after = m_Keyword.mid(1).trimmed();
    int end = 0;
    while (end < after.size() && !after[end].isSpace())
        ++end;
    QString name = after.left(end);
    QString options = after.mid(end).trimmed();
    // The format mark may touch the name ("*NODE%").
    if (name.endsWith(QLatin1Char('%')) || name.endsWith(QLatin1Char('+')) || name.endsWith(QLatin1Char('-'))) {
        options.prepend(name.right(1));
        name.chop(1);
    }
    m_Block = KindOf(name);
    m_Format = m_DeckFormat;
    if (options.startsWith(QLatin1Char('%')))
        m_Format = Ids10;
    else if (options.startsWith(QLatin1Char('+')))
        m_Format = Long;
    else if (options.startsWith(QLatin1Char('-')))
        m_Format = Standard;

    switch (m_Block) {
    case Block::Keyword: {
        // "LONG=Y" and "I10=Y" set the format of every block that follows;
        // a *KEYWORD without either sets the standard columns, even in a
        // file included by a deck of another format.
        const QString upper = options.toUpper().remove(QLatin1Char(' '));
        if (upper.contains(QLatin1String("LONG=Y")))
            m_DeckFormat = Long;
        else if (upper.contains(QLatin1String("I10=Y")))
            m_DeckFormat = Ids10;
        else
            m_DeckFormat = Standard;
        return true;
    }
    case Block::Refused:
        return fail(QStringLiteral("the cards of %1 cannot be converted.").arg(m_Keyword));
    default:
        return true;
    }
}

bool DeckReader::card(const QString& line)
{
    if (m_BlankLine > 0 && (m_Block == Block::Nodes || m_Block == Block::Solids)) {
        m_Line = m_BlankLine;
        return fail(QStringLiteral("a blank line among the cards of %1.").arg(m_Keyword));
    }
    switch (m_Block) {
    case Block::Nodes:
        return nodeCard(line);
    case Block::Solids:
        return m_PendingLine > 0 ? elementNodes(line) : elementCard(line);
    case Block::Include: {
        // A name that ends in " +" goes on on the next card.
        QString name = line.trimmed();
        const bool continued = name.endsWith(QLatin1String(" +"));
        if (continued)
            name.chop(2);
        m_IncludeName += name.trimmed();
        if (continued)
            return true;
        name = m_IncludeName;
        m_IncludeName.clear();
        return include(name);
    }
    default:
        return true;
    }
}

bool DeckReader::nodeCard(const QString& line)
{
    NodeCard card;
    const QString error = ReadNodeCardInAnyWidth(line, m_Format, card);
    if (!error.isEmpty())
        return fail(error);
    if (m_Mesh.NodeIndex.contains(card.Id))
        return fail(QStringLiteral("node %1 is defined twice.").arg(card.Id));
    m_Mesh.NodeIndex.insert(card.Id, m_Mesh.Nodes.size());
    m_Mesh.Nodes.append(card.Node);
    return true;
}

bool DeckReader::elementCard(const QString& line)
{
    static const char* const names[2] = {"element id", "part id"};
    const QStringList fields = CutCard(line, {m_Format.Id});
    for (int k = 0; k < 2; ++k)
        if (FieldAt(fields, k).isEmpty())
            return fail(QStringLiteral("the element card has a blank %1 field.").arg(QLatin1String(names[k])));
    MeshElement element;
    int part = 0;
    if (!ToId(fields[0], element.Id))
        return fail(NotANumber(fields[0]));
    if (!ToId(fields[1], part))
        return fail(NotANumber(fields[1]));
    QString extra;
    if (RestBlank(fields, 2, extra)) {
        // The node numbers follow on a card of their own.
        m_Pending = element;
        m_PendingLine = m_Line;
        return true;
    }
    if (!nodeNumbers(fields, 2, element))
        return false;
    for (int k = 10; k < fields.size(); ++k)
        if (!fields[k].isEmpty() && fields[k] != QLatin1String("0"))
            return fail(QStringLiteral("the element card holds more than ten fields ('%1'): only 8-node solids of %2 "
                                       "can be converted.")
                            .arg(fields[k])
                            .arg(m_Keyword));
    return takeElement(element);
}

bool DeckReader::elementNodes(const QString& line)
{
    MeshElement element = m_Pending;
    m_PendingLine = 0;
    const QStringList fields = CutCard(line, {m_Format.Id});
    if (!nodeNumbers(fields, 0, element))
        return false;
    // N9 and N10 of the two-card form: blank or 0 for an 8-node solid.
    for (int k = 8; k < fields.size(); ++k) {
        if (fields[k].isEmpty() || fields[k] == QLatin1String("0"))
            continue;
        int node = 0;
        return ToId(fields[k], node) ? moreThanEightNodes(element.Id) : fail(NotANumber(fields[k]));
    }
    return takeElement(element);
}

bool DeckReader::nodeNumbers(const QStringList& fields, int first, MeshElement& element)
{
    bool tetrahedron = true;
    for (int k = 4; k < 8; ++k)
        tetrahedron = tetrahedron && NoNode(FieldAt(fields, first + k));
    const int count = tetrahedron ? 4 : 8;
    for (int k = 0; k < count; ++k) {
        const QString field = FieldAt(fields, first + k);
        if (field.isEmpty())
            return fail(QStringLiteral("the element card has a blank N%1 field.").arg(k + 1));
        if (!ToId(field, element.Nodes[k]))
            return fail(NotANumber(field));
    }
    for (int k = count; k < 8; ++k)
        element.Nodes[k] = element.Nodes[3];
    return true;
}

bool DeckReader::takeElement(const MeshElement& element)
{
    if (m_ElementIds.contains(element.Id))
        return fail(QStringLiteral("element %1 is defined twice.").arg(element.Id));
    m_ElementIds.insert(element.Id);
    m_Mesh.Elements.append(element);
    return true;
}

bool DeckReader::include(const QString& written)
{
    QString name = written;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString path = QDir::isAbsolutePath(name) ? name : QDir(m_File->Folder).filePath(name);
    QFile file;
    QString kind;
    if (!openRegularFile(file, path, kind)) {
        if (!kind.isEmpty() && kind != QLatin1String("a folder"))
            return fail(QStringLiteral("the included file %1 (%2) is %3, not a regular file.")
                            .arg(written, QDir::cleanPath(path), kind));
        return fail(QStringLiteral("cannot open the included file %1 (%2).").arg(written, QDir::cleanPath(path)));
    }
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (m_Open.contains(canonical))
        return fail(QStringLiteral("the included file %1 includes itself.").arg(written));
    if (m_Depth + 1 > MaxIncludeDepth)
        return fail(QStringLiteral("the included file %1 lies deeper than %2 includes.").arg(written).arg(MaxIncludeDepth));
    DeckFile included;
    included.Name = written;
    included.Folder = QFileInfo(path).absolutePath();
    included.Top = false;
    m_Open.append(canonical);
    const bool ok = read(file, included, m_Depth + 1);
    m_Open.removeLast();
    return ok;
}

} // namespace

bool openRegularFile(QFile& file, const QString& path, QString& kind)
{
    kind.clear();
    // Opened without waiting (a FIFO without a writer would hold the open),
    // then judged by what was opened, so that nothing is read from a FIFO
    // or a device.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (S_ISDIR(info.st_mode))
            kind = QStringLiteral("a folder");
        else if (S_ISFIFO(info.st_mode))
            kind = QStringLiteral("a FIFO");
        else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
            kind = QStringLiteral("a device");
        else if (S_ISSOCK(info.st_mode))
            kind = QStringLiteral("a socket");
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.setFileName(path);
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

void MeshLists::clear()
{
    Nodes.clear();
    Elements.clear();
    NodeIndex.clear();
    UnusedNodes = 0;
    Mirrored = false;
}

MeshRead readInParticles(const QString& path, MeshLists& mesh, QString& message)
{
    mesh.clear();
    QFile file;
    QString kind;
    if (!openRegularFile(file, path, kind)) {
        if (kind.isEmpty() || kind == QLatin1String("a folder"))
            return MeshRead::CannotOpen;
        message = QStringLiteral("%1 is %2, not a regular file.").arg(path, kind);
        return MeshRead::Refused;
    }
    return readInParticles(file, path, mesh, message) ? MeshRead::Read : MeshRead::Refused;
}

bool readInParticles(QIODevice& device, const QString& name, MeshLists& mesh, QString& message)
{
    mesh.clear();
    DeckReader reader(mesh);
    reader.open(QFileInfo(name).canonicalFilePath());
    DeckFile top;
    top.Name = name;
    top.Folder = QFileInfo(name).absolutePath();
    bool ok = reader.read(device, top, 0);
    message = reader.Message;
    if (ok && mesh.Nodes.isEmpty()) {
        message = QStringLiteral("No nodes in %1.").arg(name);
        ok = false;
    } else if (ok && mesh.Elements.isEmpty()) {
        message = QStringLiteral("No 8-node solid elements in %1.").arg(name);
        ok = false;
    }
    if (!ok)
        mesh.clear();
    return ok;
}
