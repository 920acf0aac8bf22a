#pragma once
// The values the solver gives the parameters that an input file leaves out
// of a material model: those of a model of that keyword as the solver makes
// it, before the file's parameters are put in.
#include "lathwerk_export.h"

#include <QString>

// category: "StrengthModel", "EquationOfState" or "FailureModel". The value
// is in the job's units; empty when the solver has no such model or the
// model no such parameter.
LATHWERK_EXPORT QString pqSolverDefault(const QString& category, const QString& model, const QString& keyword);
