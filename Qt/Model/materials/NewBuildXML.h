#pragma once
// Reader of the material definition file: which models each category
// (strength model, equation of state, failure model, density, reference)
// offers and, per model, its parameter rows with label, default value, unit,
// unit exponents, bounds and data type.
#include "lathwerk_export.h"
#include "tagSTRUCT.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// One model of the definition file.
struct LATHWERK_EXPORT tagMODELTERM
{
    QString category;
    QString paramCount; // number of parameter rows, decimal
    QString keyword;
    QString displayname;
    TermList params;
};

class LATHWERK_EXPORT NewBuildXML : public QObject
{
    Q_OBJECT
public:
    NewBuildXML() = default;

    // Replaces the model list with the file's. A file without a root element
    // leaves the list as it was, logs a critical message and gives false.
    bool readFile(const QString& path);
    // That model's rows; null when the category has no model of that keyword.
    // The list lives until the next readFile; its rows stay valid for holders.
    TermList* getCurrentParamete(const QString& category, const QString& model);
    // Appends the category's model keywords in file order; the list's size after.
    int getCurrentSpinList(const QString& category, QStringList& keywords) const;
    // Writes the row count of each model of the category, in file order.
    void getCurrentTermArray(const QString& category, int* counts) const;
    // The models read, in file order over all categories.
    const QList<tagMODELTERM>& models() const { return m_models; }

    bool FileNameIsEmpty() const { return m_fileName.isEmpty(); }

private:
    QList<tagMODELTERM> m_models;
    QString m_fileName;
};
