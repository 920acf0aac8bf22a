// The mesh import dialog: node and element lists to the particle list
// "OutPut.txt", and the records it refuses.
#include "WorkbenchFixtures.h"

#include "pqUserDefinedFileDialog.h"
#include "pqUserPrompt.h"
#include "ui_pqUserDefinedFileDialog.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QPushButton>
#include <QTest>
#include <map>

namespace {
QStringList Criticals;

void CatchCriticals(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg)
        Criticals << message;
}

QString Write(const QString& path, const QString& text)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    return path;
}

// Picks the two lists through the Browse buttons and presses Ok.
void Convert(pqUserDefinedFileDialog& dialog, const QString& nodes, const QString& elements)
{
    pqUserPromptRecorder prompts;
    prompts.answerPath(nodes);
    prompts.answerPath(elements);
    QTest::mouseClick(dialog.form()->pushButton_nlistFile, Qt::LeftButton);
    QTest::mouseClick(dialog.form()->pushButton_elistFile, Qt::LeftButton);
    dialog.form()->buttonBox->button(QDialogButtonBox::Ok)->click();
}

// The particle list: one row of four numbers per line.
std::vector<std::vector<double>> ReadOutput()
{
    std::vector<std::vector<double>> rows;
    QFile f(pqUserDefinedFileDialog::outputPath());
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    const QByteArray all = f.readAll();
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
    auto id = [](int i, int j, int k) { return 1 + i + 3 * j + 9 * k; };
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                n += QString("%1 %2 %3 %4\n").arg(100 - id(i, j, k)).arg(i).arg(j).arg(k);
    int count = 0;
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
        qInstallMessageHandler(m_previous);
        QFile::remove(pqUserDefinedFileDialog::outputPath());
        EmptyStore::TearDown();
    }
    QTemporaryDir dir;

private:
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
    ASSERT_TRUE(QFile::exists(pqUserDefinedFileDialog::outputPath()));
    EXPECT_TRUE(ReadOutput().empty());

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
    const QString shortElement = Write(dir.path() + "/short-element.txt", "1 1 2 3 4 5 6 7 8\n2 1 2 3 4 5 6 7\n");
    const QString outside = Write(dir.path() + "/outside.txt", "1 1 2 5 4 10 11 14 28\n");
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
        pqUserDefinedFileDialog dialog;
        Convert(dialog, c.nodes, c.elements);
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
    EXPECT_EQ(ReadOutput().size(), 27u);
}
