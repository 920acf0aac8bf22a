/*
 * Builds, copies, compares and prints a tree of XML elements, and parses text into such a tree.
 * Each parent owns its children, so the raw pointers handed out are valid only while the tree
 * lives. The parser keeps a stack of open elements with the text gathered for each, and settles
 * that text when the element closes. Printing walks the tree recursively and lays out elements
 * according to whether they have text, children or neither, in a form the parser reads back with
 * the same text.
 */
#include "LathwerkXmlElement.h"

#include <QFile>
#include <QTextStream>
#include <QXmlStreamReader>

LathwerkXmlElement::LathwerkXmlElement(const QString& name) : m_name(name) {}

LathwerkXmlElement::~LathwerkXmlElement() = default;

void LathwerkXmlElement::setAttribute(const QString& name, const QString& value)
{
    // Replacing the value in place keeps the attribute's position and keeps names unique, which
    // sameAs relies on.
    for (auto& a : m_attributes) {
        if (a.first == name) {
            a.second = value;
            return;
        }
    }
    m_attributes.emplace_back(name, value);
}

// An empty optional means the attribute is absent, which differs from one present with an empty
// value.
std::optional<QString> LathwerkXmlElement::attribute(const QString& name) const
{
    for (const auto& a : m_attributes) {
        if (a.first == name)
            return a.second;
    }
    return std::nullopt;
}

LathwerkXmlElement* LathwerkXmlElement::addNestedElement(const QString& name)
{
    return addNestedElement(std::make_unique<LathwerkXmlElement>(name));
}

LathwerkXmlElement* LathwerkXmlElement::addNestedElement(std::unique_ptr<LathwerkXmlElement> child)
{
    if (!child)
        return nullptr;
    m_children.push_back(std::move(child));
    // The child lives on the heap, so this pointer stays valid when the vector grows.
    return m_children.back().get();
}

LathwerkXmlElement* LathwerkXmlElement::nestedElement(int i) const
{
    if (i < 0 || i >= nestedElementCount())
        return nullptr;
    return m_children[static_cast<size_t>(i)].get();
}

LathwerkXmlElement* LathwerkXmlElement::findNestedElementByName(const QString& name) const
{
    for (const auto& c : m_children) {
        if (c->name() == name)
            return c.get();
    }
    return nullptr;
}

std::unique_ptr<LathwerkXmlElement> LathwerkXmlElement::clone() const
{
    auto copy = std::make_unique<LathwerkXmlElement>(m_name);
    copy->m_attributes = m_attributes;
    copy->m_text = m_text;
    copy->m_key = m_key;
    for (const auto& c : m_children)
        copy->m_children.push_back(c->clone());
    return copy;
}

// The key takes no part in the comparison, so elements that differ only in their keys count as the
// same.
bool LathwerkXmlElement::sameAs(const LathwerkXmlElement& other) const
{
    if (m_name != other.m_name || m_text != other.m_text || m_attributes.size() != other.m_attributes.size() ||
        m_children.size() != other.m_children.size())
        return false;
    // With equal counts and unique names, checking one direction is enough: a=1 b=2 equals b=2
    // a=1. A missing attribute yields an empty optional, which never equals a value.
    for (const auto& a : m_attributes)
        if (other.attribute(a.first) != a.second)
            return false;
    // Children are compared by position, so the same children in another order make the elements
    // differ.
    for (size_t i = 0; i < m_children.size(); ++i)
        if (!m_children[i]->sameAs(*other.m_children[i]))
            return false;
    return true;
}

void LathwerkXmlElement::setText(const QString& text)
{
    // Text with any visible character keeps its outer spaces; only blank text becomes empty, which
    // lets print use the short form.
    m_text = text.trimmed().isEmpty() ? QString() : text;
}

namespace {
// Escapes the markup characters; line feed, carriage return and tab become
// character references so that they survive a reload unchanged.
QString Escape(const QString& s, bool quote)
{
    QString out;
    out.reserve(s.size());
    // One pass over the source characters, so an ampersand written by an escape is not escaped
    // again.
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"':
            // Only attribute values are written between double quotes, so in text a quote can stay
            // as it is.
            if (quote)
                out += QLatin1String("&quot;");
            else
                out += c;
            break;
        case '\n': out += QLatin1String("&#10;"); break;
        case '\r': out += QLatin1String("&#13;"); break;
        case '\t': out += QLatin1String("&#9;"); break;
        default: out += c;
        }
    }
    return out;
}
} // namespace

QString LathwerkXmlElement::escapeAttribute(const QString& value) { return Escape(value, true); }

QString LathwerkXmlElement::escapeText(const QString& text) { return Escape(text, false); }

void LathwerkXmlElement::print(QTextStream& out, int indent) const
{
    // A stream on a device always writes UTF-8, whatever the locale.
    if (out.device() && indent == 0)
        out.setCodec("UTF-8");
    const QString pad(indent * 2, QLatin1Char(' '));
    out << pad << '<' << m_name;
    for (const auto& a : m_attributes)
        out << ' ' << a.first << "=\"" << escapeAttribute(a.second) << '"';
    // An element with neither children nor text closes itself within the one tag.
    if (m_children.empty() && m_text.isEmpty()) {
        out << "/>\n";
        return;
    }
    out << '>';
    // Text stays on the same line as its tags, because the parser would keep added line breaks or
    // padding as part of the text of a childless element.
    if (m_children.empty()) {
        out << escapeText(m_text) << "</" << m_name << ">\n";
        return;
    }
    out << '\n';
    // Beside children the text can have its own padded line, since the parser trims it there. It
    // comes before all children, wherever it stood in the source.
    if (!m_text.isEmpty())
        out << pad << "  " << escapeText(m_text) << '\n';
    for (const auto& c : m_children)
        c->print(out, indent + 1);
    out << pad << "</" << m_name << ">\n";
}

QString LathwerkXmlElement::toString(int indent) const
{
    QString s;
    QTextStream out(&s);
    // A stream on a string has no device, so print leaves its codec alone.
    print(out, indent);
    out.flush();
    return s;
}

std::unique_ptr<LathwerkXmlElement> LathwerkXmlParser::parseFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot open the file %1: %2").arg(path, file.errorString());
        return nullptr;
    }
    QString why;
    // The reason goes to a local first, so that the path can be put before it and a null error is
    // allowed.
    auto root = parseData(file.readAll(), &why);
    if (!root && error)
        *error = QStringLiteral("%1: %2").arg(path, why);
    return root;
}

std::unique_ptr<LathwerkXmlElement> LathwerkXmlParser::parseData(const QByteArray& data, QString* error)
{
    QXmlStreamReader reader(data);
    std::unique_ptr<LathwerkXmlElement> root;
    // The two stacks grow and shrink together: the last text belongs to the last open element. The
    // pointers do not own; the tree under root does.
    std::vector<LathwerkXmlElement*> open;
    std::vector<QString> texts;
    // The reader is also at its end after an error, so malformed input stops the loop.
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            auto element = std::make_unique<LathwerkXmlElement>(reader.qualifiedName().toString());
            for (const auto& a : reader.attributes())
                element->setAttribute(a.qualifiedName().toString(), a.value().toString());
            // Taken before the move below, which leaves the unique_ptr empty.
            LathwerkXmlElement* raw = element.get();
            if (open.empty()) {
                if (root) {
                    reader.raiseError(QStringLiteral("Extra content at the end of the document."));
                    break;
                }
                root = std::move(element);
            } else {
                open.back()->addNestedElement(std::move(element));
            }
            open.push_back(raw);
            texts.emplace_back();
        } else if (token == QXmlStreamReader::EndElement) {
            // Between child elements only the trimmed text is kept.
            LathwerkXmlElement* done = open.back();
            done->setText(done->nestedElementCount() > 0 ? texts.back().trimmed() : texts.back());
            open.pop_back();
            texts.pop_back();
        } else if (token == QXmlStreamReader::Characters && !open.empty()) {
            // Text may arrive in several pieces, for instance around a comment or a child element,
            // so it is appended.
            texts.back() += reader.text();
        }
    }
    // Raised through the reader so that this case gets the same message with line and column as a
    // syntax error.
    if (!reader.hasError() && !root)
        reader.raiseError(QStringLiteral("The document has no root element."));
    if (reader.hasError()) {
        if (error)
            *error = QStringLiteral("XML error at line %1, column %2: %3")
                         .arg(reader.lineNumber())
                         .arg(reader.columnNumber())
                         .arg(reader.errorString());
        // The part of the tree built so far is freed with root; callers never see a partial
        // result.
        return nullptr;
    }
    return root;
}
