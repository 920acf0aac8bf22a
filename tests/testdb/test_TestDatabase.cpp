// The test database's services: descriptor reader, folder walker, listing
// comparison and the layout of the output tree.
#include "TestDbUtil.h"

#include "FileVisitor.h"
#include "TestLayout.h"
#include "XbelReader.h"

#include <QBuffer>

using namespace testdbtest;

namespace {

// What one read left behind in the reader, copied out because the reader ends with the helper.
struct ReadOutcome
{
    bool ok = false;
    QStringList values;
    QString error;
    qint64 line = 0;
};

// Reads the text from memory and copies values, message and line whether or not the read
// succeeded, so that the tests of refused input can look at them too.
ReadOutcome ReadDescriptor(const QByteArray& text)
{
    QBuffer buffer;
    // The data goes in before the open, because QBuffer ignores setData while it is open.
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    XbelReader reader;
    ReadOutcome o;
    o.ok = reader.read(&buffer);
    o.values = reader.values;
    o.error = reader.errorString();
    o.line = reader.lineNumber();
    return o;
}

// Returns the paths in the order the visitor reports them. Use a visitor for one walk: the
// connection lasts as long as the visitor, while the list it fills belongs to this call.
QStringList Walk(FileVisitor& visitor, const QStringList& starts)
{
    QStringList found;
    QObject::connect(&visitor, &FileVisitor::foundFile, [&found](const QString& f) { found << f; });
    visitor.processFileList(starts);
    return found;
}

} // namespace

// The lists are compared whole, so a value that is lost, doubled or out of place fails the row.
TEST(XbelReader, ReadsValuesInDocumentOrderAndSkipsUnknownElements)
{
    struct Case
    {
        const char* what;
        QByteArray xml;
        QStringList values;
    };
    // In the second row the level without a value still adds an entry, an empty one, and the
    // second level adds another instead of replacing it, which gives C, empty, 3. The text inside
    // that element is not a value.
    const Case cases[] = {
        {"the fifteen elements in order",
         "<?xml version=\"1.0\"?>\n<sampledatabase>"
         "<CreatedTime value=\"t\"/><version value=\"1\"/><level value=\"2\"/><title value=\"T\"/>"
         "<description value=\"D\"/><category value=\"C\"/><material value=\"m\"/><eos value=\"e\"/>"
         "<shapefunction value=\"s\"/><fail value=\"f\"/><updatestress value=\"u\"/><adap value=\"a\"/>"
         "<vtype value=\"v\"/><grid value=\"g\"/><contact value=\"c\"/></sampledatabase>",
         {"t", "1", "2", "T", "D", "C", "m", "e", "s", "f", "u", "a", "v", "g", "c"}},
        {"another order, a missing value and a duplicate",
         "<sampledatabase><category value=\"C\"/><level/><level value=\"3\">text</level></sampledatabase>",
         {"C", "", "3"}},
        {"an unknown element is skipped with everything inside it",
         "<sampledatabase><title value=\"A\"/><other><level value=\"9\"/><x><eos value=\"8\"/></x></other>"
         "<grid value=\"B\"/></sampledatabase>",
         {"A", "B"}},
        {"a known element inside a known one is read too",
         "<sampledatabase><title value=\"A\"><level value=\"1\"/></title></sampledatabase>",
         {"A", "1"}},
        {"names are case-sensitive", "<sampledatabase><Level value=\"1\"/><level value=\"2\"/></sampledatabase>",
         {"2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadOutcome o = ReadDescriptor(c.xml);
        EXPECT_TRUE(o.ok) << o.error.toStdString();
        EXPECT_EQ(o.values, c.values);
    }
}

TEST(XbelReader, RefusesAnotherRootAndBrokenXml)
{
    // The foreign root holds a level element the reader knows, yet no value may come out: the
    // root's name is settled before anything below it is collected.
    const ReadOutcome other = ReadDescriptor("<?xml version=\"1.0\"?>\n<xbel><level value=\"1\"/></xbel>");
    EXPECT_FALSE(other.ok);
    EXPECT_EQ(other.error, QStringLiteral("The file is not an XML version file."));
    EXPECT_TRUE(other.values.isEmpty());

    const ReadOutcome broken = ReadDescriptor("<sampledatabase>\n<level value=\"1\">\n</sampledatabase>");
    EXPECT_FALSE(broken.ok);
    EXPECT_FALSE(broken.error.isEmpty());
    EXPECT_EQ(broken.line, 3);

    EXPECT_FALSE(ReadDescriptor(QByteArray()).ok);
}

TEST(FileVisitor, WalksFilesFirstThenFoldersDepthFirstAndSkipsCvs)
{
    const QString root = ScratchFolder();
    // The files are made out of order, b before a and sub2 before sub1, so the expected list
    // cannot come from the order of creation. Both folders with CVS somewhere in their name must
    // stay out of it.
    for (const char* f : {"b.xmp", "a.xmp", "a.xml", "sub2/z.xmp", "sub1/y.xmp", "sub1/deep/x.xmp",
                          "CVSROOT/cases/c.xmp", "myCVSstuff/d.xmp"})
        WriteFile(root + QLatin1Char('/') + QLatin1String(f), "x");
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/a.xmp"), root + QStringLiteral("/link.xmp")));

    // With these flags the visitor goes down into folders and leaves link.xmp out; a.xml fails the
    // pattern.
    FileVisitor visitor(QStringLiteral("*.xmp"), true, false);
    const QStringList found = Walk(visitor, {root});
    const QStringList expected{root + "/a.xmp", root + "/b.xmp", root + "/sub1/y.xmp", root + "/sub1/deep/x.xmp",
                               root + "/sub2/z.xmp"};
    EXPECT_EQ(found, expected);

    // With the flags swapped the walk stays in the root folder and takes the link, which sorts
    // after b.xmp. Its target is reported, so a.xmp comes a second time in third place.
    FileVisitor flat(QStringLiteral("*.xmp"), false, true);
    EXPECT_EQ(Walk(flat, {root}), (QStringList{root + "/a.xmp", root + "/b.xmp", root + "/a.xmp"}))
        << "a followed link reports its target";

    // The two dot entries and a path that does not exist yield nothing rather than an error.
    FileVisitor dots;
    EXPECT_TRUE(Walk(dots, {QStringLiteral("."), QStringLiteral(".."), root + "/missing"}).isEmpty());
}

TEST(FileVisitor, ExpandsALeadingTildeOnlyAndReadsLines)
{
    const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    EXPECT_EQ(FileVisitor::expandTilde(QStringLiteral("~/cases")), home + QStringLiteral("/cases"));
    EXPECT_EQ(FileVisitor::expandTilde(QStringLiteral("/a/~/b")), QStringLiteral("/a/~/b"));

    const QString root = ScratchFolder();
    // Three kinds of line end in one file: CRLF, LF and none. The carriage return must not stay on
    // the first line.
    WriteFile(root + "/lines.txt", "one\r\ntwo\nthree");
    EXPECT_EQ(FileVisitor::readLines(root + "/lines.txt"), (QStringList{"one", "two", "three"}));
    EXPECT_TRUE(FileVisitor::readLines(root + "/missing.txt").isEmpty());
}

TEST(ListingComparison, SameOnlyWhenEveryLineAndTheLineCountAgree)
{
    const QString root = ScratchFolder();
    // A heading and three steps, four lines in all; the rows below cut or change this text.
    const QByteArray ref = " Step   Time\n    1  1.0000e-07 2.0000e+00\n    2  2.0000e-07 1.9990e+00\n"
                           "    3  3.0000e-07 1.9980e+00\n";
    WriteFile(root + "/ref.sta", ref);
    struct Case
    {
        const char* what;
        QByteArray fresh; // nullptr: no new listing
        bool stepLimited;
        bool same;
    };
    // Cutting before the third step leaves three of the four lines, which is enough under a step
    // limit. Cutting after the first line end leaves just the heading, which is not, so a run that
    // wrote no step cannot pass. The empty row writes an empty file, while the null one in the
    // last row writes none.
    const Case cases[] = {
        {"identical", ref, false, true},
        {"identical under a step limit", ref, true, true},
        {"CRLF against LF", QByteArray(ref).replace("\n", "\r\n"), false, true},
        {"first line differs", QByteArray(ref).replace(" Step", " step"), false, false},
        {"one digit differs in the last line", QByteArray(ref).replace("1.9980", "1.9981"), false, false},
        {"a blank added at a line end", QByteArray(ref).replace("2.0000e+00", "2.0000e+00 "), false, false},
        {"shortened copy without a step limit", ref.left(ref.indexOf("    3")), false, false},
        {"shortened copy under a step limit", ref.left(ref.indexOf("    3")), true, true},
        {"one line under a step limit", ref.left(ref.indexOf('\n') + 1), true, false},
        {"empty", QByteArray(""), true, false},
        {"longer new listing", ref + "    4  4.0000e-07 1.9970e+00\n", false, false},
        {"missing new listing", QByteArray(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString fresh = root + "/new.sta";
        // Without this the last row would find the listing of the row before it instead of none.
        QFile::remove(fresh);
        if (!c.fresh.isNull())
            WriteFile(fresh, c.fresh);
        EXPECT_EQ(TestLayout::sameListing(fresh, root + "/ref.sta", c.stepLimited), c.same);
    }
    WriteFile(root + "/new.sta", ref);
    EXPECT_FALSE(TestLayout::sameListing(root + "/new.sta", root + "/missing.sta")) << "missing reference";
}

TEST(TestLayout, MapsCasesByTheirPathBelowTheCanonicalRoots)
{
    const QString root = ScratchFolder();
    const QString db = root + "/db";
    // The case folder itself ends in .xmp, so a change of extension that touched more than the end
    // of the path would show.
    WriteFile(db + "/Level-1/a.xmp/a.xmp", "x");
    ASSERT_TRUE(QFile::link(db, root + "/dblink"));

    EXPECT_EQ(TestLayout::databaseRoot(QStringLiteral("/opt/o/bin")), QStringLiteral("/opt/o/data/TestDatabase/"));
    EXPECT_EQ(TestLayout::databaseRoot(QStringLiteral("/opt/o/bin/")), QStringLiteral("/opt/o/data/TestDatabase/"));

    const QString out = root + "/out";
    const QString expected = out + "/Level-1/a.xmp/a.xmp";
    // Four spellings of one root: plain, with a slash, through a link and with a step back up. All
    // must map the case to the same output path.
    for (const QString& testRoot : {db, db + "/", root + "/dblink/", db + "/Level-1/../"}) {
        SCOPED_TRACE(testRoot.toStdString());
        EXPECT_EQ(TestLayout::mirroredPath(db + "/Level-1/a.xmp/a.xmp", testRoot, out + "/"), expected);
    }
    EXPECT_TRUE(TestLayout::mirroredPath(root + "/elsewhere/b.xmp", db, out).isEmpty());
    // As text, the path of db2 begins with the path of db; the comparison has to stop at a whole
    // folder name.
    EXPECT_TRUE(TestLayout::mirroredPath(root + "/db2/b.xmp", db, out).isEmpty()) << "a sibling with the root's prefix";

    EXPECT_EQ(TestLayout::withExtension(expected, QStringLiteral("sta")), out + "/Level-1/a.xmp/a.sta");
    // Only the last extension goes: case.v1.xmp becomes case.v1, and the dot in the folder x.y is
    // left alone.
    EXPECT_EQ(TestLayout::casePath(out + "/x.y/case.v1.xmp"), out + "/x.y/case.v1");

    // The search starts at the link, but the case comes back with its path below the real folder.
    EXPECT_EQ(TestLayout::findCases(root + "/dblink"), QStringList{db + "/Level-1/a.xmp/a.xmp"});
}

// An entry that stands where a case folder belongs (a file or a link in a
// folder without a case of its own) is a case, in its place among the
// folders; files beside a case and hidden files are not.
TEST(TestLayout, AFileWhereACaseFolderBelongsIsACase)
{
    const QString db = ScratchFolder() + "/db";
    WriteFile(db + "/Level-1/a/a.xmp", "x");
    WriteFile(db + "/Level-1/a/notes.txt", "beside a case");
    WriteFile(db + "/Level-1/b", "a case folder replaced by a file");
    WriteFile(db + "/Level-1/c/c.xmp", "x");
    WriteFile(db + "/Level-1/.keep", "");
    ASSERT_TRUE(QFile::link(db + "/Level-1/c", db + "/Level-1/d"));
    // The paths returned need not exist. Since b is a file, b/b.xmp is the path its input would
    // have had, and whoever runs the case has to find out what is wrong with it.
    EXPECT_EQ(TestLayout::findCases(db), (QStringList{db + "/Level-1/a/a.xmp", db + "/Level-1/b/b.xmp",
                                                      db + "/Level-1/c/c.xmp", db + "/Level-1/d/d.xmp"}));
}

TEST(TestLayout, RefusesAnOutputRootEqualToOrInsideTheTestRoot)
{
    const QString root = ScratchFolder();
    const QString db = root + "/db";
    QDir().mkpath(db + "/Level-1");
    ASSERT_TRUE(QFile::link(db, root + "/dblink"));
    // Two of these end in folders that do not exist yet, so the check has to work for an output
    // root still to be made. The message quotes both roots as they were given, not as they
    // resolve.
    for (const QString& out : {db, db + "/", db + "/Level-1/new/out", root + "/dblink/x", root + "/db/../db/y"}) {
        SCOPED_TRACE(out.toStdString());
        EXPECT_EQ(TestLayout::overlapError(db + "/", out),
                  QStringLiteral("*** Error *** Output root (%1) lies inside the test root (%2) !").arg(out, db + "/"));
    }
    // The parent of the test root is allowed, and so is a sibling whose name merely begins like
    // it.
    for (const QString& out : {root, root + "/db2", root + "/out"})
        EXPECT_TRUE(TestLayout::overlapError(db, out).isEmpty()) << out.toStdString();
}

TEST(TestLayout, ACaseCopyReplacesTheEarlierInputListingAndLog)
{
    const QString root = ScratchFolder();
    WriteFile(root + "/db/c/c.xmp", "new input");
    const QString target = root + "/out/c/c.xmp";
    WriteFile(target, "old input");
    WriteFile(root + "/out/c/c.sta", "old listing");
    WriteFile(root + "/out/c/c.log", "old log");
    // The target already exists, a case in which QFile::copy alone refuses. The listing and the
    // log beside it must go as well, or results of an earlier run could be taken for new ones.
    ASSERT_TRUE(TestLayout::copyCase(root + "/db/c/c.xmp", target));
    EXPECT_EQ(ReadFile(target), QByteArray("new input"));
    EXPECT_FALSE(QFileInfo::exists(root + "/out/c/c.sta"));
    EXPECT_FALSE(QFileInfo::exists(root + "/out/c/c.log"));
    // A source that does not exist has to be reported as a failed copy.
    EXPECT_FALSE(TestLayout::copyCase(root + "/db/gone/gone.xmp", root + "/out/gone/gone.xmp"));
}
