#pragma once
// The workbench's XML element tree: every reader and writer of the workbench
// builds or walks it. Names, attribute values and text are QString; the
// printer writes UTF-8 with the markup characters escaped.
#include "lathwerk_export.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTextStream;

class LATHWERK_EXPORT LathwerkXmlElement
{
public:
    explicit LathwerkXmlElement(const QString& name);
    ~LathwerkXmlElement();
    LathwerkXmlElement(const LathwerkXmlElement&) = delete;
    LathwerkXmlElement& operator=(const LathwerkXmlElement&) = delete;

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

    // Attributes keep the order in which they were first set.
    void setAttribute(const QString& name, const QString& value);
    std::optional<QString> attribute(const QString& name) const;
    int attributeCount() const { return static_cast<int>(m_attributes.size()); }
    const QString& attributeName(int i) const { return m_attributes.at(static_cast<size_t>(i)).first; }
    const QString& attributeValue(int i) const { return m_attributes.at(static_cast<size_t>(i)).second; }

    // Children are owned by the element.
    LathwerkXmlElement* addNestedElement(const QString& name);
    LathwerkXmlElement* addNestedElement(std::unique_ptr<LathwerkXmlElement> child);
    int nestedElementCount() const { return static_cast<int>(m_children.size()); }
    LathwerkXmlElement* nestedElement(int i) const;
    // The first direct child of that name, or null.
    LathwerkXmlElement* findNestedElementByName(const QString& name) const;

    // Character data; text of white space alone is dropped.
    const QString& text() const { return m_text; }
    void setText(const QString& text);

    // Writes the element and its subtree, two spaces per level, "\n" line ends.
    // The caller writes the XML declaration.
    void print(QTextStream& out, int indent = 0) const;
    QString toString(int indent = 0) const;

    // A copy of the element and its subtree, keys included.
    std::unique_ptr<LathwerkXmlElement> clone() const;
    // Same name, the same attributes (order aside), text and children.
    bool sameAs(const LathwerkXmlElement& other) const;

    // An identity that the writer gives the element of a tree item, so that
    // two writings of the same job can be matched item by item; not printed.
    const QString& key() const { return m_key; }
    void setKey(const QString& key) { m_key = key; }

    static QString escapeAttribute(const QString& value);
    static QString escapeText(const QString& text);

private:
    QString m_name;
    std::vector<std::pair<QString, QString>> m_attributes;
    std::vector<std::unique_ptr<LathwerkXmlElement>> m_children;
    QString m_text;
    QString m_key;
};

// Parses a file or a buffer into an element tree. Any root name is accepted;
// comments, processing instructions and the DTD are skipped. On any error the
// result is null and the error text names the line and column.
class LATHWERK_EXPORT LathwerkXmlParser
{
public:
    static std::unique_ptr<LathwerkXmlElement> parseFile(const QString& path, QString* error = nullptr);
    static std::unique_ptr<LathwerkXmlElement> parseData(const QByteArray& data, QString* error = nullptr);
};
