/*
 * Turns a node list and an element list into a table with one row per node: its share of the
 * element volumes, then x, y and z. The user picks the two files first; accepting the dialog then
 * reads and checks both, spreads each element's volume over its eight corners and hands the rows
 * to the importer, which got the output path beforehand. The first unreadable file or bad record
 * is logged and ends the run before writeData.
 */
#include "pqUserDefinedFileDialog.h"

#include "pqUserDefinedFileImport.h"
#include "pqUserPrompt.h"
#include "pqXMLUtil.h"

#include "ui_pqUserDefinedFileDialog.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <QtDebug>
#include <array>
#include <vector>

namespace {
// The lines of a text file; false when it cannot be opened.
bool ReadLines(const QString& path, QStringList& lines)
{
    QFile file(path);
    // A path is empty until a file has been chosen, which counts as a failure here. A file that
    // opens but holds nothing succeeds with no lines.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    while (!in.atEnd())
        lines << in.readLine();
    return true;
}

void InvalidRecord(int line, const QString& file)
{
    // The file name is inserted last, so a percent sequence such as %1 inside it is not taken for
    // a placeholder.
    qCritical().noquote() << QString("Invalid record in line %1 of '%2'.").arg(line).arg(file);
}
} // namespace

pqUserDefinedFileDialog::pqUserDefinedFileDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), ui(new Ui_UserDefinedFileInput), m_import(new pqUserDefinedFileImport)
{
    ui->setupUi(this);
    connect(ui->pushButton_nlistFile, &QPushButton::clicked, this, &pqUserDefinedFileDialog::openNlistFile);
    connect(ui->pushButton_elistFile, &QPushButton::clicked, this, &pqUserDefinedFileDialog::openElistFile);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &pqUserDefinedFileDialog::onaccept);
    connect(this, &pqUserDefinedFileDialog::exportFilePath, m_import, &pqUserDefinedFileImport::setPath);
}

pqUserDefinedFileDialog::~pqUserDefinedFileDialog()
{
    delete m_import;
    delete ui;
}

QString pqUserDefinedFileDialog::outputPath()
{
    return QDir(pqXMLUtil::directoryOf("data").absolutePath() + "/work").absolutePath() + "/OutPut.txt";
}

void pqUserDefinedFileDialog::chooseList(const QString& title, QLineEdit* edit, QString& chosen)
{
    const QString file =
        pqUserPrompt::openFileName(this, title, edit->text(), tr("Text File (*.txt);;All Files (*)"));
    if (file.isEmpty())
        return;
    // onaccept reads this stored path, not the line edit, which shows the choice and gives the
    // next prompt its starting point.
    chosen = file;
    edit->setText(file);
}

void pqUserDefinedFileDialog::openNlistFile()
{
    chooseList(tr("Choose Nlist File"), ui->nlistFileLineEdit, m_nlistFile);
}

void pqUserDefinedFileDialog::openElistFile() { chooseList(tr("Choose File"), ui->elistFileLineEdit, m_elistFile); }

void pqUserDefinedFileDialog::onaccept()
{
    // The connected importer lives in the same thread, so setPath has run by the time emit
    // returns, ahead of writeData.
    emit exportFilePath(outputPath());
    const QRegularExpression blanks("\\s+");

    // Nodes: first value, x, y, z; the line's position is the node's number.
    QStringList lines;
    if (!ReadLines(m_nlistFile, lines)) {
        qCritical("Cannot open file for reading.");
        return;
    }
    m_nodeCount = lines.size();
    std::vector<std::array<double, 4>> nodes(static_cast<size_t>(m_nodeCount));
    for (int i = 0; i < m_nodeCount; ++i) {
        const QStringList fields = lines[i].split(blanks);
        // A blank line splits into a single empty field, so it is rejected too, even at the end of
        // the list.
        if (fields.size() < 4) {
            InvalidRecord(i + 1, m_nlistFile);
            return;
        }
        for (int k = 0; k < 4; ++k)
            nodes[static_cast<size_t>(i)][static_cast<size_t>(k)] = fields[k].toDouble();
        nodes[static_cast<size_t>(i)][0] = 0.0; // becomes the node's volume share
    }

    // Elements: id and the node numbers N1..N8, each in 1..n.
    lines.clear();
    // ReadLines appends, so without the clear above the node lines would be parsed as elements.
    if (!ReadLines(m_elistFile, lines)) {
        qCritical("Cannot open file for reading.");
        return;
    }
    m_elementCount = lines.size();
    std::vector<std::array<int, 8>> elements(static_cast<size_t>(m_elementCount));
    for (int e = 0; e < m_elementCount; ++e) {
        const QStringList fields = lines[e].split(blanks);
        bool valid = fields.size() >= 9;
        for (int k = 0; valid && k < 8; ++k) {
            // Field 0, the id, is skipped. Text that is no integer converts to 0 and fails the
            // range check below, which keeps the later index node - 1 inside nodes.
            const int node = fields[k + 1].toInt(nullptr, 10);
            valid = node >= 1 && node <= m_nodeCount;
            elements[static_cast<size_t>(e)][static_cast<size_t>(k)] = node;
        }
        if (!valid) {
            InvalidRecord(e + 1, m_elistFile);
            return;
        }
    }

    for (const std::array<int, 8>& element : elements) {
        const double* corners[8];
        // Each pointer starts at slot 1 of a node's array, so it addresses x, y, z and leaves out
        // the volume share in slot 0.
        for (int k = 0; k < 8; ++k)
            corners[k] = &nodes[static_cast<size_t>(element[static_cast<size_t>(k)] - 1)][1];
        // Every corner gets an eighth: a volume of 2.0 adds 0.25 to each, and a node common to two
        // such elements ends with 0.5.
        const double share = pqUserDefinedFileImport::eVolumeCalculate(corners) * 0.125;
        for (int k = 0; k < 8; ++k)
            nodes[static_cast<size_t>(element[static_cast<size_t>(k)] - 1)][0] += share;
    }

    // The rows point into nodes, which must therefore stay alive and unresized until writeData
    // returns.
    std::vector<const double*> rows(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        rows[i] = nodes[i].data();
    m_import->writeData(m_nodeCount, 4, rows.data());
    close();
}
