#pragma once
// One parameter row of a material model, or a model term (the row whose
// keyword is the model keyword). Rows are shared: the definition reader hands
// them out, records hold them, a record's copy shares its rows with the source.
#include "lathwerk_export.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

struct LATHWERK_EXPORT tagSTRUCT
{
    QString keyword;     // the solver's parameter keyword; in a model term, the model keyword
    QString displayname; // label shown in the editor
    QString value;       // decimal text in the unit below
    QString unit;        // unit label, e.g. MPa
    QString M, L, T;     // exponents of mass, length and time of the value's dimension
    QString UTM;         // value in kg-m-s = value x 10^UTM
    QString max, min;    // bounds; empty = none
    QString datatype;    // "float", "int", "bool" or "string"
};

using tagSTRUCTPtr = QSharedPointer<tagSTRUCT>;
using TermList = QList<tagSTRUCTPtr>;
