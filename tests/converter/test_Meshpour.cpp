#include "ConverterTestUtil.h"

#include <QFileInfo>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <iostream>

using namespace convertertest;

namespace {

const QByteArray Success = "\tReading data ...\n\tConverting data ...\nGrids converted to Particles successfully!";

// The list of the unit cube: every node 0.125, in the order of its cards.
QByteArray UnitCubeList()
{
    const char* corners[8] = {"0.0000000000         \t0.0000000000         \t0.0000000000",
                              "1.0000000000         \t0.0000000000         \t0.0000000000",
                              "0.0000000000         \t1.0000000000         \t0.0000000000",
                              "1.0000000000         \t1.0000000000         \t0.0000000000",
                              "0.0000000000         \t0.0000000000         \t1.0000000000",
                              "1.0000000000         \t0.0000000000         \t1.0000000000",
                              "0.0000000000         \t1.0000000000         \t1.0000000000",
                              "1.0000000000         \t1.0000000000         \t1.0000000000"};
    QByteArray list;
    for (const char* c : corners)
        list += QByteArray("0.1250000000         \t") + c + "         \t         \n";
    return list;
}

TEST(Meshpour, ConvertsTheUnitCube)
{
    auto dir = ScratchDir();
    ASSERT_TRUE(QFile::copy(Fixture("cube.k"), dir->filePath(QStringLiteral("cube.k"))));
    const ProgramRun run = RunProgram(QStringLiteral("Meshpour"), {QStringLiteral("cube.k")}, dir->path());
    EXPECT_EQ(run.Exit, 0);
    EXPECT_EQ(run.Out, Success);
    EXPECT_EQ(run.Err, QByteArray());
    EXPECT_EQ(ReadAll(dir->filePath(QStringLiteral("Particles.txt"))), UnitCubeList());
}

TEST(Meshpour, CommandLine)
{
    auto dir = ScratchDir();
    const QString folder = dir->path();
    ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("data.v2")));
    ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("out")));
    ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("folder.k")));
    ASSERT_TRUE(QFile::copy(Fixture("cube.k"), dir->filePath(QStringLiteral("data.v2/mesh.k"))));
    const QByteArray usage = "Usage: Meshpour InputFileName\n";
    const struct
    {
        QStringList Args;
        int Exit;
        QByteArray Out;
        QByteArray Err;
    } cases[] = {
        {{}, 100, usage, {}},
        {{QStringLiteral("../data.v2/mesh.k"), QStringLiteral("x")}, 100, usage, {}},
        // The extension comes from the file name, not from a folder's.
        {{QStringLiteral("../data.v2/mesh")}, 0, Success, {}},
        {{QStringLiteral("../data.v2/mesh.k")}, 0, Success, {}},
        {{QStringLiteral("../data.v2/mesh.K")}, 110, "Invalid file extension: K\n", {}},
        {{QStringLiteral("../data.v2/mesh.txt")}, 110, "Invalid file extension: txt\n", {}},
        {{QStringLiteral("../data.v2/mesh.")}, 110, "Invalid file extension: \n", {}},
        {{QStringLiteral("../data.v2/missing")}, 120, {}, "Error: Cannot open the input file.\n"},
        {{QStringLiteral("../folder.k")}, 120, {}, "Error: Cannot open the input file.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args.join(QLatin1Char(' ')).toStdString());
        QFile::remove(dir->filePath(QStringLiteral("out/Particles.txt")));
        const ProgramRun run = RunProgram(QStringLiteral("Meshpour"), c.Args, dir->filePath(QStringLiteral("out")));
        EXPECT_EQ(run.Exit, c.Exit);
        EXPECT_EQ(run.Out, c.Out);
        EXPECT_EQ(run.Err, c.Err);
        // The list lands in the current folder, and only after a success.
        EXPECT_EQ(ReadAll(dir->filePath(QStringLiteral("out/Particles.txt"))),
                  c.Exit == 0 ? UnitCubeList() : QByteArray());
    }
}

TEST(Meshpour, ASecondRunReplacesTheList)
{
    auto dir = ScratchDir();
    ASSERT_TRUE(QFile::copy(Fixture("cubes_2x2x2.k"), dir->filePath(QStringLiteral("mesh.k"))));
    ASSERT_TRUE(WriteAll(dir->filePath(QStringLiteral("Particles.txt")), QByteArray(100000, 'x')));
    for (int n = 0; n < 2; ++n) {
        const ProgramRun run = RunProgram(QStringLiteral("Meshpour"), {QStringLiteral("mesh")}, dir->path());
        EXPECT_EQ(run.Exit, 0);
        const QList<QByteArray> lines = ReadAll(dir->filePath(QStringLiteral("Particles.txt"))).split('\n');
        ASSERT_EQ(lines.size(), 28); // 27 lines and the empty rest after the last LF
        EXPECT_TRUE(lines[13].startsWith("1.0000000000         \t1.0000000000")) << lines[13].constData();
    }
}

// Writers align the fields of a card either way: numbers left-aligned in
// their columns (or one column late, after a separating blank), node cards
// that end exactly at the last coordinate's column. A card ended by its line
// end is whole however its fields stand, and converts to the same list as
// its right-aligned twin.
TEST(Meshpour, LeftAlignedCardsConvertAsTheirRightAlignedTwins)
{
    const struct
    {
        const char* Left;
        const char* Right;
        int Lines;
    } decks[] = {
        {"leftaligned.k", "rightaligned.k", 8},  // node cards "%8d %-15s %-15s %-15s"
        {"leftel.k", "rightaligned.k", 8},       // element cards " %-7d" ten times
        {"pipe_left56.k", "pipe_right56.k", 12}, // node cards "%8d% -16.8E" x3: 56 columns
    };
    auto dir = ScratchDir();
    for (const auto& d : decks) {
        SCOPED_TRACE(d.Left);
        QByteArray lists[2];
        for (int k = 0; k < 2; ++k) {
            const QString deck = dir->filePath(QStringLiteral("mesh.k"));
            QFile::remove(deck);
            QFile::remove(dir->filePath(QStringLiteral("Particles.txt")));
            ASSERT_TRUE(QFile::copy(Fixture(k == 0 ? d.Left : d.Right), deck));
            const ProgramRun run = RunProgram(QStringLiteral("Meshpour"), {QStringLiteral("mesh.k")}, dir->path());
            EXPECT_EQ(run.Exit, 0) << run.Err.constData();
            EXPECT_EQ(run.Out, Success);
            lists[k] = ReadAll(dir->filePath(QStringLiteral("Particles.txt")));
        }
        EXPECT_EQ(lists[0].count('\n'), d.Lines);
        EXPECT_EQ(lists[0], lists[1]);
    }
}

TEST(Meshpour, BadMeshesAreRefusedAndLeaveTheListAlone)
{
    const QByteArray cube = ReadAll(Fixture("cube.k"));
    const QByteArray node3 = "       3             0.0             1.0             0.0       0       0\n";
    const QByteArray element = "       1       1       1       2       4       3       5       6       8       7\n";
    QByteArray binary;
    for (int i = 0; i < 70000; ++i)
        binary.append(static_cast<char>((i * 7919 + i / 13) & 0xff));
    const struct
    {
        const char* Name;
        QByteArray Text;
        QByteArray Message; // empty: any one message
    } cases[] = {
        {"missing node", QByteArray(cube).replace(node3, ""), "Element 1 refers to the missing node 3.\n"},
        {"repeated id", QByteArray(cube).replace(node3, node3 + node3), "Line 9: node 3 is defined twice.\n"},
        {"repeated element id", QByteArray(cube).replace(element, element + element),
         "Line 17: element 1 is defined twice.\n"},
        {"a mirrored element beside one that is not",
         QByteArray(cube).replace(element, "       1       1       5       6       8       7       1       2       4       3\n"
                                           "       2       1       1       2       4       3       5       6       8       7\n"),
         "Element 1 (a hexahedron) has a negative volume -1: its nodes run in the mirrored sense.\n"},
        {"flat element",
         QByteArray(cube).replace("             1.0       0       0", "             0.0       0       0"),
         "Element 1 (a hexahedron) has a zero volume.\n"},
        {"abc as a coordinate", QByteArray(cube).replace(node3, "       3             abc             1.0             0.0       0       0\n"),
         "Line 8: 'abc' is not a valid number.\n"},
        {"id 99999999999",
         QByteArray(cube).replace(element, "       1       1       1       2       4       3       5       6       8 99999999999\n"),
         "Line 16: the element card holds more than ten fields ('9999'): only 8-node solids of *ELEMENT_SOLID can be "
         "converted.\n"},
        {"huge coordinates", QByteArray(cube).replace("             1.0", "          1e+308"),
         "Element 1 has a volume that is not a finite number.\n"},
        {"ten-node tetrahedra", ReadAll(Fixture("ten_nodes.k")),
         "Line 15: element 1 has more than eight nodes: the cards of *ELEMENT_SOLID (ten nodes) cannot be converted.\n"},
        {"empty file", "", "No nodes in mesh.k.\n"},
        {"binary file", binary, {}},
    };
    auto dir = ScratchDir();
    const QByteArray earlier = "earlier list\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(WriteAll(dir->filePath(QStringLiteral("mesh.k")), c.Text));
        ASSERT_TRUE(WriteAll(dir->filePath(QStringLiteral("Particles.txt")), earlier));
        const ProgramRun run = RunProgram(QStringLiteral("Meshpour"), {QStringLiteral("mesh.k")}, dir->path());
        EXPECT_EQ(run.Exit, 120);
        if (c.Message.isEmpty())
            EXPECT_EQ(run.Err.count('\n'), 1) << run.Err.constData();
        else
            EXPECT_EQ(run.Err, c.Message);
        EXPECT_FALSE(run.Out.contains("successfully"));
        EXPECT_EQ(ReadAll(dir->filePath(QStringLiteral("Particles.txt"))), earlier);
        EXPECT_EQ(QDir(dir->path()).entryList(QDir::Files).size(), 2); // no stray temporary file
    }
}

TEST(Meshpour, AWholeDeckLeavesOutTheNodesNoSolidUses)
{
    auto dir = ScratchDir();
    ASSERT_TRUE(QFile::copy(Fixture("deck_full.k"), dir->filePath(QStringLiteral("deck.k"))));
    const ProgramRun run = RunProgram(QStringLiteral("Meshpour"), {QStringLiteral("deck")}, dir->path());
    EXPECT_EQ(run.Exit, 0) << run.Err.constData();
    EXPECT_EQ(run.Out, "\tReading data ...\n\tConverting data ...\n\tLeft out 4 nodes that no solid element uses.\n"
                       "Grids converted to Particles successfully!");
    double total = 0.0;
    int lines = 0;
    for (const QByteArray& line : ReadAll(dir->filePath(QStringLiteral("Particles.txt"))).split('\n'))
        if (!line.isEmpty()) {
            ++lines;
            total += line.split('\t').front().trimmed().toDouble();
        }
    EXPECT_EQ(lines, 36);
    EXPECT_NEAR(total, 1.5e-9, 1.5e-9 * 1e-9); // ten significant digits per mass
}

// A mesh written wholly in the mirrored sense converts with its absolute
// volumes and says so.
TEST(Meshpour, AMeshAllInTheMirroredSenseConvertsWithANote)
{
    const QByteArray element = "       1       1       1       2       4       3       5       6       8       7\n";
    auto dir = ScratchDir();
    ASSERT_TRUE(WriteAll(dir->filePath(QStringLiteral("cube.k")),
                         ReadAll(Fixture("cube.k"))
                             .replace(element, "       1       1       5       6       8       7       1       2       4"
                                               "       3\n")));
    const ProgramRun run = RunProgram(QStringLiteral("Meshpour"), {QStringLiteral("cube.k")}, dir->path());
    EXPECT_EQ(run.Exit, 0) << run.Err.constData();
    EXPECT_EQ(run.Out, "\tReading data ...\n\tConverting data ...\n"
                       "\tThe solid element runs in the mirrored sense: its absolute volume is used.\n"
                       "Grids converted to Particles successfully!");
    EXPECT_EQ(ReadAll(dir->filePath(QStringLiteral("Particles.txt"))), UnitCubeList());
}

// A list that cannot be written whole (a file-size limit stands for a full
// disk) is dropped: no list, or the earlier one as it was, and exit 120. The
// message names why the write failed: the limit lets the first write through
// in part, as a nearly full disk does, and the cause comes with the write
// that fails after it.
TEST(Meshpour, AListCutShortByAFullDiskIsNotLeft)
{
    auto dir = ScratchDir();
    ASSERT_TRUE(QFile::copy(Fixture("block_2x3x4.k"), dir->filePath(QStringLiteral("block.k"))));
    for (const QByteArray& earlier : {QByteArray(), QByteArray("earlier list\n")}) {
        SCOPED_TRACE(earlier.isEmpty() ? "no earlier list" : "an earlier list");
        const QString list = dir->filePath(QStringLiteral("Particles.txt"));
        QFile::remove(list);
        if (!earlier.isEmpty())
            ASSERT_TRUE(WriteAll(list, earlier));
        // The program inherits the limit and the ignored SIGXFSZ (its
        // write then fails instead of ending the process).
        FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.Set);
        QProcess process;
        process.setWorkingDirectory(dir->path());
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/Meshpour"), {QStringLiteral("block.k")});
        const bool started = process.waitForStarted();
        limit.Restore();
        ASSERT_TRUE(started);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 120);
        const QByteArray out = process.readAllStandardOutput();
        const QByteArray err = process.readAllStandardError();
        EXPECT_FALSE(out.contains("successfully")) << out.constData();
        EXPECT_EQ(err.toStdString(), "Can not write the Particles list file: File too large\n");
        if (earlier.isEmpty())
            EXPECT_FALSE(QFile::exists(list));
        else
            EXPECT_EQ(ReadAll(list), earlier);
        // No temporary file is left behind.
        EXPECT_EQ(QDir(dir->path()).entryList(QDir::Files).size(), earlier.isEmpty() ? 1 : 2);
    }
    // Without the limit the same list is written whole: 60 nodes.
    const ProgramRun run = RunProgram(QStringLiteral("Meshpour"), {QStringLiteral("block.k")}, dir->path());
    EXPECT_EQ(run.Exit, 0);
    EXPECT_EQ(ReadAll(dir->filePath(QStringLiteral("Particles.txt"))).count('\n'), 60);
}

TEST(Meshpour, AnUnwritableListIsReported)
{
    auto dir = ScratchDir();
    ASSERT_TRUE(QFile::copy(Fixture("cube.k"), dir->filePath(QStringLiteral("cube.k"))));
    ASSERT_TRUE(QDir(dir->path()).mkdir(QStringLiteral("Particles.txt")));
    const ProgramRun run = RunProgram(QStringLiteral("Meshpour"), {QStringLiteral("cube.k")}, dir->path());
    EXPECT_EQ(run.Exit, 120);
    EXPECT_EQ(run.Err, "Can not open the Particles list file!\nFilename refers to a directory\n");
    EXPECT_EQ(run.Out, "\tReading data ...\n\tConverting data ...\n");
    EXPECT_TRUE(QFileInfo(dir->filePath(QStringLiteral("Particles.txt"))).isDir());
}

// What stands at path, links followed: 'c' a character device, 'p' a FIFO,
// 'f' a regular file, 'd' a folder, '-' nothing.
char KindAt(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return '-';
    return S_ISCHR(info.st_mode) ? 'c' : S_ISFIFO(info.st_mode) ? 'p' : S_ISREG(info.st_mode) ? 'f' : S_ISDIR(info.st_mode) ? 'd' : '?';
}

// A list that stands as a device or a FIFO, itself or at the end of a link,
// is written through and stays what it was: renaming a new file over it
// would replace the device node (as root, a link to /dev/null would break
// /dev/null for the whole machine). A FIFO that no program reads is
// refused, not waited on. Devices are made here with mknod (as root, as CI
// runs); without the right to, only the FIFO rows run.
TEST(Meshpour, AListThatIsADeviceOrAFifoIsWrittenThroughAndNotReplaced)
{
    auto dir = ScratchDir();
    ASSERT_TRUE(QFile::copy(Fixture("cube.k"), dir->filePath(QStringLiteral("cube.k"))));
    const QString devs = dir->filePath(QStringLiteral("devs"));
    ASSERT_TRUE(QDir().mkpath(devs));
    const QString null = devs + QStringLiteral("/null");
    const QString full = devs + QStringLiteral("/full");
    const bool devices = ::mknod(QFile::encodeName(null).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                         ::mknod(QFile::encodeName(full).constData(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    const QString fifo = devs + QStringLiteral("/fifo");
    const QByteArray noReader = "Can not open the Particles list file!\nParticles.txt is a FIFO that no program reads.\n";
    const struct
    {
        const char* Name;
        QString Target; // what Particles.txt links to; empty: Particles.txt is it
        char Kind;      // 'c' a device made here, 'p' a FIFO
        bool Read;      // a program reads the FIFO
        int Exit;
        QByteArray Err;
    } cases[] = {
        {"a link to a null device", null, 'c', false, 0, {}},
        {"a link to a full device", full, 'c', false, 120,
         "Can not write the Particles list file: No space left on device\n"},
        {"a link to a FIFO that is read", fifo, 'p', true, 0, {}},
        {"a FIFO that is read", {}, 'p', true, 0, {}},
        {"a link to a FIFO that no program reads", fifo, 'p', false, 120, noReader},
        {"a FIFO that no program reads", {}, 'p', false, 120, noReader},
    };
    const QString list = dir->filePath(QStringLiteral("Particles.txt"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Kind == 'c' && !devices)
            continue;
        QFile::remove(list);
        QFile::remove(fifo);
        const QString node = c.Target.isEmpty() ? list : c.Target;
        if (c.Kind == 'p')
            ASSERT_EQ(::mkfifo(QFile::encodeName(node).constData(), 0666), 0);
        if (!c.Target.isEmpty())
            ASSERT_TRUE(QFile::link(c.Target, list));
        // The reading end is held open here while the program runs; the
        // small list fits the FIFO's buffer and is read once it has ended.
        const int reader = c.Read ? ::open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK) : -1;
        ASSERT_EQ(reader >= 0, c.Read);
        const ProgramRun run = RunProgram(QStringLiteral("Meshpour"), {QStringLiteral("cube.k")}, dir->path());
        QByteArray got;
        char buffer[4096];
        for (ssize_t n; reader >= 0 && (n = ::read(reader, buffer, sizeof buffer)) > 0;)
            got.append(buffer, static_cast<int>(n));
        if (reader >= 0)
            ::close(reader);
        if (c.Read)
            EXPECT_EQ(got, UnitCubeList());
        EXPECT_EQ(run.Exit, c.Exit);
        EXPECT_EQ(run.Err.toStdString(), c.Err.toStdString());
        EXPECT_EQ(run.Out.contains("successfully"), c.Exit == 0);
        EXPECT_EQ(KindAt(node), c.Kind);
        EXPECT_EQ(QFileInfo(list).isSymLink(), !c.Target.isEmpty());
        // Nothing else was left beside the list.
        EXPECT_EQ(QDir(dir->path()).entryList(QDir::Files | QDir::System).size(), 2);
    }
    if (!devices)
        std::cout << "[ NOTE     ] no right to make device nodes: the device rows did not run" << std::endl;
}

} // namespace

// A deck cut inside a card (by a copy that stopped, a full disk) leaves the
// card without its line end: it is refused naming the card's line. A card
// that has its line end is whole, whatever its last field holds. An endless
// input (a deck that is, or includes, /dev/zero) is refused at its first
// line instead of being held whole in memory, and an input that is no
// regular file (a device, a FIFO that would hold the program waiting) is
// refused naming what it is.
TEST(Meshpour, CutDecksAndEndlessInputsAreRefusedNamingTheLine)
{
    const QByteArray deck = ReadAll(Fixture("cubes_2x2x2.k"));
    ASSERT_EQ(deck.size(), 2832);
    const QByteArray cut = deck.left(2420); // inside element 3's card: its last node "16" reads "1"
    const int node25 = deck.indexOf("      25             0.0             2.0             2.0");
    ASSERT_GT(node25, 0);
    const QByteArray include = "*KEYWORD\n*INCLUDE\nmesh_part.k\n*END\n";
    const struct
    {
        const char* Name;
        QByteArray Deck;
        QByteArray Included; // mesh_part.k, when not empty
        char Special;        // 'z': mesh.k links to /dev/zero; 'p': mesh.k, 'P': mesh_part.k is a FIFO
        QByteArray Message;  // "%1" stands for the scratch folder
    } cases[] = {
        {"cut inside an element card", cut, {}, 0,
         "Line 37: the file ends inside a card of *ELEMENT_SOLID: the card has no line end, the file is cut.\n"},
        {"cut inside the leading blanks of element 2's card", deck.left(2261), {}, 0,
         "Line 36: the file ends inside a card of *ELEMENT_SOLID: the card has no line end, the file is cut.\n"},
        {"cut inside a node card without a line end", deck.left(node25 + 55), {}, 0,
         "Line 30: the file ends inside a card of *NODE: the card has no line end, the file is cut.\n"},
        {"an included file cut inside a card", include, cut, 0,
         "Line 37 of mesh_part.k: the file ends inside a card of *ELEMENT_SOLID: the card has no line end, the file is "
         "cut.\n"},
        {"an included /dev/zero", "*KEYWORD\n*INCLUDE\n/dev/zero\n*END\n", {}, 0,
         "Line 3: the included file /dev/zero (/dev/zero) is a device, not a regular file.\n"},
        {"a deck that is a link to /dev/zero", {}, {}, 'z',
         "Error: Cannot open the input file: mesh.k is a device, not a regular file.\n"},
        {"a deck that is a FIFO", {}, {}, 'p', "Error: Cannot open the input file: mesh.k is a FIFO, not a regular file.\n"},
        {"an included FIFO", include, {}, 'P',
         "Line 3: the included file mesh_part.k (%1/mesh_part.k) is a FIFO, not a regular file.\n"},
    };
    auto dir = ScratchDir();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString mesh = dir->filePath(QStringLiteral("mesh.k"));
        const QString part = dir->filePath(QStringLiteral("mesh_part.k"));
        QFile::remove(mesh);
        QFile::remove(part);
        QFile::remove(dir->filePath(QStringLiteral("Particles.txt")));
        if (c.Special == 'z')
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), mesh));
        else if (c.Special == 'p')
            ASSERT_EQ(::mkfifo(QFile::encodeName(mesh).constData(), 0666), 0);
        else
            ASSERT_TRUE(WriteAll(mesh, c.Deck));
        if (c.Special == 'P')
            ASSERT_EQ(::mkfifo(QFile::encodeName(part).constData(), 0666), 0);
        if (!c.Included.isEmpty())
            ASSERT_TRUE(WriteAll(dir->filePath(QStringLiteral("mesh_part.k")), c.Included));
        QProcess process;
        process.setWorkingDirectory(dir->path());
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/Meshpour"), {QStringLiteral("mesh.k")});
        // An endless input must be refused at once, not after filling the
        // memory, and a FIFO without waiting for a writer.
        const bool finished = process.waitForFinished(120000);
        if (!finished) {
            process.kill();
            process.waitForFinished();
        }
        ASSERT_TRUE(finished);
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 120);
        EXPECT_EQ(process.readAllStandardError().toStdString(),
                  QString::fromUtf8(c.Message).arg(dir->path()).toStdString());
        EXPECT_FALSE(process.readAllStandardOutput().contains("successfully"));
        EXPECT_FALSE(QFile::exists(dir->filePath(QStringLiteral("Particles.txt"))));
    }
}

// A verdict that cannot be written (standard output on a full device) is no
// success: the program says so on standard error and ends with 120.
TEST(Meshpour, AVerdictThatCannotBeWrittenIsNoSuccess)
{
    auto dir = ScratchDir();
    ASSERT_TRUE(QFile::copy(Fixture("cube.k"), dir->filePath(QStringLiteral("cube.k"))));
    QProcess process;
    process.setWorkingDirectory(dir->path());
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/Meshpour"), {QStringLiteral("cube.k")});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 120);
    EXPECT_EQ(process.readAllStandardError().toStdString(), "Error: Cannot write the standard output.\n");
}

// A reader that went away before the verdict (standard output a pipe whose
// reader quit at once): the list is still written whole, and the program
// ends with 120 saying why, not with SIGPIPE.
TEST(Meshpour, AReaderThatWentAwayIsNoSuccessAndNoSignal)
{
    auto dir = ScratchDir();
    ASSERT_TRUE(QFile::copy(Fixture("cube.k"), dir->filePath(QStringLiteral("cube.k"))));
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    const std::string program = (QCoreApplication::applicationDirPath() + QStringLiteral("/Meshpour")).toStdString();
    const std::string folder = dir->path().toStdString();
    const std::string err = folder + "/err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("cube.k"), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 120);
    QFile errors(QString::fromStdString(err));
    ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
    EXPECT_EQ(errors.readAll().toStdString(), "Error: Cannot write the standard output.\n");
    QFile list(dir->filePath(QStringLiteral("Particles.txt")));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_TRUE(list.readAll().endsWith('\n'));
}
