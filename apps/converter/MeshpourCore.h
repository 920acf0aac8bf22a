#pragma once
// The conversion core of the mesh converters Meshpour and MeshpourGUI: reads
// the *NODE and *ELEMENT_SOLID blocks of an LS-DYNA keyword deck (its
// *INCLUDE files too), gives each distinct node of an element an equal share
// of the element's true volume (times a density), and writes the nodes that
// solids use as a particle list: one line per node, mass, x, y, z. The list
// is the point file of the solver's "Point" body.

#include <QHash>
#include <QString>
#include <QVector>

class QFile;
class QIODevice;

// One node of the mesh and later one particle of the list.
struct MeshNode
{
    double Mass = 0.0;
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;
};

// One 8-node solid element: its id and the ids of its nodes N1 to N8. A
// tetrahedron, pyramid or prism repeats nodes (n1 n2 n3 n4 n4 n4 n4 n4,
// n1 n2 n3 n4 n5 n5 n5 n5, n1 n2 n3 n4 n5 n5 n6 n6); a card of four nodes
// whose N5 to N8 are blank or 0 reads as the first form.
struct MeshElement
{
    int Id = 0;
    int Nodes[8] = {};
};

// The nodes and elements of one keyword deck, in reading order, with the
// node ids as keys of their positions in Nodes.
struct MeshLists
{
    QVector<MeshNode> Nodes;
    QVector<MeshElement> Elements;
    QHash<int, int> NodeIndex;
    // Nodes that no solid element uses, left out by mainCompute.
    int UnusedNodes = 0;
    // Set by mainCompute when every element runs in the mirrored sense (all
    // volumes negative): the absolute volumes were used.
    bool Mirrored = false;

    void clear();
};

enum class MeshRead {
    Read,       // nodes and elements were read
    CannotOpen, // the file could not be opened; the lists stay empty
    Refused,    // the file holds a bad card, or no nodes or no elements
};

// Opens path for reading in text mode when it is a regular file (links
// followed), without waiting on a FIFO or a device. False when it cannot be
// opened or is no regular file; kind then names what stands there instead
// ("a FIFO", "a device", "a socket", "a folder"), or is empty.
bool openRegularFile(QFile& file, const QString& path, QString& kind);

// Reads the keyword deck at path into the (emptied) lists. When the deck is
// refused, message holds the reason, e.g. "Line 4: 'abc' is not a valid
// number.", "No nodes in <path>." or "<path> is a FIFO, not a regular
// file."; a file that is missing, unreadable or a folder cannot be opened.
MeshRead readInParticles(const QString& path, MeshLists& mesh, QString& message);
// The same from an open device; name stands for the file in the messages,
// and its folder is where included files are looked for. False when the
// content is refused.
bool readInParticles(QIODevice& file, const QString& name, MeshLists& mesh, QString& message);

// Signed volume of the hexahedron with corner k at cell[k] (x, y, z).
double EvolumeCalculate(const double (&cell)[8][3]);

// Signed true volume of a solid whose corner k is at cell[k] and names the
// node id nodes[k]: the hexahedron's volume when the eight ids differ, and
// otherwise the volume of the tetrahedron, pyramid or prism that the
// distinct corners span, summed over tetrahedra. distinct receives the
// number of distinct ids.
double SolidVolume(const double (&cell)[8][3], const int (&nodes)[8], int& distinct);

// Gives every distinct node of each element the share |V| * density / n of
// the element's true volume V, n being its number of distinct nodes, then
// leaves out the nodes that no element uses (counted in UnusedNodes). The
// volumes of a mesh whose elements all run in the mirrored sense are all
// negative: their absolute values are used and Mirrored is set. False when
// an element names a node id that no node card defines, its volume is zero
// or its sense differs from that of most elements, or a volume or mass is
// not finite; message then says which and the lists stay as read, every
// mass 0.
bool mainCompute(MeshLists& mesh, double density, QString& message);

// "Left out 3 nodes that no solid element uses."
QString leftOutNote(int unused);
// "All 12 solid elements run in the mirrored sense: their absolute volumes
// are used."
QString mirroredNote(int elements);

// A value as the particle list writes it: 0 and 0.1 <= |v| < 1e10 with ten
// decimals ("0.1250000000"), every other value with ten significant digits
// in exponent form ("7.850000000e-09"). Always in the C locale.
QByteArray particleListNumber(double value);

// Writes the nodes as the particle list at path: each line mass, x, y, z,
// each value followed by nine blanks and a tab, then nine blanks and LF. The
// list is written whole or not at all: an earlier file stays as it was when
// writing fails. A device or a FIFO standing at path (or where its link
// leads) is written through, never replaced; a FIFO that no program reads
// is not opened. False then, with the file system's error text in error;
// opened (when given) tells whether the file could be opened at all.
bool writeParticleList(const QString& path, const QVector<MeshNode>& nodes, QString& error, bool* opened = nullptr);
