#include "MeshpourCore.h"

#include "body/ClosedHexVolume.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <cmath>

namespace {

// Blanks go in before these indexes of a data line, one after the other, so
// the touching fixed-column fields of node and element cards come apart.
const int BlankAt[3] = {8, 25, 42};

bool IsSeparator(QChar c)
{
    return c == QLatin1Char(',') || c.isSpace();
}

// A data line holds a digit or a comma and no upper-case letter but E.
bool IsDataLine(const QString& line)
{
    bool digit = false;
    for (const QChar c : line) {
        const ushort u = c.unicode();
        if ((u >= 'A' && u <= 'D') || (u >= 'F' && u <= 'Z'))
            return false;
        if (u == ',' || c.isDigit())
            digit = true;
    }
    return digit;
}

// Splits a simplified line at every run of blanks and commas, keeping empty
// fields: a leading or a trailing comma gives one.
void SplitFields(const QString& line, QVector<QStringRef>& fields)
{
    fields.clear();
    int start = 0;
    int i = 0;
    const int n = line.size();
    while (i < n) {
        if (!IsSeparator(line[i])) {
            ++i;
            continue;
        }
        fields.append(line.midRef(start, i - start));
        while (i < n && IsSeparator(line[i]))
            ++i;
        start = i;
    }
    fields.append(line.midRef(start, n - start));
}

QString NotANumber(qint64 line, const QStringRef& field)
{
    return QStringLiteral("Line %1: '%2' is not a valid number.").arg(line).arg(field);
}

// An id or node number: a base-10 integer in 1..2147483647.
bool ToId(const QStringRef& field, int& value)
{
    bool ok = false;
    const qlonglong v = field.toLongLong(&ok, 10);
    if (!ok || v < 1 || v > 2147483647LL)
        return false;
    value = static_cast<int>(v);
    return true;
}

// A finite decimal number in the C locale.
bool ToNumber(const QStringRef& field, double& value)
{
    bool ok = false;
    const double v = field.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// Reads a node card (id, x, y, z, two constraint columns) into the lists.
bool TakeNode(const QVector<QStringRef>& f, qint64 line, MeshLists& mesh, QString& message)
{
    int id = 0;
    MeshNode node;
    double constraint = 0.0;
    double* const values[5] = {&node.X, &node.Y, &node.Z, &constraint, &constraint};
    for (int k = 0; k < 6; ++k) {
        if (k == 0 ? !ToId(f[0], id) : !ToNumber(f[k], *values[k - 1])) {
            message = NotANumber(line, f[k]);
            return false;
        }
    }
    if (mesh.NodeIndex.contains(id)) {
        message = QStringLiteral("Node %1 is defined twice.").arg(id);
        return false;
    }
    mesh.NodeIndex.insert(id, mesh.Nodes.size());
    mesh.Nodes.append(node);
    return true;
}

// Reads an element card (id, part id, eight node ids) into the lists.
bool TakeElement(const QVector<QStringRef>& f, qint64 line, MeshLists& mesh, QString& message)
{
    MeshElement element;
    int part = 0;
    int* const values[10] = {&element.Id, &part, &element.Nodes[0], &element.Nodes[1], &element.Nodes[2],
                             &element.Nodes[3], &element.Nodes[4], &element.Nodes[5], &element.Nodes[6],
                             &element.Nodes[7]};
    for (int k = 0; k < 10; ++k) {
        if (!ToId(f[k], *values[k])) {
            message = NotANumber(line, f[k]);
            return false;
        }
    }
    mesh.Elements.append(element);
    return true;
}

} // namespace

void MeshLists::clear()
{
    Nodes.clear();
    Elements.clear();
    NodeIndex.clear();
}

MeshRead readInParticles(const QString& path, MeshLists& mesh, QString& message)
{
    mesh.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return MeshRead::CannotOpen;
    return readInParticles(file, path, mesh, message) ? MeshRead::Read : MeshRead::Refused;
}

bool readInParticles(QIODevice& file, const QString& name, MeshLists& mesh, QString& message)
{
    mesh.clear();
    QTextStream in(&file);
    in.setCodec("UTF-8");
    QString line;
    QVector<QStringRef> fields;
    qint64 number = 0;
    bool ok = true;
    while (ok && in.readLineInto(&line)) {
        ++number;
        if (line.contains(QLatin1String("COORDINATE")))
            break;
        if (line.startsWith(QLatin1Char('$')) || !IsDataLine(line))
            continue;
        for (const int at : BlankAt) {
            if (line.size() < at)
                line.append(QString(at - line.size(), QLatin1Char(' ')));
            line.insert(at, QLatin1Char(' '));
        }
        line = line.simplified();
        SplitFields(line, fields);
        if (fields.size() == 6)
            ok = TakeNode(fields, number, mesh, message);
        else if (fields.size() == 10)
            ok = TakeElement(fields, number, mesh, message);
    }
    if (ok && mesh.Nodes.isEmpty()) {
        message = QStringLiteral("No nodes in %1.").arg(name);
        ok = false;
    } else if (ok && mesh.Elements.isEmpty()) {
        message = QStringLiteral("No 8-node solid elements in %1.").arg(name);
        ok = false;
    }
    if (!ok)
        mesh.clear();
    return ok;
}

double EvolumeCalculate(const double (&cell)[8][3])
{
    return ClosedHexVolume(cell);
}

bool mainCompute(MeshLists& mesh, double density, QString& message)
{
    for (MeshNode& node : mesh.Nodes)
        node.Mass = 0.0;
    bool ok = true;
    for (const MeshElement& element : mesh.Elements) {
        int at[8];
        double cell[8][3];
        for (int k = 0; k < 8 && ok; ++k) {
            const auto found = mesh.NodeIndex.constFind(element.Nodes[k]);
            if (found == mesh.NodeIndex.constEnd()) {
                message = QStringLiteral("Element %1 refers to the missing node %2.").arg(element.Id).arg(element.Nodes[k]);
                ok = false;
                break;
            }
            at[k] = found.value();
            const MeshNode& node = mesh.Nodes[at[k]];
            cell[k][0] = node.X;
            cell[k][1] = node.Y;
            cell[k][2] = node.Z;
        }
        if (!ok)
            break;
        const double volume = EvolumeCalculate(cell);
        if (!(volume > 0.0)) {
            message = QString::asprintf("Element %d has a non-positive volume %g.", element.Id, volume);
            ok = false;
            break;
        }
        const double share = volume * density * 0.125;
        for (const int k : at)
            mesh.Nodes[k].Mass += share;
    }
    if (!ok)
        for (MeshNode& node : mesh.Nodes)
            node.Mass = 0.0;
    return ok;
}

QByteArray particleListNumber(double value)
{
    const double size = std::fabs(value);
    if (value == 0.0 || (size >= 0.1 && size < 1e10))
        return QByteArray::number(value, 'f', 10);
    return QByteArray::number(value, 'e', 9);
}

bool writeParticleList(const QString& path, const QVector<MeshNode>& nodes, QString& error)
{
    static const char gap[] = "         \t";
    static const char end[] = "         \n";
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    QByteArray chunk;
    chunk.reserve(1 << 16);
    for (const MeshNode& node : nodes) {
        for (const double v : {node.Mass, node.X, node.Y, node.Z})
            chunk.append(particleListNumber(v)).append(gap);
        chunk.append(end);
        if (chunk.size() > (1 << 16) - 256) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}
