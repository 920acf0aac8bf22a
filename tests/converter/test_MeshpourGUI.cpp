/*
 * Drives the converter's main window through its widgets: the tests fill the form, click the
 * buttons and compare the status text, the error windows, the recorded boxes and the written
 * particle list. Each window test builds its own Gui, which joins the window to scripted answers
 * for the file choosers and to a scratch folder. An Apply runs from the form fields through
 * reading and converting to the save chooser, so the save answer has to be in place before the
 * click. Error windows are found across the whole application, so they are collected and closed
 * before the next check.
 */
#include "ConverterTestUtil.h"

#include "MainWindow.h"
#include "MeshpourPrompts.h"

#include <QComboBox>
#include <QErrorMessage>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace convertertest;

// The leak checker of sanitizer builds: the font library keeps its caches
// to the end of the process.
extern "C" const char* __lsan_default_suppressions()
{
    // The sanitizer runtime looks this function up by name, hence the C linkage. Each line of the
    // string is one pattern, and a leak is dropped when a frame of its allocation stack matches
    // it, so leaks with no fontconfig frame are still reported.
    return "leak:libfontconfig.so\n";
}

namespace {

// Answers the window's choosers and records its boxes.
struct ScriptedPrompts : MeshpourPrompts
{
    // An empty answer plays the user cancelling the chooser, for opening and for saving alike.
    QString OpenAnswer;
    QString SaveAnswer;
    QString OpenFolder;
    int Saves = 0;
    QStringList Boxes;

    QString openFileName(QWidget*, const QString&, const QString& folder, const QString&) override
    {
        // Kept so that a test can check where the chooser would have started.
        OpenFolder = folder;
        return OpenAnswer;
    }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override
    {
        // Counted even when the answer is a cancel, so zero means the conversion stopped before it
        // asked for a file name.
        ++Saves;
        return SaveAnswer;
    }
    // Title and text are joined with a colon, so "Unable to open file: File too large" in a test
    // is the title "Unable to open file" and the text "File too large". The kind of box is not
    // recorded.
    void message(Box, const QString& title, const QString& text) override { Boxes << title + QStringLiteral(": ") + text; }
};

// The open "Error !" windows as "title: text"; closes and deletes them.
QStringList TakeErrorWindows()
{
    QStringList found;
    // topLevelWidgets() returns a list of its own, so closing a window inside the loop does not
    // disturb the iteration.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QErrorMessage*>(w);
        if (!box || !box->isVisible())
            continue;
        const QTextEdit* text = box->findChild<QTextEdit*>();
        found << box->windowTitle() + QStringLiteral(": ") + (text ? text->toPlainText() : QString());
        box->close();
    }
    // No event loop runs between the steps of a test, so deletions queued by closing are carried
    // out only by this explicit call. Without it the closed windows would pile up until a loop
    // ran.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return found;
}

// Member order matters. Window keeps using the address of Prompts, so Prompts is declared first
// and destroyed after it. Dir is declared last, so the scratch folder object goes first, while the
// destructor body runs before any member is destroyed.
struct Gui
{
    ScriptedPrompts Prompts;
    MainWindow Window;
    std::unique_ptr<QTemporaryDir> Dir = ScratchDir();

    Gui()
    {
        Window.setPrompts(&Prompts);
        Window.show();
    }
    // Closes error windows that a test left open; otherwise the next test's TakeErrorWindows()
    // would find them, since it searches the whole application.
    ~Gui() { TakeErrorWindows(); }

    template <class T>
    T* Find(const char* name)
    {
        // Both the object name and the type must match; T may be a base class, which is how the
        // form test finds buttons and labels alike as QWidget. A miss is recorded as a failure
        // with the name, and the null pointer is still returned.
        T* w = Window.findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Only builds a path in the scratch folder and creates nothing, so tests can also use it for
    // files that must not exist.
    QString Output(const char* name) const { return Dir->filePath(QLatin1String(name)); }
    // Fills the form and presses Apply; the list goes to save (empty: the
    // save is cancelled).
    void Apply(const QString& mesh, const QString& density, const QString& save)
    {
        Find<QLineEdit>("dataFileLineEdit")->setText(mesh);
        Find<QLineEdit>("densityEdit")->setText(density);
        // Set before the click because the save chooser is asked while click() is still running.
        // When click() returns, the outcome can be read at once.
        Prompts.SaveAnswer = save;
        Find<QPushButton>("pushButton_Apply")->click();
    }
    QString Status() { return Find<QTextEdit>("textEdit")->toPlainText(); }
    // split() yields at least one piece even for an empty text, so last() has an element to
    // return.
    QString LastStatusLine() { return Status().split(QLatin1Char('\n')).last(); }
};

TEST(MeshpourGUI, TheFormAsDesigned)
{
    Gui gui;
    EXPECT_EQ(gui.Window.windowTitle(), QStringLiteral("Meshpour"));
    EXPECT_EQ(gui.Window.size(), QSize(358, 501));
    // The maximum equals the current size, so the window cannot be enlarged.
    EXPECT_EQ(gui.Window.maximumSize(), QSize(358, 501));
    const QPixmap picture = gui.Find<QLabel>("label")->pixmap(Qt::ReturnByValue);
    EXPECT_EQ(picture.size(), QSize(271, 141));
    auto* software = gui.Find<QComboBox>("SoftwareSelect");
    // Stops the test here if the count is wrong, because the item checks below rely on two
    // entries.
    ASSERT_EQ(software->count(), 2);
    EXPECT_EQ(software->itemText(0), QStringLiteral("LSDYNA(*.k)"));
    EXPECT_EQ(software->itemText(1), QStringLiteral("ANSYS"));
    EXPECT_EQ(software->currentIndex(), 0);
    EXPECT_EQ(gui.Find<QGroupBox>("groupBox")->title(), QStringLiteral("Status"));
    const struct
    {
        const char* Name;
        const char* Text;
    } texts[] = {{"pushButton_Browse", "Browse"},   {"pushButton_Apply", "Apply"},
                 {"pushButton_Ok", "Ok"},           {"label_2", "Import From"},
                 {"label_4", "Material Density"},   {"label_3", "Path of the data file"}};
    for (const auto& t : texts) {
        // The table mixes buttons and labels, so each widget is fetched as a plain QWidget and
        // cast to both. One that is neither yields an empty string and fails the comparison.
        const QWidget* w = gui.Find<QWidget>(t.Name);
        const auto* button = qobject_cast<const QPushButton*>(w);
        const auto* label = qobject_cast<const QLabel*>(w);
        EXPECT_EQ(button ? button->text() : label ? label->text() : QString(), QLatin1String(t.Text)) << t.Name;
    }

    // Browse puts the chosen file's absolute path in the field; a cancelled
    // chooser leaves the field alone.
    auto* path = gui.Find<QLineEdit>("dataFileLineEdit");
    path->setText(QStringLiteral("start.k"));
    gui.Prompts.OpenAnswer = Fixture("cube.k");
    gui.Find<QPushButton>("pushButton_Browse")->click();
    // The chooser is started from whatever the path field holds at that moment, even a bare file
    // name.
    EXPECT_EQ(gui.Prompts.OpenFolder, QStringLiteral("start.k"));
    EXPECT_EQ(path->text(), QFileInfo(Fixture("cube.k")).absoluteFilePath());
    gui.Prompts.OpenAnswer.clear();
    gui.Find<QPushButton>("pushButton_Browse")->click();
    EXPECT_EQ(path->text(), QFileInfo(Fixture("cube.k")).absoluteFilePath());

    // Ok closes the window.
    gui.Find<QPushButton>("pushButton_Ok")->click();
    EXPECT_FALSE(gui.Window.isVisible());
}

TEST(MeshpourGUI, ConvertsWithTheDensityTwiceTheSame)
{
    Gui gui;
    // The import choice is not consulted: the file is read as a keyword file.
    gui.Find<QComboBox>("SoftwareSelect")->setCurrentIndex(1);
    gui.Apply(Fixture("cube.k"), QStringLiteral("2"), gui.Output("first.txt"));
    // The whole text is compared: after a success the progress lines, which a cancelled save
    // leaves in place, are gone.
    EXPECT_EQ(gui.Status(), QStringLiteral("Grids converted to Particles successfully!"));
    EXPECT_EQ(gui.Prompts.Boxes, QStringList{QStringLiteral("Save Particles: Particles has been saved to file '") +
                                             gui.Output("first.txt") + QStringLiteral("'.")});
    const QByteArray first = ReadAll(gui.Output("first.txt"));
    const QList<QByteArray> lines = first.split('\n');
    // Eight particles, each line ended by a newline, split into nine pieces, the last one empty.
    // Density 2 times the unit cube's volume 1 gives mass 2, and an eighth of it per node is 0.25.
    ASSERT_EQ(lines.size(), 9);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(lines[i].startsWith("0.2500000000         \t")) << lines[i].constData();

    // A second Apply starts from empty lists.
    gui.Apply(Fixture("cube.k"), QStringLiteral("2"), gui.Output("second.txt"));
    EXPECT_EQ(ReadAll(gui.Output("second.txt")), first);
    // Had the second run appended to the first one's nodes, there would be 16.
    EXPECT_EQ(gui.Window.nodes().size(), 8);
    EXPECT_TRUE(TakeErrorWindows().isEmpty());
}

TEST(MeshpourGUI, ReadsWholeDecksAsTheConsoleProgramDoes)
{
    Gui gui;
    gui.Apply(Fixture("deck_full.k"), QStringLiteral("7850"), gui.Output("deck.txt"));
    EXPECT_EQ(gui.Status(),
              QStringLiteral("Left out 4 nodes that no solid element uses.\nGrids converted to Particles successfully!"));
    // Each particle line ends with a newline, so counting newlines counts particles; the four
    // unused nodes are not among the 36.
    EXPECT_EQ(ReadAll(gui.Output("deck.txt")).count('\n'), 36);

    // The mesh of an included file, and a ten-node deck refused.
    gui.Apply(Fixture("include/main.k"), QStringLiteral("1"), gui.Output("included.txt"));
    // An exact match also shows that the status starts afresh with each Apply: the note about
    // left-out nodes from the previous deck is gone.
    EXPECT_EQ(gui.Status(), QStringLiteral("Grids converted to Particles successfully!"));
    EXPECT_EQ(ReadAll(gui.Output("included.txt")).count('\n'), 8);
    gui.Apply(Fixture("ten_nodes.k"), QStringLiteral("1"), gui.Output("ten.txt"));
    const QString refused = QStringLiteral(
        "Line 15: element 1 has more than eight nodes: the cards of *ELEMENT_SOLID (ten nodes) cannot be converted.");
    EXPECT_EQ(TakeErrorWindows(), QStringList{QStringLiteral("Error !: ") + refused});
    EXPECT_EQ(gui.LastStatusLine(), refused);
    EXPECT_FALSE(QFile::exists(gui.Output("ten.txt")));

    // A mesh all in the mirrored sense converts with its absolute volume and
    // says so in the status.
    ASSERT_TRUE(WriteAll(gui.Output("mirrored.k"),
                         ReadAll(Fixture("cube.k"))
                             .replace("       1       1       1       2       4       3       5       6       8       7",
                                      "       1       1       5       6       8       7       1       2       4       3")));
    gui.Apply(gui.Output("mirrored.k"), QStringLiteral("2"), gui.Output("mirrored.txt"));
    EXPECT_EQ(gui.Status(), QStringLiteral("The solid element runs in the mirrored sense: its absolute volume is used.\n"
                                           "Grids converted to Particles successfully!"));
    const QList<QByteArray> lines = ReadAll(gui.Output("mirrored.txt")).split('\n');
    // The absolute volume is 1 again, so the shares are the same 2 * 1 / 8 = 0.25 as for the cube
    // as it stands in the fixture.
    ASSERT_EQ(lines.size(), 9);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(lines[i].startsWith("0.2500000000         \t")) << lines[i].constData();
}

TEST(MeshpourGUI, SmallMassesKeepTheirDigits)
{
    Gui gui;
    gui.Apply(Fixture("cubes_2x2x2.k"), QStringLiteral("7.85e-9"), gui.Output("steel.txt"));
    const QList<QByteArray> lines = ReadAll(gui.Output("steel.txt")).split('\n');
    // Two cubes along each axis give 3 * 3 * 3 = 27 nodes, plus the empty piece after the last
    // newline.
    ASSERT_EQ(lines.size(), 28);
    // Node 14 is the centre, shared by all eight cubes; node 1 a corner.
    EXPECT_TRUE(lines[13].startsWith("7.850000000e-09         \t1.0000000000")) << lines[13].constData();
    // A corner gets one share, 7.85e-9 * 1 / 8 = 9.8125e-10, and the centre adds up eight of them
    // to 7.85e-9. With ten fixed decimals, as in the 0.2500000000 of the unit cube, the corner
    // would shrink to 0.0000000010.
    EXPECT_TRUE(lines[0].startsWith("9.812500000e-10         \t0.0000000000")) << lines[0].constData();
}

TEST(MeshpourGUI, FailuresWriteNothingAndSaySo)
{
    const QString density = QStringLiteral("Material density must be a positive number !");
    Gui gui;
    const QString missing = gui.Output("missing.k");
    const QString gap = gui.Output("gap.k");
    // Drops the card of node 3 while the element still names it, which gives the "missing node"
    // case its mesh.
    ASSERT_TRUE(WriteAll(gap, ReadAll(Fixture("cube.k")).replace(
                                  "       3             0.0             1.0             0.0       0       0\n", "")));
    const struct
    {
        const char* Name;
        QString Mesh;
        QString Density;
        QString Message;
    } cases[] = {
        {"unreadable file", missing, QStringLiteral("1"), QStringLiteral("Unable to open file ") + missing + "!"},
        {"density abc", Fixture("cube.k"), QStringLiteral("abc"), density},
        {"density 0", Fixture("cube.k"), QStringLiteral("0"), density},
        {"density -7850", Fixture("cube.k"), QStringLiteral("-7850"), density},
        {"no density", Fixture("cube.k"), QString(), density},
        {"missing node", gap, QStringLiteral("1"), QStringLiteral("Element 1 refers to the missing node 3.")},
    };
    // The cases share one window. Taking the error windows in each round leaves none for the next,
    // and the four density cases in a row must each open their own window although the text is the
    // same.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        gui.Apply(c.Mesh, c.Density, gui.Output("list.txt"));
        EXPECT_EQ(TakeErrorWindows(), QStringList{QStringLiteral("Error !: ") + c.Message});
        EXPECT_EQ(gui.LastStatusLine(), c.Message);
        EXPECT_FALSE(gui.Status().contains(QLatin1String("successfully")));
        // The counter runs over all cases so far, so zero means none of them got as far as asking
        // for a file name.
        EXPECT_EQ(gui.Prompts.Saves, 0);
        EXPECT_FALSE(QFile::exists(gui.Output("list.txt")));
    }

    // An empty path field: Apply does nothing.
    gui.Find<QTextEdit>("textEdit")->setPlainText(QStringLiteral("before"));
    gui.Apply(QString(), QStringLiteral("1"), gui.Output("list.txt"));
    EXPECT_EQ(gui.Status(), QStringLiteral("before"));
    EXPECT_TRUE(TakeErrorWindows().isEmpty());
}

TEST(MeshpourGUI, ACancelledOrFailedSaveIsNoSuccess)
{
    Gui gui;
    gui.Apply(Fixture("cube.k"), QStringLiteral("1"), QString());
    EXPECT_EQ(gui.Prompts.Saves, 1);
    // The progress lines stay above the final line here, since only a success replaces them.
    EXPECT_EQ(gui.Status(), QStringLiteral("Reading data ...\nConverting data ...\nParticle list not saved."));
    EXPECT_TRUE(gui.Prompts.Boxes.isEmpty());
    EXPECT_TRUE(QDir(gui.Dir->path()).isEmpty());

    // The folder does not exist, so the list cannot be created there. The last check of the test
    // shows that the save does not create the folder either.
    const QString nowhere = gui.Output("no-folder/list.txt");
    gui.Apply(Fixture("cube.k"), QStringLiteral("1"), nowhere);
    // The cancelled save before this one recorded no box, so the single entry belongs to the
    // failed save.
    ASSERT_EQ(gui.Prompts.Boxes.size(), 1);
    EXPECT_TRUE(gui.Prompts.Boxes[0].startsWith(QStringLiteral("Unable to open file: "))) << gui.Prompts.Boxes[0].toStdString();
    EXPECT_EQ(gui.LastStatusLine(), QStringLiteral("Unable to open file ") + nowhere + "!");
    EXPECT_FALSE(gui.Status().contains(QLatin1String("successfully")));
    EXPECT_TRUE(QDir(gui.Dir->path()).isEmpty());
}

// A list that the disk cannot take whole (a file-size limit stands for a
// full disk; the first write goes through in part): the box names why, the
// status says no list was saved and an earlier list stays as it was.
TEST(MeshpourGUI, AFullDiskIsNamedInTheBoxAndKeepsTheEarlierList)
{
    Gui gui;
    const QString list = gui.Output("list.txt");
    const QByteArray earlier = "earlier list\n";
    ASSERT_TRUE(WriteAll(list, earlier));
    // Set only after the earlier list is written, and checked with ASSERT because without a
    // working limit the save would simply succeed.
    FileSizeLimit limit(1024);
    ASSERT_TRUE(limit.Set);
    gui.Apply(Fixture("block_2x3x4.k"), QStringLiteral("1"), list);
    // Lifted before the checks, so that the limit covers the save alone and not what the test
    // itself may write afterwards.
    limit.Restore();
    EXPECT_EQ(gui.Prompts.Boxes, QStringList{QStringLiteral("Unable to open file: File too large")});
    EXPECT_EQ(gui.LastStatusLine(), QStringLiteral("Unable to open file ") + list + "!");
    EXPECT_FALSE(gui.Status().contains(QLatin1String("successfully")));
    EXPECT_EQ(ReadAll(list), earlier);
    // The failed save must leave no second file beside the earlier list.
    EXPECT_EQ(QDir(gui.Dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("list.txt")});
}

// The window's save never replaces a FIFO standing at the chosen name or at
// the end of its link: one that is read gets the list, one that no program
// reads is refused with the reason, and stays a FIFO either way.
TEST(MeshpourGUI, ASaveOntoAFifoWritesThroughItOrSaysWhy)
{
    Gui gui;
    const QString fifo = gui.Output("fifo");
    const QString list = gui.Output("list.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
    ASSERT_TRUE(QFile::link(fifo, list));

    // No reader exists yet. A plain blocking open for writing would wait here for one forever, so
    // the save has to notice this and return with a reason.
    gui.Apply(Fixture("cube.k"), QStringLiteral("1"), list);
    EXPECT_EQ(gui.Prompts.Boxes, QStringList{QStringLiteral("Unable to open file: ") + list +
                                             QStringLiteral(" is a FIFO that no program reads.")});
    EXPECT_EQ(gui.LastStatusLine(), QStringLiteral("Unable to open file ") + list + "!");

    // A reader holds the FIFO open; the small list fits its buffer.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    // O_NONBLOCK lets the open succeed before there is a writer, and keeps the read loop below
    // from hanging. Reader and writer share one thread, so nothing drains the FIFO until Apply has
    // returned.
    ASSERT_GE(reader, 0);
    gui.Prompts.Boxes.clear();
    gui.Apply(Fixture("cube.k"), QStringLiteral("2"), list);
    QByteArray got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<int>(n));
    ::close(reader);
    // The loop has ended on 0, when no writer is left, or on -1; by then the eight particle lines
    // must have arrived.
    EXPECT_EQ(got.count('\n'), 8);
    EXPECT_TRUE(got.startsWith("0.2500000000         \t0.0000000000")) << got.constData();
    EXPECT_TRUE(gui.Status().endsWith(QLatin1String("successfully!")));
    struct stat info;
    // Looks at the FIFO's own path, while the next check covers the link, so replacing either one
    // with a regular file would be caught.
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_TRUE(QFileInfo(list).isSymLink());
}

} // namespace

// Declared outside the unnamed namespace, which is closed and reopened around it: inside, the
// declaration would name a separate function local to this file and the call would not link.
void drawMeshpourScreenshots(const QString& folder);

namespace {

TEST(MeshpourGUI, ScreenshotsShowTheEmptyAndTheConvertedWindow)
{
    auto dir = ScratchDir();
    drawMeshpourScreenshots(dir->path());
    const QImage empty(dir->filePath(QStringLiteral("meshpour-gui.png")));
    const QImage converted(dir->filePath(QStringLiteral("meshpour-gui-converted.png")));
    // An image that could not be loaded has size 0 x 0, so this check also fails when the picture
    // was not written.
    EXPECT_EQ(empty.size(), QSize(358, 501));
    EXPECT_EQ(converted.size(), QSize(358, 501));
    // Compares the pictures' contents; equal ones would mean that the conversion left no visible
    // trace in the window.
    EXPECT_NE(empty, converted);
}

} // namespace
