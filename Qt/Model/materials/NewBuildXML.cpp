/*
 * Reads the material definition file into a flat list of models and answers queries on it. The XML
 * has three levels, category, model and parameter; each model becomes one term that remembers its
 * category, so the queries filter the list by category name. readFile must succeed before the
 * queries find anything, and results keep the file's order.
 */
#include "NewBuildXML.h"

#include "LathwerkXmlElement.h"

#include <QtDebug>

bool NewBuildXML::readFile(const QString& path)
{
    const auto root = LathwerkXmlParser::parseFile(path);
    if (!root) {
        qCritical("Root does not exist. Either model file could not be opened or it does not contain valid xml");
        return false;
    }
    // Clearing waits until the file has parsed, so a failed read leaves the earlier models in
    // place.
    m_models.clear();
    for (int c = 0; c < root->nestedElementCount(); ++c) {
        const LathwerkXmlElement* category = root->nestedElement(c);
        for (int k = 0; k < category->nestedElementCount(); ++k) {
            const LathwerkXmlElement* model = category->nestedElement(k);
            tagMODELTERM term;
            term.category = category->name();
            term.keyword = model->attribute("keyword").value_or(QString());
            term.displayname = model->attribute("displayname").value_or(QString());
            term.paramCount = QString::number(model->nestedElementCount());
            for (int p = 0; p < model->nestedElementCount(); ++p) {
                const LathwerkXmlElement* e = model->nestedElement(p);
                // A missing attribute becomes an empty string, so an incomplete row is kept, not
                // dropped.
                const auto get = [e](const char* a) { return e->attribute(a).value_or(QString()); };
                auto row = tagSTRUCTPtr::create();
                row->keyword = get("keyword");
                row->displayname = get("displayname");
                row->value = get("value");
                row->unit = get("unit");
                row->M = get("M");
                row->L = get("L");
                row->T = get("T");
                row->UTM = get("UTM");
                row->max = get("max");
                row->min = get("min");
                row->datatype = get("datatype");
                term.params.append(row);
            }
            m_models.append(term);
        }
    }
    return true;
}

// The result points into m_models, so changes through it alter the stored definition, and the next
// successful readFile makes it invalid. The first match wins; no match gives null.
TermList* NewBuildXML::getCurrentParamete(const QString& category, const QString& model)
{
    for (tagMODELTERM& m : m_models)
        if (m.category == category && m.keyword == model)
            return &m.params;
    return nullptr;
}

// Keywords are appended without clearing, and the returned size includes what the list held
// before; pass an empty list to get the category's model count.
int NewBuildXML::getCurrentSpinList(const QString& category, QStringList& keywords) const
{
    for (const tagMODELTERM& m : m_models)
        if (m.category == category)
            keywords << m.keyword;
    return keywords.size();
}

// The caller's array needs room for each model of the category, as nothing checks its size. Two
// models with 3 and 5 parameters fill counts[0] = 3 and counts[1] = 5, in the order
// getCurrentSpinList gives.
void NewBuildXML::getCurrentTermArray(const QString& category, int* counts) const
{
    int i = 0;
    for (const tagMODELTERM& m : m_models)
        if (m.category == category)
            counts[i++] = m.params.size();
}
