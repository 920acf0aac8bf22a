#include "pqKeptInput.h"

#include "LathwerkXmlElement.h"

#include <QHash>
#include <QSet>
#include <vector>

namespace {
// The identity of each child among its siblings: the element name, the value
// of its "name" attribute if it has one, and its place among the siblings
// alike in both. byItem: the writer's item keys go first.
std::vector<QString> ChildKeys(const LathwerkXmlElement& e, bool byItem)
{
    std::vector<QString> keys;
    QHash<QString, int> seen;
    for (int i = 0; i < e.nestedElementCount(); ++i) {
        const LathwerkXmlElement* c = e.nestedElement(i);
        if (byItem && !c->key().isEmpty()) {
            keys.push_back(QStringLiteral("#") + c->key());
            continue;
        }
        const auto name = c->attribute(QStringLiteral("name"));
        const QString base = name ? c->name() + QStringLiteral("|name=") + *name : c->name();
        keys.push_back(base + QStringLiteral("|") + QString::number(seen[base]++));
    }
    return keys;
}

// For each child of a, the index of the child of b with the same key, or -1.
std::vector<int> Match(const LathwerkXmlElement& a, const LathwerkXmlElement& b, bool byItem)
{
    const std::vector<QString> ka = ChildKeys(a, byItem), kb = ChildKeys(b, byItem);
    QHash<QString, int> where;
    for (size_t i = 0; i < kb.size(); ++i)
        where.insert(kb[i], static_cast<int>(i));
    std::vector<int> match(ka.size(), -1);
    QSet<int> taken;
    for (size_t i = 0; i < ka.size(); ++i) {
        const auto it = where.constFind(ka[i]);
        if (it != where.constEnd() && !taken.contains(*it)) {
            match[i] = *it;
            taken.insert(*it);
        }
    }
    return match;
}

std::unique_ptr<LathwerkXmlElement> Merge(const LathwerkXmlElement& read, const LathwerkXmlElement& loaded,
                                          const LathwerkXmlElement& now)
{
    auto out = std::make_unique<LathwerkXmlElement>(now.name());
    out->setKey(now.key());
    // A model whose kind changed (another "type") is written as the dialogs
    // say: what the file had for the old kind does not belong to the new one.
    const bool sameKind = loaded.attribute(QStringLiteral("type")) == now.attribute(QStringLiteral("type")) &&
                          loaded.name() == now.name();

    // Attributes the user left alone keep the file's text; those the writer
    // added at loading and the user left alone are left out.
    for (int i = 0; i < now.attributeCount(); ++i) {
        const QString& name = now.attributeName(i);
        const QString& value = now.attributeValue(i);
        const auto atLoad = loaded.attribute(name);
        if (atLoad && *atLoad == value) {
            if (const auto asRead = read.attribute(name))
                out->setAttribute(name, *asRead);
        } else {
            out->setAttribute(name, value);
        }
    }
    // Attributes the writer never wrote are kept.
    if (sameKind)
        for (int i = 0; i < read.attributeCount(); ++i) {
            const QString& name = read.attributeName(i);
            if (!loaded.attribute(name) && !now.attribute(name))
                out->setAttribute(name, read.attributeValue(i));
        }
    out->setText(now.text() == loaded.text() ? read.text() : now.text());

    const std::vector<int> readToLoaded = Match(read, loaded, false);
    const std::vector<int> loadedToNow = Match(loaded, now, true);
    const std::vector<int> nowToLoaded = Match(now, loaded, true);
    std::vector<int> loadedToRead(static_cast<size_t>(loaded.nestedElementCount()), -1);
    for (size_t i = 0; i < readToLoaded.size(); ++i)
        if (readToLoaded[i] >= 0)
            loadedToRead[static_cast<size_t>(readToLoaded[i])] = static_cast<int>(i);

    std::vector<bool> written(static_cast<size_t>(now.nestedElementCount()), false);
    // A child of now that the file did not have: left out when the writer
    // wrote it alike at loading, else written whole.
    const auto writeNew = [&](int n) {
        written[static_cast<size_t>(n)] = true;
        const LathwerkXmlElement* c = now.nestedElement(n);
        const int l = nowToLoaded[static_cast<size_t>(n)];
        if (l >= 0 && loaded.nestedElement(l)->sameAs(*c))
            return;
        out->addNestedElement(c->clone());
    };
    const auto isNew = [&](int n) {
        const int l = nowToLoaded[static_cast<size_t>(n)];
        return l < 0 || loadedToRead[static_cast<size_t>(l)] < 0;
    };
    for (int r = 0; r < read.nestedElementCount(); ++r) {
        const LathwerkXmlElement* asRead = read.nestedElement(r);
        const int l = readToLoaded[static_cast<size_t>(r)];
        if (l < 0) {
            if (sameKind)
                out->addNestedElement(asRead->clone()); // not modelled: kept in its place
            continue;
        }
        const int n = loadedToNow[static_cast<size_t>(l)];
        if (n < 0)
            continue; // removed by the user
        // What the user added before this element goes before it.
        for (int k = 0; k < n; ++k)
            if (!written[static_cast<size_t>(k)] && isNew(k))
                writeNew(k);
        written[static_cast<size_t>(n)] = true;
        out->addNestedElement(Merge(*asRead, *loaded.nestedElement(l), *now.nestedElement(n)));
    }
    for (int n = 0; n < now.nestedElementCount(); ++n)
        if (!written[static_cast<size_t>(n)])
            writeNew(n);
    return out;
}
} // namespace

pqKeptInput::pqKeptInput(std::unique_ptr<LathwerkXmlElement> asRead, std::unique_ptr<LathwerkXmlElement> asLoaded)
    : m_asRead(std::move(asRead)), m_asLoaded(std::move(asLoaded))
{
}

pqKeptInput::~pqKeptInput() = default;

std::unique_ptr<LathwerkXmlElement> pqKeptInput::merge(const LathwerkXmlElement& now) const
{
    if (!m_asRead || !m_asLoaded)
        return now.clone();
    return merge(*m_asRead, *m_asLoaded, now);
}

std::unique_ptr<LathwerkXmlElement> pqKeptInput::merge(const LathwerkXmlElement& read,
                                                       const LathwerkXmlElement& loaded,
                                                       const LathwerkXmlElement& now)
{
    return Merge(read, loaded, now);
}
