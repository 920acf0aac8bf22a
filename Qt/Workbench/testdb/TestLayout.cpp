#include "TestLayout.h"

#include "XbelReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <algorithm>

namespace TestLayout {

QString databaseRoot(const QString& programDir)
{
    QString dir = programDir;
    if (dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    const int slash = dir.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash >= 0 ? dir.left(slash) : QString();
    return parent + QStringLiteral("/data/TestDatabase/");
}

QString absoluteFolder(const QString& path)
{
    QString folder = QDir::current().absoluteFilePath(path);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString canonicalPath(const QString& path)
{
    QString rest;
    QString head = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    for (;;) {
        const QString canonical = QFileInfo(head).canonicalFilePath();
        if (!canonical.isEmpty())
            return QDir::cleanPath(rest.isEmpty() ? canonical : canonical + QLatin1Char('/') + rest);
        const int slash = head.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QDir::cleanPath(head + (rest.isEmpty() ? QString() : QLatin1Char('/') + rest));
        const QString name = head.mid(slash + 1);
        rest = rest.isEmpty() ? name : name + QLatin1Char('/') + rest;
        head = head.left(slash);
    }
}

namespace {

// True when path is base or lies below it (both canonical, no trailing "/").
bool isInside(const QString& path, const QString& base)
{
    if (path == base)
        return true;
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    return path.startsWith(prefix);
}

// Whether the folder's entries can be listed and reached (read and search
// permission); a folder that cannot be lists as empty.
bool searchable(const QString& folder)
{
    return ::access(QFile::encodeName(folder).constData(), R_OK | X_OK) == 0;
}

// Whether the folder holds no entry that a listing shows.
bool emptyFolder(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

void collect(const QString& folder, QStringList& cases)
{
    QDir dir(folder);
    QStringList files = dir.entryList(QStringList{QStringLiteral("*.xmp")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
    // A descriptor names its case's input file even when no such file
    // stands beside it (missing, a folder, a link): the case is still one.
    const QStringList descriptors =
        dir.entryList(QStringList{QStringLiteral("*.xml")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
    bool added = false;
    for (const QString& descriptor : descriptors) {
        const QString input = descriptor.left(descriptor.size() - 4) + QStringLiteral(".xmp");
        if (!files.contains(input)) {
            files.append(input);
            added = true;
        }
    }
    if (added)
        files.sort();
    for (const QString& name : files)
        cases.append(dir.filePath(name));
    // Sub-folders, and in a folder without a case of its own the entries
    // that stand where a case folder belongs: a case folder replaced by a
    // file or a link is reported, not passed over.
    const bool caseFolder = !files.isEmpty();
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // Where case folders belong, a folder that cannot be read, or that
        // holds nothing, stands for the case (or the cases) it should hold:
        // it is reported.
        if (!caseFolder && entry.isDir() && !entry.isSymLink() &&
            (!searchable(entry.filePath()) || emptyFolder(entry.filePath())))
            cases.append(entry.filePath() + QLatin1Char('/') + entry.fileName() + QStringLiteral(".xmp"));
        else if (entry.isDir() && !entry.isSymLink())
            collect(entry.filePath(), cases);
        else if (!caseFolder)
            cases.append(entry.filePath() + QLatin1Char('/') + entry.fileName() + QStringLiteral(".xmp"));
    }
}

// Why a file of a case cannot be read ("is missing", "is a folder", "is a
// link", "cannot be read"); empty when it is a readable file.
QString fileProblem(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("is a link");
    if (!info.exists())
        return QStringLiteral("is missing");
    if (info.isDir())
        return QStringLiteral("is a folder");
    if (!info.isFile() || !info.isReadable())
        return QStringLiteral("cannot be read");
    return QString();
}

} // namespace

QString overlapError(const QString& testRoot, const QString& outputRoot)
{
    const QString root = canonicalPath(testRoot);
    const QString out = canonicalPath(outputRoot);
    if (!isInside(out, root))
        return QString();
    return QStringLiteral("*** Error *** Output root (%1) lies inside the test root (%2) !").arg(outputRoot, testRoot);
}

QStringList findCases(const QString& root)
{
    QStringList cases;
    const QString canonical = QFileInfo(root).canonicalFilePath();
    if (!canonical.isEmpty() && QFileInfo(canonical).isDir())
        collect(canonical, cases);
    // A database of empty folders only holds no case at all.
    if (std::all_of(cases.cbegin(), cases.cend(),
                    [](const QString& c) { return emptyFolder(QFileInfo(c).path()); }))
        cases.clear();
    return cases;
}

QString caseProblem(const QString& inputFile)
{
    const QFileInfo folder(QFileInfo(inputFile).path());
    if (folder.isSymLink() || !folder.isDir()) {
        const QString what = folder.isSymLink() ? QStringLiteral("is a link")
                             : folder.isFile()  ? QStringLiteral("is a file")
                             : folder.exists()  ? QStringLiteral("is not a folder")
                                                : QStringLiteral("is missing");
        return QStringLiteral("The case folder ") + folder.filePath() + QLatin1Char(' ') + what;
    }
    if (!searchable(folder.filePath()))
        return QStringLiteral("The case folder ") + folder.filePath() + QStringLiteral(" cannot be read");
    if (emptyFolder(folder.filePath()))
        return QStringLiteral("The case folder ") + folder.filePath() + QStringLiteral(" is empty");
    QString problem = fileProblem(inputFile);
    if (!problem.isEmpty())
        return QStringLiteral("The input file ") + inputFile + QLatin1Char(' ') + problem;
    const QString descriptor = withExtension(inputFile, QStringLiteral("xml"));
    problem = fileProblem(descriptor);
    if (!problem.isEmpty())
        return QStringLiteral("The descriptor ") + descriptor + QLatin1Char(' ') + problem;
    QFile file(descriptor);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("The descriptor %1 cannot be read (%2)").arg(descriptor, file.errorString());
    XbelReader reader;
    if (!reader.read(&file)) {
        QString error = reader.errorString();
        if (error.endsWith(QLatin1Char('.')))
            error.chop(1);
        return QStringLiteral("The descriptor %1 cannot be read at line %2, column %3 (%4)")
            .arg(descriptor)
            .arg(reader.lineNumber())
            .arg(reader.columnNumber())
            .arg(error);
    }
    return QString();
}

QString mirroredPath(const QString& file, const QString& testRoot, const QString& outputRoot)
{
    const QString root = canonicalPath(testRoot);
    const QString path = canonicalPath(file);
    if (path == root || !isInside(path, root))
        return QString();
    const QString relative = QDir(root).relativeFilePath(path);
    return QDir::cleanPath(canonicalPath(outputRoot) + QLatin1Char('/') + relative);
}

QString casePath(const QString& inputFile)
{
    const QFileInfo info(inputFile);
    return info.path() + QLatin1Char('/') + info.completeBaseName();
}

QString withExtension(const QString& file, const QString& extension)
{
    const int slash = file.lastIndexOf(QLatin1Char('/'));
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > slash ? file.left(dot) : file;
    return stem + QLatin1Char('.') + extension;
}

bool copyCase(const QString& source, const QString& target)
{
    const QFileInfo info(target);
    if (!QDir().mkpath(info.path()))
        return false;
    const QString base = casePath(target);
    for (const QString& old : {target, base + QStringLiteral(".sta"), base + QStringLiteral(".log")}) {
        if (QFileInfo::exists(old) || QFileInfo(old).isSymLink()) {
            if (!QFile::remove(old))
                return false;
        }
    }
    return QFile::copy(source, target);
}

namespace {

// The lines of a file without their ends (LF or CRLF); false when it cannot
// be opened.
bool readListing(const QString& path, QList<QByteArray>& lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(line);
    }
    return true;
}

} // namespace

bool sameListing(const QString& newListing, const QString& reference, bool stepLimited)
{
    QList<QByteArray> fresh;
    QList<QByteArray> ref;
    if (!readListing(newListing, fresh) || !readListing(reference, ref))
        return false;
    if (fresh.isEmpty() || fresh.size() > ref.size())
        return false;
    if (fresh.size() < ref.size() && !(stepLimited && fresh.size() >= 2))
        return false;
    for (int i = 0; i < fresh.size(); ++i)
        if (fresh[i] != ref[i])
            return false;
    return true;
}

} // namespace TestLayout
