// The console mesh converter: Meshpour InputFileName
//
// Converts the nodes and 8-node solid elements of an LS-DYNA keyword deck
// into the particle list "Particles.txt" in the current folder, each node's
// mass an equal share of the volume of every element that uses it; nodes
// that no solid uses are left out. A name without extension gets ".k". Exit status: 0 when the list is written, 100
// for a bad command line, 110 for an extension other than "k", 120 when the
// input cannot be opened, the mesh is refused or the list cannot be written
// (its message on standard error; an earlier list stays as it was), and
// also when the list is written but standard output cannot be (its
// "successfully" line is lost).

#include "MeshpourCore.h"
#include "mpm/Platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

// The program's status once its messages have reached standard output: a
// console that could not be written (a full device) has lost the verdict,
// so the program says so on standard error and ends with status 120.
int ConsoleStatus(QTextStream& out, QTextStream& err, int status)
{
    out.flush();
    const bool written = out.status() == QTextStream::Ok && std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (written)
        return status;
    err << "Error: Cannot write the standard output." << Qt::endl;
    return status == 0 ? 120 : status;
}

} // namespace

int main(int argc, char** argv)
{
    Platform::IgnoreBrokenPipe();
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.size() != 1) {
        out << "Usage: Meshpour InputFileName" << Qt::endl;
        return 100;
    }

    // The extension is taken from the file name, not from a folder name.
    QString name = args.front();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    QString extension = QStringLiteral("k");
    if (dot <= name.lastIndexOf(QLatin1Char('/')))
        name += QLatin1String(".k");
    else
        extension = name.mid(dot + 1);
    if (extension != QLatin1String("k")) {
        out << "Invalid file extension: " << extension << Qt::endl;
        return 110;
    }

    QFile input;
    QString kind;
    if (!openRegularFile(input, name, kind)) {
        if (!kind.isEmpty() && kind != QLatin1String("a folder"))
            err << "Error: Cannot open the input file: " << name << " is " << kind << ", not a regular file." << Qt::endl;
        else
            err << "Error: Cannot open the input file." << Qt::endl;
        return 120;
    }
    out << "\tReading data ..." << Qt::endl;
    MeshLists mesh;
    QString message;
    const bool read = readInParticles(input, name, mesh, message);
    input.close();
    if (!read) {
        err << message << Qt::endl;
        return 120;
    }

    out << "\tConverting data ..." << Qt::endl;
    if (!mainCompute(mesh, 1.0, message)) {
        err << message << Qt::endl;
        return 120;
    }
    if (mesh.Mirrored)
        out << '\t' << mirroredNote(mesh.Elements.size()) << Qt::endl;
    if (mesh.UnusedNodes > 0)
        out << '\t' << leftOutNote(mesh.UnusedNodes) << Qt::endl;

    QString error;
    bool opened = false;
    if (!writeParticleList(QStringLiteral("Particles.txt"), mesh.Nodes, error, &opened)) {
        if (opened)
            err << "Can not write the Particles list file: " << error << Qt::endl;
        else
            err << "Can not open the Particles list file!" << Qt::endl << error << Qt::endl;
        return 120;
    }
    out << "Grids converted to Particles successfully!" << Qt::flush;
    return ConsoleStatus(out, err, 0);
}
