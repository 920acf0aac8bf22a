/*
 * Turns paths into foundFile signals. A path has its tilde expanded, then goes either through
 * skipDir to processDir as a folder, or to processFile as an existing file. processDir hands each
 * listed name back to processEntry, and this mutual recursion walks the tree. The filters are read
 * at each listing, so changing them during a walk affects only folders listed later.
 */
#include "FileVisitor.h"

#include <QMap>
#include <QProcessEnvironment>
#include <QTextStream>

namespace {

// The process environment as a map; an entry "name=value=more" keeps "value".
QMap<QString, QString> systemEnvironmentMap()
{
    QMap<QString, QString> map;
    for (const QString& entry : QProcessEnvironment::systemEnvironment().toStringList()) {
        const QStringList parts = entry.split(QLatin1Char('='));
        map.insert(parts.value(0), parts.value(1));
    }
    return map;
}

} // namespace

FileVisitor::FileVisitor(QString nameFilter, bool recursive, bool symlinks)
    : FileVisitor(QStringList{std::move(nameFilter)}, recursive, symlinks)
{
}

FileVisitor::FileVisitor(QStringList nameFilters, bool recursive, bool symlinks)
    : m_nameFilters(std::move(nameFilters)), m_recursive(recursive), m_dirFilters(QDir::Files)
{
    if (!symlinks)
        m_dirFilters |= QDir::NoSymLinks;
}

QString FileVisitor::expandTilde(QString path)
{
    // With HOME "/home/u", "~/a" becomes "/home/u/a"; without HOME the value is empty and it
    // becomes "/a".
    static const QString home = systemEnvironmentMap().value(QStringLiteral("HOME"));
    if (path.startsWith(QLatin1Char('~')))
        path.replace(0, 1, home);
    return path;
}

QStringList FileVisitor::readLines(QFile& file)
{
    QStringList lines;
    // The file must come closed, since opening an open QFile fails. A failed open and an empty
    // file both give an empty list.
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    QTextStream in(&file);
    while (!in.atEnd())
        lines.append(in.readLine());
    file.close();
    return lines;
}

QStringList FileVisitor::readLines(QString fileName)
{
    QFile file(fileName);
    return readLines(file);
}

void FileVisitor::processFileList(QStringList sl)
{
    for (const QString& path : sl)
        processEntry(path);
}

void FileVisitor::processEntry(QString pathname)
{
    processEntry(QFileInfo(expandTilde(pathname)));
}

void FileVisitor::processEntry(const QFileInfo& info)
{
    if (info.isDir()) {
        // The sub-folder listing in processDir includes "." and "..": without this test the walk
        // would re-enter the same folder without end.
        const QString name = info.fileName();
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            return;
        QDir dir(info.canonicalFilePath());
        if (!skipDir(dir))
            processDir(dir);
        return;
    }
    // A missing path or a dangling link is passed over without a signal.
    if (info.exists())
        processFile(info.canonicalFilePath());
}

void FileVisitor::processDir(QString path)
{
    QDir dir(path);
    processDir(dir);
}

void FileVisitor::processDir(QDir& dir)
{
    dir.setSorting(QDir::Name);
    for (const QString& name : dir.entryList(m_nameFilters, m_dirFilters, QDir::Name))
        processEntry(dir.filePath(name));
    if (!m_recursive)
        return;
    // No name filters here, so a pattern such as "*.xmp" does not stop the descent into folders.
    for (const QString& name : dir.entryList(QDir::Dirs, QDir::Name))
        processEntry(dir.filePath(name));
}

// An override replaces the signal unless it emits foundFile itself.
void FileVisitor::processFile(QString filename)
{
    emit foundFile(filename);
}

bool FileVisitor::skipDir(const QDir& dir)
{
    const QString path = dir.canonicalPath();
    return path.contains(QLatin1String("CVS")) || path == QLatin1String("..");
}
