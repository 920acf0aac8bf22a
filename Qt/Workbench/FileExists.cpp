/*
 * Checks a path before a step relies on it. Success is silent; failure shows one error window and
 * returns false, so a caller can simply stop without a message of its own.
 */
#include "FileExists.h"

#include "pqUserPrompt.h"

#include <QFileInfo>

bool FileExists(const QString& path, const char* role)
{
    if (!path.isEmpty() && QFileInfo::exists(path))
        return true;
    // For "/w/a.xmp" the name is "a.xmp" and the folder "/w"; a path without a slash is all name
    // and leaves the folder empty.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = slash < 0 ? path : path.mid(slash + 1);
    const QString folder = slash < 0 ? QString() : path.left(slash);
    pqUserPrompt::errorMessage(nullptr, QStringLiteral("Error !"),
                               QString::fromUtf8(role) + QStringLiteral(" <b>'") + name +
                                   QStringLiteral("'</b> does not exist in directory '") + folder +
                                   QStringLiteral("' !"));
    return false;
}

bool ToolIsSet(const QString& program, const char* role)
{
    // isFile refuses a folder, which FileExists would accept.
    if (!program.isEmpty() && QFileInfo(program).isFile())
        return true;
    const QString what = QString::fromUtf8(role);
    const QString text = program.isEmpty()
                             ? QStringLiteral("No program is set for the %1.").arg(what)
                             : QStringLiteral("The %1 '%2' does not exist.").arg(what, program);
    pqUserPrompt::errorMessage(nullptr, QStringLiteral("Error !"),
                               text + QStringLiteral(" Choose the program in Edit > Settings."));
    return false;
}
