/*
 * Finds a default by creating a model of the given keyword, reading the parameter from its map and
 * discarding the model again.
 */
#include "pqSolverDefaults.h"

#include "material/MatGeneric.h"

#include <map>
#include <memory>
#include <string>

namespace {
QString ValueIn(const std::map<std::string, double*>& parameters, const QString& keyword)
{
    const auto it = parameters.find(keyword.toStdString());
    // Fifteen digits keep 0.1 as "0.1", where seventeen would give 0.10000000000000001.
    return it == parameters.end() ? QString() : QString::number(*it->second, 'g', 15);
}
} // namespace

QString pqSolverDefault(const QString& category, const QString& model, const QString& keyword)
{
    const std::string type = model.toStdString();
    if (category == QLatin1String("StrengthModel")) {
        const std::unique_ptr<CMatGeneric> m = CreateMaterialByKeyword(type);
        // An unknown keyword yields no object and thus an empty string. The value is copied into
        // text before the object is destroyed.
        return m ? ValueIn(m->ParameterMap, keyword) : QString();
    }
    if (category == QLatin1String("EquationOfState")) {
        const std::unique_ptr<CEOSGeneric> e = CreateEOSByKeyword(type);
        return e ? ValueIn(e->ParameterMap, keyword) : QString();
    }
    if (category == QLatin1String("FailureModel")) {
        const std::unique_ptr<CFailGeneric> f = CreateFailureByKeyword(type);
        return f ? ValueIn(f->ParameterMap, keyword) : QString();
    }
    return QString();
}
