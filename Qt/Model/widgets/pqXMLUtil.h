#pragma once
// Small static XML and folder helpers shared by the workbench's readers.
#include "lathwerk_export.h"

#include <QDir>
#include <QList>
#include <QString>

class LathwerkXmlElement;

class LATHWERK_EXPORT pqXMLUtil
{
public:
    // The first direct child of element named name (exact, case-sensitive);
    // null when there is none or when either argument is null.
    static LathwerkXmlElement* FindNestedElementByName(const LathwerkXmlElement* element, const char* name);
    static LathwerkXmlElement* FindNestedElementByName(const LathwerkXmlElement* element, const QString& name);

    // The installation root (the folder above the application's folder, or
    // $ORVANTIDE_ROOT when set), then into name. When name does not exist
    // the root itself is returned; nothing is created.
    static QDir directoryOf(const QString& name);

    // A number field's text as the value of an input file attribute: a field
    // left blank is 0 (the solver refuses an empty number).
    static QString NumberText(const QString& text);

    // 1, 2, 3 -> "1.2.3"
    static QString GetStringFromIntList(const QList<int>& list);
    // "1..3" -> 1, 0, 3; null -> empty list; a part that is no number gives 0.
    static QList<int> GetIntListFromString(const char* value);
};
