/*
 * Keeps an ordered set of shared material records and moves them between the library file, the
 * input file and the state form. Values stay texts in the unit of their row; they are converted on
 * the way to the input file and in the density lookup, through Exponent and Scale. Library reading
 * steps one stream reader through named phases, so it depends on the element order that
 * writeMaterial produces, while the state form is read back by child position. Row 0 of a term
 * list is the model itself and the rows after it are its parameters, which readers, writers and
 * checks rely on.
 */
#include "XML.h"

#include "LathwerkXmlElement.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamWriter>
#include <QtDebug>

#include <algorithm>
#include <array>
#include <cmath>

// Squares the base once per binary digit of the exponent and multiplies in the squares whose digit
// is set. For e = -3, n is 3: result becomes 10, then 10 * 100 = 1000, and the return gives 1 /
// 1000.
double pqPowerOfTen(int e)
{
    double result = 1.0, base = 10.0;
    unsigned n = static_cast<unsigned>(e < 0 ? -e : e);
    while (n) {
        if (n & 1u)
            result *= base;
        base *= base;
        n >>= 1u;
    }
    return e < 0 ? 1.0 / result : result;
}

// ------------------------------------------------------------------ set
CMaterialPtr XML::GetMaterial(const QString& name) const
{
    // Compares Name, whereas materialList hands out ListName. readMaterial, copyMaterial and
    // UnSerialMaterial set both to one text, so a listed name finds its record here as long as the
    // two are changed together.
    for (const CMaterialPtr& m : m_materials)
        if (m->Name == name)
            return m;
    return {};
}

CMaterialPtr XML::GetMaterialFromIndex(int index) const
{
    return index >= 0 && index < m_materials.size() ? m_materials[index] : CMaterialPtr();
}

int XML::GetMaterialIndex(const CMaterial* material) const
{
    for (int i = 0; i < m_materials.size(); ++i)
        if (m_materials[i].data() == material)
            return i;
    return -1;
}

QStringList XML::materialList() const
{
    QStringList names;
    for (const CMaterialPtr& m : m_materials)
        names << m->ListName;
    return names;
}

void XML::addMaterial(const CMaterialPtr& material)
{
    if (!material)
        return;
    // The old holders of the name go first, because GetMaterial stops at the first match and would
    // otherwise keep finding them. The new record takes the last position, not that of the record
    // it replaces.
    deleteMaterial(material->ListName);
    m_materials.append(material);
}

CMaterialPtr XML::detachedCopy(const CMaterial& material)
{
    // Copying the record copies its lists, but their elements are shared pointers; each still
    // points at a row of the source until the loop puts a fresh row in its place.
    auto copy = CMaterialPtr::create(material);
    for (TermList* rows : {&copy->EOSTerms, &copy->StrengthTerms, &copy->FailureTerms})
        for (tagSTRUCTPtr& row : *rows)
            row = tagSTRUCTPtr::create(*row);
    return copy;
}

void XML::copyMaterial(const CMaterialPtr& material)
{
    if (!material)
        return;
    auto copy = CMaterialPtr::create(*material);
    copy->Name = copy->ListName = material->Name + "-new";
    m_materials.append(copy);
}

void XML::replace(int index, const CMaterialPtr& material)
{
    // Like addMaterial and copyMaterial, this keeps null records out of the set, since the lookups
    // and writers dereference each one unchecked.
    if (index >= 0 && index < m_materials.size() && material)
        m_materials[index] = material;
}

void XML::deleteMaterial(const QString& name)
{
    // Runs backwards because removeAt moves the later records down by one; a forward loop would
    // skip the record after each removed one.
    for (int i = m_materials.size() - 1; i >= 0; --i)
        if (m_materials[i]->Name == name)
            m_materials.removeAt(i);
}

void XML::deleteMaterial(const QString& name, const CMaterialPtr& kept)
{
    for (int i = m_materials.size() - 1; i >= 0; --i)
        if (m_materials[i]->Name == name && m_materials[i] != kept)
            m_materials.removeAt(i);
}

void XML::AppendXML(const XML* other)
{
    // Only pointers are copied, so both sets then hold the same records. When the set is appended
    // to itself, a temporary copy is the source, so that the list is not read while it grows.
    if (other && other != this)
        m_materials.append(other->m_materials);
    else if (other)
        m_materials.append(QList<CMaterialPtr>(m_materials));
}

// ---------------------------------------------------------------- units
namespace {
// Adds the row's fixed shift to the shift of the job's units. A density in kg/m^3 with M 1, L -3,
// T 0 and UTM 0 gives 0 + 6 - 9 + 0 = -3 for the codes 6, 3, 3.
int Exponent(const int* units, const QString& M, const QString& L, const QString& T, const QString& UTM)
{
    // toInt gives 0 for empty and non-numeric texts.
    return UTM.toInt() + M.toInt() * units[0] + L.toInt() * units[1] + T.toInt() * units[2];
}

// With that exponent of -3, 7850 is divided by 1000 and gives 7.85. Dividing by a whole power of
// ten avoids the rounding that a factor such as 0.001 would bring in. A text that is no number
// counts as 0.
QString Scale(const QString& value, int e)
{
    long double factor = 1.0L;
    for (int i = 0; i < std::abs(e); ++i)
        factor *= 10.0L;
    const long double v = value.toDouble();
    const double out = static_cast<double>(e < 0 ? v / factor : v * factor);
    return QString::number(out, 'g', 15);
}
} // namespace

void XML::transformUnit(const int* units, const QString& M, const QString& L, const QString& T, const QString& UTM,
                        const QString& value, QString& out)
{
    out = Scale(value, Exponent(units, M, L, T, UTM));
}

QString XML::transformUnit(const int* units, const tagSTRUCT& row)
{
    QString out;
    transformUnit(units, row.M, row.L, row.T, row.UTM, row.value, out);
    return out;
}

QString XML::inverseTransformUnit(const int* units, const QString& M, const QString& L, const QString& T,
                                  const QString& UTM, const QString& value)
{
    return Scale(value, -Exponent(units, M, L, T, UTM));
}

namespace {
// The names of the unit codes a job offers, as its header shows them.
const struct
{
    // Power of ten by which a number grows when it goes from kg, m or s to this unit: 1 kg is 10^6
    // mg, so mg has 6, and the base units have 0.
    int code;
    const char* name;
} kUnitNames[3][3] = {{{6, "mg"}, {3, "g"}, {0, "kg"}},
                      {{3, "mm"}, {2, "cm"}, {0, "m"}},
                      {{3, "ms"}, {6, "us"}, {0, "s"}}};

// What a library written before the units were named says.
const char kFileUnits[] = "file units";

QString UnitSystem(const int* units)
{
    QStringList names;
    for (int k = 0; k < 3; ++k) {
        QString name = QString::number(units[k]);
        for (const auto& u : kUnitNames[k])
            if (u.code == units[k])
                name = QString::fromLatin1(u.name);
        names << name;
    }
    return names.join('-');
}
} // namespace

QString XML::fileUnits(const int* units) { return UnitSystem(units); }

bool XML::inFileUnits(const tagSTRUCT& row, int* units)
{
    units[0] = units[1] = units[2] = -1;
    if (row.unit == QLatin1String(kFileUnits))
        return true;
    const QStringList names = row.unit.split('-');
    int codes[3] = {-1, -1, -1};
    // Each part is looked up only among the names of its own dimension, and there must be exactly
    // three parts: "kg-cm-us" gives 0, 2, 6, while "cm-kg-us" and "kg-cm" give false and leave the
    // -1 codes in units.
    for (int k = 0; k < 3 && names.size() == 3; ++k)
        for (const auto& u : kUnitNames[k])
            if (names[k] == QLatin1String(u.name))
                codes[k] = u.code;
    if (codes[0] < 0 || codes[1] < 0 || codes[2] < 0)
        return false;
    std::copy(codes, codes + 3, units);
    return true;
}

QString XML::unconvertible(const CMaterial& m, const int* units)
{
    const struct
    {
        const TermList& rows;
        const char* text;
    } terms[3] = {{m.StrengthTerms, "strength model"}, {m.EOSTerms, "equation of state"},
                  {m.FailureTerms, "failure model"}};
    for (const auto& term : terms) {
        QStringList keywords;
        int held[3] = {-1, -1, -1};
        for (int i = 1; i < term.rows.size(); ++i) {
            int codes[3];
            // Rows with a unit of their own convert through their exponents and pass. A file-unit
            // row passes when its codes equal the job's, such as 6, 3, 3 in a 6, 3, 3 job. An
            // unnamed system has -1 in each place, which matches no job with codes from the table.
            if (!inFileUnits(*term.rows[i], codes) || std::equal(codes, codes + 3, units))
                continue;
            keywords << term.rows[i]->keyword;
            std::copy(codes, codes + 3, held);
        }
        if (keywords.isEmpty())
            continue;
        const QString where = held[0] < 0 ? QStringLiteral("in file units that name no unit system")
                                          : "in the units of a " + UnitSystem(held) + " job";
        // first() has an element here, because an offending row has index 1 or higher. The first
        // term with such rows ends the search, so the message names one model even if later terms
        // hold more.
        return "The material '" + m.ListName + "' holds " + keywords.join(", ") + " of its " + term.text + " '" +
               term.rows.first()->keyword + "' " + where + ", which the material editor cannot convert into this job's units" +
               (units[0] < 0 ? QString() : " (" + UnitSystem(units) + ")") + ".";
    }
    return QString();
}

// -------------------------------------------------------- library files
namespace {
const char* const kTermNames[3] = {"EOS", "Strength", "Failure"};

const TermList& Terms(int term, const CMaterial& m)
{
    return term == 0 ? m.EOSTerms : term == 1 ? m.StrengthTerms : m.FailureTerms;
}

TermList& Terms(int term, CMaterial& m)
{
    return term == 0 ? m.EOSTerms : term == 1 ? m.StrengthTerms : m.FailureTerms;
}

QString& KeywordField(int term, CMaterial& m)
{
    return term == 0 ? m.EOSKeyword : term == 1 ? m.StrengthKeyword : m.FailureKeyword;
}

void WriteRowAttributes(QXmlStreamWriter& w, const QString& keyword, const QString& value, const QString& unit,
                        const QString& M, const QString& L, const QString& T, const QString& UTM)
{
    w.writeAttribute("keyword", keyword);
    w.writeAttribute("value", value);
    w.writeAttribute("unit", unit);
    w.writeAttribute("M", M);
    w.writeAttribute("L", L);
    w.writeAttribute("T", T);
    w.writeAttribute("UTM", UTM);
}
} // namespace

bool XML::startWriteFile(QSaveFile& file, QXmlStreamWriter& writer, const QString& count)
{
    // QSaveFile writes to a temporary file and the target changes only when endWriteFile commits,
    // so a failure in between leaves an existing library as it was.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    writer.setDevice(&file);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(4);
    writer.writeStartDocument();
    writer.writeStartElement("xbel");
    writer.writeAttribute("num", count);
    return true;
}

void XML::writeFile(QXmlStreamWriter& writer) const
{
    for (const CMaterialPtr& m : m_materials)
        writeMaterial(*m, writer);
}

void XML::writeMaterial(const CMaterial& m, QXmlStreamWriter& w)
{
    w.writeStartElement("Material");
    w.writeAttribute("name", m.Name);
    // The order Density, Strength, EOS, Failure, Reference is fixed: readMaterial ends each phase
    // at the next of these names, so a swapped pair would make it skip rows or run on into the
    // next material.
    w.writeEmptyElement("Density");
    WriteRowAttributes(w, m.DensityKeyword, m.DensityValue, m.DensityUnit, m.DensityM, m.DensityL, m.DensityT,
                       m.DensityUTM);
    writeMaterialTerm(1, m, w);
    writeMaterialTerm(0, m, w);
    writeMaterialTerm(2, m, w);
    w.writeEmptyElement("Reference");
    WriteRowAttributes(w, "Material_Reference", m.Reference, {}, {}, {}, {}, {});
    w.writeEndElement();
}

void XML::writeMaterialTerm(int term, const CMaterial& m, QXmlStreamWriter& w)
{
    const TermList& rows = Terms(term, m);
    // Written even when the model has no rows, because readMaterial needs the element to end a
    // phase. The Parameter elements follow it as siblings, not as children.
    w.writeEmptyElement(kTermNames[term]);
    const tagSTRUCT first = rows.isEmpty() ? tagSTRUCT() : *rows.first();
    w.writeAttribute("keyword", first.keyword);
    w.writeAttribute("value", first.value);
    w.writeAttribute("unit", first.unit);
    for (int i = 1; i < rows.size(); ++i) {
        const tagSTRUCT& r = *rows[i];
        w.writeEmptyElement("Parameter");
        WriteRowAttributes(w, r.keyword, r.value, r.unit, r.M, r.L, r.T, r.UTM);
    }
}

bool XML::endWriteFile(QSaveFile& file, QXmlStreamWriter& writer)
{
    writer.writeEndElement();
    writer.writeEndDocument();
    return !writer.hasError() && file.commit();
}

bool XML::writeLibrary(const QString& path) const
{
    QSaveFile file(path);
    QXmlStreamWriter writer;
    if (!startWriteFile(file, writer, QString::number(count())))
        return false;
    writeFile(writer);
    return endWriteFile(file, writer);
}

bool XML::readPhase(const char* endName, const std::function<void()>& handle)
{
    // Stops on the element named endName without consuming it, so the next phase handles that
    // element first. The handler sees every token before it, end tags and white space included,
    // and must test for start elements itself. At the end of the input or on a parse error atEnd
    // turns true and the phase fails.
    while (!m_reader.atEnd() && m_reader.name() != QLatin1String(endName)) {
        handle();
        m_reader.readNext();
    }
    return !m_reader.atEnd();
}

bool XML::readMaterial(CMaterial& m)
{
    const auto attr = [this](const char* name) { return m_reader.attributes().value(name).toString(); };
    const auto startTag = [this](const char* name) {
        return m_reader.isStartElement() && m_reader.name() == QLatin1String(name);
    };
    // From the second material on, the reader still stands on the end tag of the one before;
    // startTag lets that pass unused and the phase goes on to the next start tag.
    if (!readPhase("Density", [&] {
            if (startTag("Material"))
                m.Name = m.ListName = attr("name");
        }))
        return false;
    if (!readPhase("Strength", [&] {
            if (startTag("Density")) {
                m.DensityKeyword = attr("keyword");
                m.DensityValue = attr("value");
                m.DensityUnit = attr("unit");
                m.DensityM = attr("M");
                m.DensityL = attr("L");
                m.DensityT = attr("T");
                m.DensityUTM = attr("UTM");
            }
        }))
        return false;
    // Phases 3 to 5: the term element, then its parameter rows.
    const int order[3] = {1, 0, 2};
    // Phase k collects term order[k] until ends[k] begins: the strength model up to "EOS", the
    // equation of state up to "Failure", the failure model up to "Reference".
    const char* const ends[3] = {"EOS", "Failure", "Reference"};
    for (int k = 0; k < 3; ++k) {
        const int term = order[k];
        if (!readPhase(ends[k], [&] {
                if (!m_reader.isStartElement())
                    return;
                if (startTag(kTermNames[term]))
                    KeywordField(term, m) = attr("keyword");
                // The term element itself becomes row 0 and each Parameter element after it a
                // further row. A missing attribute reads as an empty text, so row 0 has empty
                // exponents.
                auto row = tagSTRUCTPtr::create();
                row->keyword = attr("keyword");
                row->value = attr("value");
                row->unit = attr("unit");
                row->M = attr("M");
                row->L = attr("L");
                row->T = attr("T");
                row->UTM = attr("UTM");
                Terms(term, m).append(row);
            }))
            return false;
    }
    return readPhase("Material", [&] {
        if (startTag("Reference"))
            m.Reference = attr("value");
    });
}

bool XML::readFile(const QString& path)
{
    // Both happen before the file is opened: when opening fails, the set is empty and libraryPath
    // gives the new path.
    m_materials.clear();
    m_path = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning("Cannot open the file %s", qPrintable(path));
        return false;
    }
    // The element tree counts the materials; a file that does not parse is
    // read up to its break.
    const auto root = LathwerkXmlParser::parseFile(path);
    // -1 means that the tree could not be built. The loop below then has no target count and ends
    // at the first material the reader cannot finish.
    int expected = -1;
    if (root) {
        expected = 0;
        for (int i = 0; i < root->nestedElementCount(); ++i)
            if (root->nestedElement(i)->name() == QLatin1String("Material"))
                ++expected;
    }
    m_reader.clear();
    m_reader.setDevice(&file);
    m_reader.readNext();
    m_reader.readNext();
    bool complete = root != nullptr;
    for (int n = 0; expected < 0 || n < expected; ++n) {
        // The record joins the set only after its last phase, so a material cut off by a break is
        // dropped whole.
        auto record = CMaterialPtr::create();
        record->Brush = QBrush(QColor(255, 255, 255, 255), Qt::SolidPattern);
        if (!readMaterial(*record)) {
            if (expected >= 0)
                complete = false;
            break;
        }
        m_materials.append(record);
    }
    // The reader still points at the local file, which is destroyed on return.
    m_reader.clear();
    return complete;
}

// ---------------------------------------------------------- input file
void XML::writeTolvaList(const TermList& terms, const int* units, const QString& name, LathwerkXmlElement* parent)
{
    LathwerkXmlElement* e = parent->addNestedElement(name);
    const QString type = terms.isEmpty() ? QString() : terms.first()->keyword;
    // An empty model term means no model.
    e->setAttribute("type", type.isEmpty() ? QStringLiteral("None") : type);
    // A row whose exponents are all empty keeps its number, since 10^0 is 1, but the text still
    // passes through a double, so an empty value is written as "0".
    for (int i = 1; i < terms.size(); ++i)
        e->setAttribute(terms[i]->keyword, transformUnit(units, *terms[i]));
}

void XML::writeTolvaMaterial(LathwerkXmlElement* material, const int* units, const CMaterial& m)
{
    QString density;
    transformUnit(units, m.DensityM, m.DensityL, m.DensityT, m.DensityUTM, m.DensityValue, density);
    material->addNestedElement("ReferenceDensity")->setAttribute("value", density);
    writeTolvaList(m.StrengthTerms, units, "StrengthModel", material);
    writeTolvaList(m.EOSTerms, units, "EquationOfState", material);
    writeTolvaList(m.FailureTerms, units, "FailureModel", material);
}

bool XML::writeTolvaMaterial(LathwerkXmlElement* material, const int* units, const QString& name) const
{
    const CMaterialPtr m = GetMaterial(name);
    if (!m || !material)
        return false;
    writeTolvaMaterial(material, units, *m);
    return true;
}

void XML::writeTolvaMaterials(LathwerkXmlElement* element, const int* units) const
{
    for (const CMaterialPtr& m : m_materials)
        if (m->CheckState == 2)
            writeTolvaMaterial(element, units, *m);
}

double XML::getDensityFromName(const QString& name, const int* units) const
{
    const CMaterialPtr m = GetMaterial(name);
    if (!m)
        return 0.0;
    // Going through the text gives the same number that writeTolvaMaterial writes as
    // ReferenceDensity, rounded to 15 digits.
    QString out;
    transformUnit(units, m->DensityM, m->DensityL, m->DensityT, m->DensityUTM, m->DensityValue, out);
    return out.toDouble();
}

// ------------------------------------------------------------ state form
namespace {
// "UTM" is kept too: without it a restored record would write its values
// unconverted into the input file.
const char* const kRowAttributes[7] = {"name", "value", "unit", "M", "L", "T", "UTM"};

// Unlike the library file, the state form nests the parameters in their model element, so they can
// be read back without phases.
void SerialModel(LathwerkXmlElement* material, const char* name, const TermList& rows)
{
    LathwerkXmlElement* e = material->addNestedElement(name);
    const tagSTRUCT first = rows.isEmpty() ? tagSTRUCT() : *rows.first();
    e->setAttribute("name", first.keyword);
    e->setAttribute("value", first.value);
    e->setAttribute("unit", first.unit);
    for (int i = 1; i < rows.size(); ++i) {
        const tagSTRUCT& r = *rows[i];
        LathwerkXmlElement* p = e->addNestedElement("paramete");
        const QString* texts[7] = {&r.keyword, &r.value, &r.unit, &r.M, &r.L, &r.T, &r.UTM};
        for (int k = 0; k < 7; ++k)
            p->setAttribute(kRowAttributes[k], *texts[k]);
    }
}

// Appends to rows, so the caller passes an empty list. Every nested element counts as a parameter,
// whatever its name. A model saved without rows comes back with one row whose keyword is empty;
// writeTolvaList writes "None" for both.
QString UnSerialModel(const LathwerkXmlElement* e, TermList& rows)
{
    const auto get = [](const LathwerkXmlElement* x, const char* a) { return x->attribute(a).value_or(QString()); };
    auto first = tagSTRUCTPtr::create();
    first->keyword = get(e, "name");
    first->value = get(e, "value");
    first->unit = get(e, "unit");
    rows.append(first);
    for (int i = 0; i < e->nestedElementCount(); ++i) {
        const LathwerkXmlElement* p = e->nestedElement(i);
        auto r = tagSTRUCTPtr::create();
        QString* texts[7] = {&r->keyword, &r->value, &r->unit, &r->M, &r->L, &r->T, &r->UTM};
        for (int k = 0; k < 7; ++k)
            *texts[k] = get(p, kRowAttributes[k]);
        rows.append(r);
    }
    return first->keyword;
}
} // namespace

void XML::SerialMaterial(QString name, LathwerkXmlElement* element) const
{
    const CMaterialPtr m = GetMaterial(name);
    if (!m || !element)
        return;
    // UnSerialMaterial picks the four children by index 0 to 3, so their order here must stay as
    // it is. It differs from the library file, where Strength precedes EOS.
    LathwerkXmlElement* e = element->addNestedElement("material");
    e->setAttribute("name", m->ListName);
    LathwerkXmlElement* d = e->addNestedElement("Density");
    d->setAttribute("name", m->DensityKeyword);
    d->setAttribute("value", m->DensityValue);
    d->setAttribute("unit", m->DensityUnit);
    d->setAttribute("M", m->DensityM);
    d->setAttribute("L", m->DensityL);
    d->setAttribute("T", m->DensityT);
    d->setAttribute("UTM", m->DensityUTM);
    SerialModel(e, "EOS", m->EOSTerms);
    SerialModel(e, "Strength", m->StrengthTerms);
    SerialModel(e, "Failure", m->FailureTerms);
}

void XML::UnSerialMaterial(QString name, LathwerkXmlElement* element)
{
    if (!element || element->nestedElementCount() < 4)
        return;
    auto m = CMaterialPtr::create();
    m->Brush = QBrush(QColor(0, 0, 0, 0));
    m->Name = m->ListName = name;
    const LathwerkXmlElement* d = element->nestedElement(0);
    m->DensityKeyword = d->attribute("name").value_or(QString());
    m->DensityValue = d->attribute("value").value_or(QString());
    m->DensityUnit = d->attribute("unit").value_or(QString());
    m->DensityM = d->attribute("M").value_or(QString());
    m->DensityL = d->attribute("L").value_or(QString());
    m->DensityT = d->attribute("T").value_or(QString());
    m->DensityUTM = d->attribute("UTM").value_or(QString());
    m->Number = "1";
    m->EOSKeyword = UnSerialModel(element->nestedElement(1), m->EOSTerms);
    m->StrengthKeyword = UnSerialModel(element->nestedElement(2), m->StrengthTerms);
    m->FailureKeyword = UnSerialModel(element->nestedElement(3), m->FailureTerms);
    // addMaterial removes a record of that name already in the set, so restoring the same state
    // twice leaves one record.
    addMaterial(m);
}
