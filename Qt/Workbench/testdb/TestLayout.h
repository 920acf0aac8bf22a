#pragma once
// The layout of the test database and of the output tree that mirrors it,
// and the comparison of a new step listing with its reference.
#include <QString>
#include <QStringList>

namespace TestLayout {

// The database root of a program folder: the folder's parent (the path cut
// at its last "/", a trailing "/" not counted) + "/data/TestDatabase/".
QString databaseRoot(const QString& programDir);

// A path made absolute against the current folder, ending with "/".
QString absoluteFolder(const QString& path);

// The canonical form of a path that may not exist yet: its longest existing
// leading part resolved (links, "..", "."), the rest appended cleaned.
QString canonicalPath(const QString& path);

// The error text when the output root equals the test root or lies inside
// it (a run there would write into the database); empty when they are apart.
QString overlapError(const QString& testRoot, const QString& outputRoot);

// The case's input files (".xmp") below a folder: the files of a folder in
// name order, then its sub-folders in name order, depth first; links are not
// followed. A case's descriptor (".xml") adds its input file's path even
// when no readable file stands there (missing, a folder, a link), so that
// the case is reported, not passed over. In a folder that holds no case
// file, an entry that is not a folder (a file, a link) stands where a case
// folder belongs: it adds the input file that folder would hold, in its
// place among the sub-folders, and so does a folder there that cannot be
// read or searched, or that is empty (unless every folder found is empty:
// then there is no case). Paths are canonical.
QStringList findCases(const QString& root);

// Why a case cannot be run, as a sentence: its folder is no folder ("The
// case folder <path> is a file"), cannot be read or is empty ("The case
// folder <path> cannot be read"), its input file or its descriptor is
// missing, a folder, a link or unreadable ("The input file <path> is
// missing"), or the descriptor does not read ("The descriptor <path> cannot
// be read at line 3, column 1 (Premature end of document)"). Empty when the
// case can be run.
QString caseProblem(const QString& inputFile);

// The path of a file below testRoot moved to the same relative place below
// outputRoot; both roots are compared in canonical form. Empty when the file
// does not lie below testRoot.
QString mirroredPath(const QString& file, const QString& testRoot, const QString& outputRoot);

// A case's path without extension: its folder + "/" + its file name up to
// its last "." ("block.v2.xmp" -> "block.v2").
QString casePath(const QString& inputFile);

// The file name's extension changed ("a.xmp/b.xmp" -> "a.xmp/b.sta"); the
// folders are left alone. A name without extension gets one.
QString withExtension(const QString& file, const QString& extension);

// Copies a case's input file afresh: the target folder is made, an earlier
// copy and the case's old listing (".sta") and log (".log") are deleted
// first. False when the copy cannot be made.
bool copyCase(const QString& source, const QString& target);

// Compares a new step listing with its reference, line by line, exactly
// (a line ends at LF or CRLF). The listings are the same when every line
// agrees and both have as many lines; under a step limit the new listing
// may stop early, but then it needs at least two lines. A missing or empty
// listing is never the same.
bool sameListing(const QString& newListing, const QString& reference, bool stepLimited = false);

} // namespace TestLayout
