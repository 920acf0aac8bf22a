#pragma once
// One material of the material library: a name, a density row, three model
// lists (strength, equation of state, failure; each a model term followed by
// parameter rows) and a reference text. Values stay in the units of the
// material definition file. Records are shared between the material sets;
// a copy shares the parameter rows of its source.
#include "lathwerk_export.h"
#include "tagSTRUCT.h"

#include <QBrush>
#include <QSharedPointer>
#include <QString>

class LATHWERK_EXPORT CMaterial
{
public:
    QBrush Brush;                 // row background in the library tree
    int CheckState = 0;           // 2 when checked in the manager's list
    QString Name;                 // the key of every lookup
    QString StrengthKeyword;      // display copies of the model keywords
    QString EOSKeyword;
    QString FailureKeyword;
    QString ListName;             // the listed name; writers keep it equal to Name
    QString DensityKeyword;
    QString DensityValue;
    QString DensityUnit;
    QString Number;               // the job set's size before the record was added
    TermList EOSTerms;            // model term first, then the parameter rows
    TermList StrengthTerms;
    TermList FailureTerms;
    QString DensityM, DensityL, DensityT, DensityUTM;
    QString Reference;
};

using CMaterialPtr = QSharedPointer<CMaterial>;
