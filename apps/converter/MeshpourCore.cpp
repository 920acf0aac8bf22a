#include "MeshpourCore.h"

#include "body/ClosedHexVolume.h"

#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <array>
#include <cmath>

namespace {

// The six tetrahedra of a hexahedron around one of its four diagonals: the
// diagonal's ends (corner indexes from 0) and the ring of the other six
// corners, each tetrahedron (first end, ring k, ring k + 1, second end)
// positive on the unit cube.
struct DiagonalSplit
{
    int From;
    int To;
    int Ring[6];
};

const DiagonalSplit Splits[4] = {
    {0, 6, {1, 2, 3, 7, 4, 5}},
    {1, 7, {0, 4, 5, 6, 2, 3}},
    {2, 4, {0, 1, 5, 6, 7, 3}},
    {3, 5, {0, 1, 2, 6, 7, 4}},
};

double TetrahedronVolume(const double* a, const double* b, const double* c, const double* d)
{
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
    return (u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
            u[2] * (v[0] * w[1] - v[1] * w[0])) /
           6.0;
}

// The shape that an element of that many distinct nodes is written for.
QString ShapeName(int distinct)
{
    switch (distinct) {
    case 4:
        return QStringLiteral("a tetrahedron");
    case 5:
        return QStringLiteral("a pyramid");
    case 6:
        return QStringLiteral("a prism");
    case 8:
        return QStringLiteral("a hexahedron");
    default:
        return QStringLiteral("a solid of %1 distinct nodes").arg(distinct);
    }
}

// The id of the node at position at of the node list.
int NodeIdAt(const MeshLists& mesh, int at)
{
    for (auto it = mesh.NodeIndex.cbegin(); it != mesh.NodeIndex.cend(); ++it)
        if (it.value() == at)
            return it.key();
    return 0;
}

} // namespace

double EvolumeCalculate(const double (&cell)[8][3])
{
    return ClosedHexVolume(cell);
}

double SolidVolume(const double (&cell)[8][3], const int (&nodes)[8], int& distinct)
{
    distinct = 0;
    for (int k = 0; k < 8; ++k)
        if (std::find(nodes, nodes + k, nodes[k]) == nodes + k)
            ++distinct;
    if (distinct == 8)
        return EvolumeCalculate(cell);
    // A tetrahedron, pyramid or prism written with repeated nodes: the
    // tetrahedra around a diagonal whose ends differ, those with a repeated
    // corner being empty, fill exactly the solid the distinct corners span.
    for (const DiagonalSplit& split : Splits) {
        if (nodes[split.From] == nodes[split.To])
            continue;
        double volume = 0.0;
        for (int k = 0; k < 6; ++k)
            volume += TetrahedronVolume(cell[split.From], cell[split.Ring[k]], cell[split.Ring[(k + 1) % 6]],
                                        cell[split.To]);
        return volume;
    }
    return 0.0;
}

bool mainCompute(MeshLists& mesh, double density, QString& message)
{
    for (MeshNode& node : mesh.Nodes)
        node.Mass = 0.0;
    mesh.UnusedNodes = 0;
    mesh.Mirrored = false;
    QVector<char> used(mesh.Nodes.size(), 0);
    // Element k's node positions in the list, true volume and distinct nodes.
    QVector<std::array<int, 8>> at(mesh.Elements.size());
    QVector<double> volumes(mesh.Elements.size(), 0.0);
    QVector<int> distincts(mesh.Elements.size(), 0);
    int negative = 0;
    int firstNegative = -1;
    int firstPositive = -1;
    bool ok = true;
    for (int e = 0; ok && e < mesh.Elements.size(); ++e) {
        const MeshElement& element = mesh.Elements[e];
        double cell[8][3];
        for (int k = 0; k < 8; ++k) {
            const auto found = mesh.NodeIndex.constFind(element.Nodes[k]);
            if (found == mesh.NodeIndex.constEnd()) {
                message = QStringLiteral("Element %1 refers to the missing node %2.").arg(element.Id).arg(element.Nodes[k]);
                ok = false;
                break;
            }
            at[e][k] = found.value();
            const MeshNode& node = mesh.Nodes[at[e][k]];
            cell[k][0] = node.X;
            cell[k][1] = node.Y;
            cell[k][2] = node.Z;
        }
        if (!ok)
            break;
        const double volume = SolidVolume(cell, element.Nodes, distincts[e]);
        volumes[e] = volume;
        if (!std::isfinite(volume)) {
            message = QStringLiteral("Element %1 has a volume that is not a finite number.").arg(element.Id);
            ok = false;
        } else if (volume == 0.0) {
            message = QStringLiteral("Element %1 (%2) has a zero volume.").arg(element.Id).arg(ShapeName(distincts[e]));
            ok = false;
        } else if (volume < 0.0) {
            if (negative++ == 0)
                firstNegative = e;
        } else if (firstPositive < 0) {
            firstPositive = e;
        }
    }
    // A mesh written wholly in the mirrored sense has its volumes all the
    // same; one that mixes the senses is refused at the first element of
    // the fewer sense (the mirrored one on a tie).
    if (ok && negative > 0 && firstPositive >= 0) {
        const int positive = mesh.Elements.size() - negative;
        const int e = negative <= positive ? firstNegative : firstPositive;
        const QString shape = ShapeName(distincts[e]);
        message = negative <= positive
                      ? QStringLiteral("Element %1 (%2) has a negative volume %3: its nodes run in the mirrored sense.")
                            .arg(mesh.Elements[e].Id)
                            .arg(shape)
                            .arg(volumes[e], 0, 'g', 6)
                      : QStringLiteral("Element %1 (%2) has a positive volume %3 among elements whose nodes run in "
                                       "the mirrored sense.")
                            .arg(mesh.Elements[e].Id)
                            .arg(shape)
                            .arg(volumes[e], 0, 'g', 6);
        ok = false;
    }
    mesh.Mirrored = ok && negative > 0;
    for (int e = 0; ok && e < mesh.Elements.size(); ++e) {
        const MeshElement& element = mesh.Elements[e];
        // Every distinct node gets an equal share, once.
        const double share = std::fabs(volumes[e]) * density / distincts[e];
        if (!std::isfinite(share) || !(share > 0.0)) {
            message = QStringLiteral("Element %1 gives its nodes a mass that is not a positive finite number: %2.")
                          .arg(element.Id)
                          .arg(share, 0, 'g', 6);
            ok = false;
            break;
        }
        for (int k = 0; k < 8; ++k) {
            if (std::find(element.Nodes, element.Nodes + k, element.Nodes[k]) != element.Nodes + k)
                continue;
            mesh.Nodes[at[e][k]].Mass += share;
            used[at[e][k]] = 1;
        }
    }
    for (int i = 0; ok && i < mesh.Nodes.size(); ++i) {
        if (!std::isfinite(mesh.Nodes[i].Mass)) {
            message = QStringLiteral("Node %1 gets a mass that is not a finite number.").arg(NodeIdAt(mesh, i));
            ok = false;
        }
    }
    if (!ok) {
        for (MeshNode& node : mesh.Nodes)
            node.Mass = 0.0;
        mesh.Mirrored = false;
        return false;
    }

    // The nodes no element uses are left out; the others keep their order.
    if (used.contains(0)) {
        QVector<int> idAt(mesh.Nodes.size(), 0);
        for (auto it = mesh.NodeIndex.cbegin(); it != mesh.NodeIndex.cend(); ++it)
            idAt[it.value()] = it.key();
        QVector<MeshNode> kept;
        kept.reserve(mesh.Nodes.size());
        mesh.NodeIndex.clear();
        for (int i = 0; i < mesh.Nodes.size(); ++i) {
            if (!used[i])
                continue;
            mesh.NodeIndex.insert(idAt[i], kept.size());
            kept.append(mesh.Nodes[i]);
        }
        mesh.UnusedNodes = mesh.Nodes.size() - kept.size();
        mesh.Nodes = kept;
    }
    return true;
}

QString leftOutNote(int unused)
{
    return unused == 1 ? QStringLiteral("Left out 1 node that no solid element uses.")
                       : QStringLiteral("Left out %1 nodes that no solid element uses.").arg(unused);
}

QString mirroredNote(int elements)
{
    return elements == 1 ? QStringLiteral("The solid element runs in the mirrored sense: its absolute volume is used.")
                         : QStringLiteral("All %1 solid elements run in the mirrored sense: their absolute volumes are "
                                          "used.")
                               .arg(elements);
}

QByteArray particleListNumber(double value)
{
    const double size = std::fabs(value);
    if (value == 0.0 || (size >= 0.1 && size < 1e10))
        return QByteArray::number(value, 'f', 10);
    return QByteArray::number(value, 'e', 9);
}

namespace {

// Writes the list's lines to an open file; false at the first write or
// flush that fails. A write that a nearly full disk takes in part sets no
// error: the rest is written again, and the write that fails then names the
// cause ("No space left on device") instead of an unknown error.
bool WriteLines(QFileDevice& file, const QVector<MeshNode>& nodes)
{
    static const char gap[] = "         \t";
    static const char end[] = "         \n";
    auto put = [&file](const QByteArray& bytes) {
        for (qint64 at = 0; at < bytes.size();) {
            const qint64 written = file.write(bytes.constData() + at, bytes.size() - at);
            if (written <= 0)
                return false;
            at += written;
        }
        return true;
    };
    QByteArray chunk;
    chunk.reserve(1 << 16);
    for (const MeshNode& node : nodes) {
        for (const double v : {node.Mass, node.X, node.Y, node.Z})
            chunk.append(particleListNumber(v)).append(gap);
        chunk.append(end);
        if (chunk.size() > (1 << 16) - 256) {
            if (!put(chunk))
                return false;
            chunk.clear();
        }
    }
    return put(chunk) && file.flush();
}

enum class Through { No, Written, Failed };

// A device or a FIFO at path (links followed) is written through: renaming
// a new file over it would replace the device node itself. A FIFO that no
// program reads is refused rather than waited on. No when a regular file,
// a folder or nothing stands there.
Through WriteThrough(const QString& path, const QVector<MeshNode>& nodes, QString& error, bool* opened)
{
    struct stat info;
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))
        return Through::No;
    const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = errno == ENXIO && S_ISFIFO(info.st_mode)
                    ? QStringLiteral("%1 is a FIFO that no program reads.").arg(path)
                    : QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return Through::Failed;
    }
    struct stat now;
    if (::fstat(fd, &now) != 0 || S_ISREG(now.st_mode)) {
        ::close(fd);
        return Through::No;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        error = file.errorString();
        ::close(fd);
        return Through::Failed;
    }
    if (opened)
        *opened = true;
    // A reader that goes away early fails the write ("Broken pipe") instead
    // of ending the program with SIGPIPE.
    struct sigaction ignore = {};
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    const bool written = WriteLines(file, nodes);
    if (!written)
        error = file.errorString();
    file.close();
    ::sigaction(SIGPIPE, &previous, nullptr);
    return written ? Through::Written : Through::Failed;
}

} // namespace

bool writeParticleList(const QString& path, const QVector<MeshNode>& nodes, QString& error, bool* opened)
{
    if (opened)
        *opened = false;
    switch (WriteThrough(path, nodes, error, opened)) {
    case Through::Written:
        return true;
    case Through::Failed:
        return false;
    case Through::No:
        break;
    }
    QSaveFile file(path);
    // Unbuffered: every write reaches the file at once, and its failure is
    // known with its cause.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        error = file.errorString();
        return false;
    }
    if (opened)
        *opened = true;
    // On a full disk the list is dropped whole (the temporary file goes, an
    // earlier list stays).
    if (!WriteLines(file, nodes)) {
        error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}
