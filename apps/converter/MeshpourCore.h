#pragma once
// The conversion core of the mesh converters Meshpour and MeshpourGUI: reads
// the nodes and 8-node solid elements of an LS-DYNA keyword file, gives each
// node one eighth of the volume (times a density) of every element that uses
// it, and writes the nodes as a particle list: one line per node, mass, x,
// y, z. The list is the point file of the solver's "Point" body.

#include <QHash>
#include <QString>
#include <QVector>

class QIODevice;

// One node of the mesh and later one particle of the list.
struct MeshNode
{
    double Mass = 0.0;
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;
};

// One 8-node solid element: its id and the ids of its nodes N1 to N8.
struct MeshElement
{
    int Id = 0;
    int Nodes[8] = {};
};

// The nodes and elements of one keyword file, in file order, with the node
// ids as keys of their positions in Nodes.
struct MeshLists
{
    QVector<MeshNode> Nodes;
    QVector<MeshElement> Elements;
    QHash<int, int> NodeIndex;

    void clear();
};

enum class MeshRead {
    Read,       // nodes and elements were read
    CannotOpen, // the file could not be opened; the lists stay empty
    Refused,    // the file holds a bad card, or no nodes or no elements
};

// Reads the keyword file at path into the (emptied) lists. When the file is
// refused, message holds the reason, e.g. "Line 4: 'abc' is not a valid
// number." or "No nodes in <path>.".
MeshRead readInParticles(const QString& path, MeshLists& mesh, QString& message);
// The same from an open device; name stands for the file in the messages.
// False when the content is refused.
bool readInParticles(QIODevice& file, const QString& name, MeshLists& mesh, QString& message);

// Signed volume of the hexahedron with corner k at cell[k] (x, y, z).
double EvolumeCalculate(const double (&cell)[8][3]);

// Gives every node of each element the share V * density / 8 of the
// element's volume V. False when an element names a node id that no node
// card defines, or its volume is not positive; message then says which and
// every mass is 0 again.
bool mainCompute(MeshLists& mesh, double density, QString& message);

// A value as the particle list writes it: 0 and 0.1 <= |v| < 1e10 with ten
// decimals ("0.1250000000"), every other value with ten significant digits
// in exponent form ("7.850000000e-09"). Always in the C locale.
QByteArray particleListNumber(double value);

// Writes the nodes as the particle list at path: each line mass, x, y, z,
// each value followed by nine blanks and a tab, then nine blanks and LF. The
// list is written whole or not at all: an earlier file stays as it was when
// writing fails. False then, with the file system's error text in error.
bool writeParticleList(const QString& path, const QVector<MeshNode>& nodes, QString& error);
