// The mesh import dialog: node and element lists to the particle list
// "OutPut.txt", and the records it refuses.
#include "WorkbenchFixtures.h"

#include "pqUserDefinedFileDialog.h"
#include "pqUserPrompt.h"
#include "ui_pqUserDefinedFileDialog.h"

#include "body/Body.h"
#include "body/BodyFactory.h"
#include "input/ParseXMP.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QPushButton>
#include <QTest>
#include <map>
#include <memory>
#include <sstream>

namespace {
// Kept outside the fixture because a Qt message handler is a plain function and cannot carry a
// pointer to the running test. SetUp empties it for each test.
QStringList Criticals;

void CatchCriticals(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Messages of other types are dropped while this handler is installed, so they appear neither
    // in the list nor on the console.
    if (type == QtCriticalMsg)
        Criticals << message;
}

QString Write(const QString& path, const QString& text)
{
    QFile f(path);
    // EXPECT and not ASSERT, since a failing ASSERT returns without a value and so compiles only
    // in a void function.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    return path;
}

// Picks the two lists through the Browse buttons and presses Ok.
void Convert(pqUserDefinedFileDialog& dialog, const QString& nodes, const QString& elements)
{
    // Answers are used up in the order they were queued, so the node path must be queued first, as
    // its button is clicked first.
    pqUserPromptRecorder prompts;
    prompts.answerPath(nodes);
    prompts.answerPath(elements);
    QTest::mouseClick(dialog.form()->pushButton_nlistFile, Qt::LeftButton);
    QTest::mouseClick(dialog.form()->pushButton_elistFile, Qt::LeftButton);
    // click() needs an enabled button but not a visible one, so this also works on dialogs that
    // were never shown.
    dialog.form()->buttonBox->button(QDialogButtonBox::Ok)->click();
}

// The particle list: one row of four numbers per line.
std::vector<std::vector<double>> ReadOutput()
{
    std::vector<std::vector<double>> rows;
    QFile f(pqUserDefinedFileDialog::outputPath());
    // A file that cannot be opened gives no rows, just as an empty one does. A test that expects
    // an empty list must therefore check separately that the file exists.
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    const QByteArray all = f.readAll();
    // The file is opened without the Text flag, so a carriage return would still be in the bytes
    // here.
    EXPECT_FALSE(all.contains('\r'));
    for (const QByteArray& line : all.split('\n')) {
        if (line.isEmpty())
            continue;
        EXPECT_TRUE(line.endsWith('\t'));
        std::vector<double> row;
        for (const QByteArray& v : line.split('\t'))
            if (!v.isEmpty())
                row.push_back(v.toDouble());
        rows.push_back(row);
    }
    return rows;
}

// A cube of 2 x 2 x 2 unit elements: 27 nodes (ids counting down, so that
// only the line position can name a node), 8 elements.
void WriteCube(const QString& folder, QString& nodes, QString& elements)
{
    QString n, e;
    // Line position of a grid point, counted from 1: (0,0,0) is 1, (1,1,0) is 1 + 1 + 3 = 5 and
    // (2,2,2) is 27. It holds only while the loops below write i fastest and k slowest.
    auto id = [](int i, int j, int k) { return 1 + i + 3 * j + 9 * k; };
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                n += QString("%1 %2 %3 %4\n").arg(100 - id(i, j, k)).arg(i).arg(j).arg(k);
    int count = 0;
    // Each element lists its lower four nodes around the square and then the upper four in the
    // same order. The first one reads 1 2 5 4 10 11 14 13 after its own number.
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                e += QString("%1 %2 %3 %4 %5 %6 %7 %8 %9\n")
                         .arg(++count)
                         .arg(id(i, j, k)).arg(id(i + 1, j, k)).arg(id(i + 1, j + 1, k)).arg(id(i, j + 1, k))
                         .arg(id(i, j, k + 1)).arg(id(i + 1, j, k + 1)).arg(id(i + 1, j + 1, k + 1))
                         .arg(id(i, j + 1, k + 1));
    nodes = Write(folder + "/nodes.txt", n);
    elements = Write(folder + "/elements.txt", e);
}

// Gives each test its own folder for input lists and catches the dialog's critical messages. The
// output path does not depend on that folder, so the list is removed both before and after a test;
// otherwise one left by an earlier test could pass for a new result.
class MeshImport : public EmptyStore
{
protected:
    void SetUp() override
    {
        EmptyStore::SetUp();
        QFile::remove(pqUserDefinedFileDialog::outputPath());
        Criticals.clear();
        m_previous = qInstallMessageHandler(CatchCriticals);
    }
    void TearDown() override
    {
        // The earlier handler goes back first, so that messages from the rest of the clean-up are
        // no longer collected.
        qInstallMessageHandler(m_previous);
        QFile::remove(pqUserDefinedFileDialog::outputPath());
        EmptyStore::TearDown();
    }
    QTemporaryDir dir;

private:
    // The handler that was active before SetUp. A null value handed back to Qt selects its default
    // handler.
    QtMessageHandler m_previous = nullptr;
};
} // namespace

TEST_F(MeshImport, CubeNodesGetTheirShareOfTheElementVolumes)
{
    pqUserDefinedFileDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Select Nlist&Elist File");
    EXPECT_EQ(dialog.size(), QSize(563, 337));
    QString nodes, elements;
    WriteCube(dir.path(), nodes, elements);
    // Shown first, so that the dialog being hidden after Ok means it was closed and not that it
    // never opened.
    dialog.show();
    Convert(dialog, nodes, elements);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(Criticals.isEmpty()) << Criticals.join("\n").toStdString();
    const auto rows = ReadOutput();
    ASSERT_EQ(rows.size(), 27u);
    // Share by the number of coordinates on the cube's middle planes.
    const std::map<int, double> expected = {{0, 0.125}, {1, 0.25}, {2, 0.5}, {3, 1.0}};
    double total = 0;
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 4u);
        // A node with m coordinates on a middle plane belongs to 2^m elements, and each unit
        // element gives an eighth of its volume to each corner. For m = 2 that is 4 / 8 = 0.5.
        // Over the cube the sum is 8 * 0.125 + 12 * 0.25 + 6 * 0.5 + 1 = 8.
        const int middles = (r[1] == 1) + (r[2] == 1) + (r[3] == 1);
        EXPECT_DOUBLE_EQ(r[0], expected.at(middles));
        total += r[0];
    }
    // The shares add up to the cube's volume.
    EXPECT_DOUBLE_EQ(total, 8.0);
}

TEST_F(MeshImport, EmptyListsAndUnusedNodes)
{
    pqUserDefinedFileDialog dialog;
    const QString emptyNodes = Write(dir.path() + "/n0.txt", "");
    const QString emptyElements = Write(dir.path() + "/e0.txt", "");
    Convert(dialog, emptyNodes, emptyElements);
    // Checked before reading, because ReadOutput returns no rows for a missing file too.
    ASSERT_TRUE(QFile::exists(pqUserDefinedFileDialog::outputPath()));
    EXPECT_TRUE(ReadOutput().empty());

    // No element uses these nodes, so they are written with a share of 0 instead of being left
    // out. Fields after the fourth are ignored.
    const QString twoNodes = Write(dir.path() + "/n2.txt", "1 0.5 1.5 2.5\n2 3 4 5 extra fields\n");
    Convert(dialog, twoNodes, emptyElements);
    const auto rows = ReadOutput();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], std::vector<double>({0, 0.5, 1.5, 2.5}));
    EXPECT_EQ(rows[1], std::vector<double>({0, 3, 4, 5}));
    EXPECT_TRUE(Criticals.isEmpty());
}

TEST_F(MeshImport, BadRecordsAndMissingListsWriteNothing)
{
    QString nodes, elements;
    WriteCube(dir.path(), nodes, elements);
    const QString shortNode = Write(dir.path() + "/short-node.txt", "1 0 0 0\n2 1 0\n");
    // The second element names seven nodes instead of eight.
    const QString shortElement = Write(dir.path() + "/short-element.txt", "1 1 2 3 4 5 6 7 8\n2 1 2 3 4 5 6 7\n");
    // Node 28 is one past the 27 lines of the node list.
    const QString outside = Write(dir.path() + "/outside.txt", "1 1 2 5 4 10 11 14 28\n");
    // Positions count from 1, so 0 names no node.
    const QString zero = Write(dir.path() + "/zero.txt", "1 0 2 5 4 10 11 14 13\n");
    struct Case
    {
        QString nodes, elements, message;
    };
    const Case cases[] = {
        {shortNode, elements, "Invalid record in line 2 of '" + shortNode + "'."},
        {nodes, shortElement, "Invalid record in line 2 of '" + shortElement + "'."},
        {nodes, outside, "Invalid record in line 1 of '" + outside + "'."},
        {nodes, zero, "Invalid record in line 1 of '" + zero + "'."},
        {dir.path() + "/none.txt", elements, "Cannot open file for reading."},
        {nodes, dir.path() + "/none.txt", "Cannot open file for reading."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        Criticals.clear();
        // A new dialog for each case, so that no path chosen in an earlier one is left over.
        pqUserDefinedFileDialog dialog;
        Convert(dialog, c.nodes, c.elements);
        // Comparing the whole list also requires that the message came exactly once.
        EXPECT_EQ(Criticals, QStringList({c.message}));
        EXPECT_FALSE(QFile::exists(pqUserDefinedFileDialog::outputPath()));
    }
    // No node list chosen at all.
    Criticals.clear();
    pqUserDefinedFileDialog dialog;
    dialog.form()->buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(Criticals, QStringList({"Cannot open file for reading."}));
    EXPECT_FALSE(QFile::exists(pqUserDefinedFileDialog::outputPath()));
}

TEST_F(MeshImport, ACancelledChooserKeepsTheChosenFile)
{
    QString nodes, elements;
    WriteCube(dir.path(), nodes, elements);
    pqUserDefinedFileDialog dialog;
    pqUserPromptRecorder prompts;
    prompts.answerPath(nodes);
    // The second chooser is cancelled. It must have opened at the file chosen before and must
    // leave that choice in place.
    prompts.answerPath(QString());
    QTest::mouseClick(dialog.form()->pushButton_nlistFile, Qt::LeftButton);
    QTest::mouseClick(dialog.form()->pushButton_nlistFile, Qt::LeftButton);
    EXPECT_EQ(dialog.form()->nlistFileLineEdit->text(), nodes);
    ASSERT_EQ(prompts.requests.size(), 2u);
    EXPECT_EQ(prompts.requests[0].title, "Choose Nlist File");
    EXPECT_EQ(prompts.requests[1].directory, nodes);
    EXPECT_EQ(prompts.requests[0].filter, "Text File (*.txt);;All Files (*)");
    // Typed text is not used; the chosen file is.
    dialog.form()->nlistFileLineEdit->setText("/typed/elsewhere.txt");
    prompts.answerPath(elements);
    QTest::mouseClick(dialog.form()->pushButton_elistFile, Qt::LeftButton);
    EXPECT_EQ(prompts.requests.back().title, "Choose File");
    dialog.form()->buttonBox->button(QDialogButtonBox::Ok)->click();
    // One row for each of the cube's 27 nodes: the list was read from the chosen file, not from
    // the typed path.
    EXPECT_EQ(ReadOutput().size(), 27u);
}

// The particle list is the point file of the solver's "Point" body: a model
// that takes its particles from it is read, built and run by the solver.
TEST_F(MeshImport, TheParticleListIsAPointBodyOfARunningModel)
{
    // The cube at 0.5 mm per element.
    QString n, e;
    {
        QString nodes, elements;
        WriteCube(dir.path(), nodes, elements);
        QFile in(nodes);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        for (const QByteArray& line : in.readAll().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            // Skips the empty piece after the final newline. Coordinates 0, 1 and 2 become 0,
            // 0.0005 and 0.001.
            if (f.size() == 4)
                n += QString("%1 %2 %3 %4\n").arg(QString(f[0])).arg(f[1].toDouble() * 5e-4).arg(f[2].toDouble() * 5e-4).arg(f[3].toDouble() * 5e-4);
        }
        // The elements name nodes by line position, so the same list fits the scaled nodes. Here e
        // holds the path of a file, while n holds text still to be written.
        e = elements;
    }
    pqUserDefinedFileDialog dialog;
    Convert(dialog, Write(dir.path() + "/small.txt", n), e);
    const auto rows = ReadOutput();
    ASSERT_EQ(rows.size(), 27u);

    // The job is written beside the particle list and the solver is started there, because the
    // Geometry names OutPut.txt without a folder.
    const QString work = QFileInfo(pqUserDefinedFileDialog::outputPath()).absolutePath();
    const QString job = work + "/meshed.xmp";
    // The grid runs from -0.001 to 0.002 around a cube from 0 to 0.001, which leaves two cells of
    // 0.0005 free on each side. At speed 10 the cube moves only 1e-5 by the end time.
    Write(job, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide>\n"
               "  <Header><Name value=\"meshed\"/></Header>\n"
               "  <Material name=\"steel\"><ReferenceDensity value=\"7850\"/>"
               "<StrengthModel type=\"IsoElastic\" Young=\"2.0e11\" Poisson=\"0.3\"/></Material>\n"
               "  <Component name=\"meshed\"><Body name=\"cube\" type=\"Point\" material=\"steel\">"
               "<Geometry file=\"OutPut.txt\"/><InitialVelocity vx=\"10\" vy=\"0\" vz=\"0\"/></Body></Component>\n"
               "  <Grid gimp=\"0\"><Cell type=\"regular\"><DCell dx=\"0.0005\" dy=\"0.0005\" dz=\"0.0005\"/>\n"
               "    <XMin value=\"-0.001\" boundary=\"0\"/> <XMax value=\"0.002\" boundary=\"0\"/>\n"
               "    <YMin value=\"-0.001\" boundary=\"0\"/> <YMax value=\"0.002\" boundary=\"0\"/>\n"
               "    <ZMin value=\"-0.001\" boundary=\"0\"/> <ZMax value=\"0.002\" boundary=\"0\"/></Cell></Grid>\n"
               "  <Solution algorithm=\"MUSL\" Integration=\"expl\"><TimeStep factor=\"0.6\"/>"
               "<EndTime value=\"1.0e-6\"/></Solution>\n"
               "  <Output><Console print_time=\"1.0e-7\"/>"
               "<PostProcessing time_interval=\"1.0e-6\" tecplot=\"0\" vtk_data=\"0\" h5part=\"0\" var=\"pres\"/></Output>\n"
               "</Orvantide>\n");

    CParseXMP parser;
    parser.setFile(job.toStdString());
    ASSERT_TRUE(parser.parse());
    ASSERT_EQ(parser.Bodies.size(), 1u);
    std::unique_ptr<CBody> body(CreateBodyByKeyword("Point"));
    std::ostringstream console, log;
    // Collects what the body prints, to be shown if Initial fails.
    body->Console = &console;
    ASSERT_TRUE(body->Initial(parser.Bodies[0], 1, 7850.0, log)) << console.str();
    ASSERT_EQ(body->Particles.size(), 27u);
    double total = 0.0;
    for (size_t i = 0; i < 27; ++i) {
        // Six significant digits in the list.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(body->Particles[i].Position[k], rows[i][static_cast<size_t>(k) + 1], 1e-9);
        // Mass is compared with the list's first value, which is a volume; the density 7850 passed
        // to Initial is not multiplied in at this point. The tolerance is relative because the
        // values are tiny: a corner node has 1.25e-10 / 8 = 1.5625e-11.
        EXPECT_NEAR(body->Particles[i].Mass, rows[i][0], 1e-6 * rows[i][0]);
        total += body->Particles[i].Mass;
    }
    // The first values add up to the cube's volume, (1 mm)^3.
    EXPECT_NEAR(total, 1e-9, 1e-9 * 1e-5);

    QProcess solver;
    solver.setWorkingDirectory(work);
    // The job is named without its .xmp ending, although the file on disk has it.
    solver.start(TOLVAPP_PROGRAM, {work + "/meshed", "-nsteps", "3"});
    ASSERT_TRUE(solver.waitForFinished(300000));
    EXPECT_EQ(solver.exitCode(), 0) << solver.readAllStandardOutput().constData();
    // These files lie beside the particle list and not in the test's own temporary folder, so they
    // are removed by hand.
    for (const char* suffix : {".xmp", ".out", ".sta"})
        QFile::remove(work + "/meshed" + suffix);
}
