#pragma once
// Turns a hexahedron mesh into a particle list: the exact volume of an 8-node
// hexahedron, and a table of numbers written as tab-separated text to the
// output path.
#include "lathwerk_export.h"

#include <QObject>
#include <QString>

class LATHWERK_EXPORT pqUserDefinedFileImport : public QObject
{
    Q_OBJECT
public:
    pqUserDefinedFileImport() = default;
    ~pqUserDefinedFileImport() override = default;

    // The signed volume of the trilinear hexahedron with these nodes (1 to 4
    // around one face, 5 to 8 around the opposite face in the same sense):
    // positive when 1, 2, 3, 4 run counter-clockwise seen from face 5 to 8.
    static double eVolumeCalculate(const double* const nodes[8]);

    // Writes rows x columns numbers, each followed by a tab, one row per line
    // ending in a line feed. False, with a diagnostic, when the file cannot
    // be opened.
    bool writeData(int rows, int columns, const double* const* table) const;

    const QString& path() const { return m_path; }

public slots:
    void setPath(QString path) { m_path = path; }

private:
    QString m_path;
};
