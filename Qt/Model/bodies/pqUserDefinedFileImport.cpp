/*
 * Computes the signed volume of an eight-node hexahedron and saves a table of numbers as text. The
 * volume needs no object state; writing uses the path set beforehand through setPath.
 */
#include "pqUserDefinedFileImport.h"

#include <QFile>
#include <QLocale>
#include <QTextStream>
#include <QtGlobal>

double pqUserDefinedFileImport::eVolumeCalculate(const double* const nodes[8])
{
    // The node numbers (1-based) that stand for 1 to 8 in the coefficient of
    // each node's x.
    static const int kPermutation[8][8] = {{1, 2, 3, 4, 5, 6, 7, 8}, {2, 3, 4, 1, 6, 7, 8, 5},
                                           {3, 4, 1, 2, 7, 8, 5, 6}, {4, 1, 2, 3, 8, 5, 6, 7},
                                           {5, 8, 7, 6, 1, 4, 3, 2}, {6, 5, 8, 7, 2, 1, 4, 3},
                                           {7, 6, 5, 8, 3, 2, 1, 4}, {8, 7, 6, 5, 4, 3, 2, 1}};
    double volume = 0.0;
    for (const auto& p : kPermutation) {
        const auto y = [&](int k) { return nodes[p[k - 1] - 1][1]; };
        const auto z = [&](int k) { return nodes[p[k - 1] - 1][2]; };
        const double b = y(2) * ((z(6) - z(3)) - (z(4) - z(5))) + y(3) * (z(2) - z(4)) +
                         y(4) * ((z(3) - z(8)) - (z(5) - z(2))) + y(5) * ((z(8) - z(6)) - (z(2) - z(4))) +
                         y(6) * (z(5) - z(2)) + y(8) * (z(4) - z(5));
        volume += nodes[p[0] - 1][0] * b;
    }
    // Check with the unit cube, nodes 1 to 4 at z = 0: each of the four nodes at x = 1 has b = 3,
    // so the sum is 12 and the volume 1.
    return volume / 12.0;
}

bool pqUserDefinedFileImport::writeData(int rows, int columns, const double* const* table) const
{
    QFile file(m_path);
    // An empty path is refused before open is tried; a successful open discards what the file
    // held.
    if (m_path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCritical("Cannot open file for writing:");
        return false;
    }
    QTextStream out(&file);
    for (int r = 0; r < rows; ++r) {
        // The shortest text that reads back to the same double is written, so no precision is
        // lost.
        for (int c = 0; c < columns; ++c)
            out << QString::number(table[r][c], 'g', QLocale::FloatingPointShortest) << '\t';
        out << '\n';
        out.flush();
    }
    file.close();
    return true;
}
