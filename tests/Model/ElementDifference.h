#pragma once
// The first difference of two job files' element trees: names, attributes
// (order aside), text and children in order; "" when they hold the same job.
// Header/Name holds the job name, which saving under a new name changes.
#include "LathwerkXmlElement.h"

#include <QString>

inline QString Difference(const LathwerkXmlElement& a, const LathwerkXmlElement& b, const QString& path = QString())
{
    const QString here = path + "/" + a.name();
    if (a.name() != b.name())
        return here + ": element " + a.name() + " against " + b.name();
    const bool jobName = here.endsWith("/Header/Name");
    for (int i = 0; i < a.attributeCount(); ++i) {
        const auto other = b.attribute(a.attributeName(i));
        if (!other)
            return here + ": attribute " + a.attributeName(i) + " missing";
        if (*other != a.attributeValue(i) && !(jobName && a.attributeName(i) == "value"))
            return here + ": " + a.attributeName(i) + "=\"" + a.attributeValue(i) + "\" against \"" + *other + "\"";
    }
    for (int i = 0; i < b.attributeCount(); ++i)
        if (!a.attribute(b.attributeName(i)))
            return here + ": attribute " + b.attributeName(i) + " added";
    if (a.text().trimmed() != b.text().trimmed())
        return here + ": text differs";
    for (int i = 0; i < qMin(a.nestedElementCount(), b.nestedElementCount()); ++i) {
        const QString d = Difference(*a.nestedElement(i), *b.nestedElement(i), here);
        if (!d.isEmpty())
            return d;
    }
    if (a.nestedElementCount() != b.nestedElementCount())
        return here + ": " + QString::number(a.nestedElementCount()) + " children against " +
               QString::number(b.nestedElementCount());
    return QString();
}

inline QString Difference(const QString& a, const QString& b)
{
    QString error;
    const auto ra = LathwerkXmlParser::parseFile(a, &error);
    const auto rb = LathwerkXmlParser::parseFile(b, &error);
    if (!ra || !rb)
        return error;
    return Difference(*ra, *rb);
}
