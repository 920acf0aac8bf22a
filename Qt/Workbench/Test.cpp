/*
 * Searches a folder for cases, lists them in a table, copies the checked ones to an output folder
 * and runs the copies on a worker thread. The search fills foundFiles and the table in the same
 * order, so a row number also finds the case's path. Starting a run builds three parallel lists of
 * sources, copies and rows; the worker's signals name a copy or its folder, and the slots look it
 * up in these lists to set the icon of the right row. Each run uses a new worker object.
 */
#include "Test.h"

#include "FileExists.h"
#include "FileVisitor.h"
#include "Multicompute.h"
#include "TestLayout.h"
#include "WayfrontShared.h"
#include "XbelReader.h"
#include "pqUserPrompt.h"
#include "pqXMLUtil.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QSettings>
#include <QTableWidgetItem>

#include <clocale>
#include <cstring>

namespace {

const char* const kWaitIcon = ":/pqWidgets/Icons/waitRed.png";
const char* const kSameIcon = ":/pqWidgets/Icons/checkmark.png";
const char* const kErrorIcon = ":/pqWidgets/Icons/errorRed.png";

// Column numbers of filesTable; createFilesTable gives its header labels in the same order.
enum Column { ModelName = 0, Level = 1, Category = 2, Directory = 3, Status = 4 };

// Labels of the property table, one per descriptor element in order.
const char* const kPropertyLabels[] = {"CreateTime",    "Version", "Level",          "Title", "Description",
                                       "Category",      "Material", "Eos",           "Shapefunction", "Fail",
                                       "Updatestress",  "Adap",    "Vtype",          "Grid",  "Contact"};

QSettings Store() { return QSettings(QStringLiteral("Velmora"), QStringLiteral("Orvantide")); }

} // namespace

Test::Test(QString folder, QWidget* parent, Qt::WindowFlags f) : QWidget(parent, f)
{
    // In-process runs read numbers as the console solver does: with the C
    // library's own decimal point, whatever locale the application set.
    if (std::strcmp(std::localeconv()->decimal_point, ".") != 0)
        std::setlocale(LC_NUMERIC, "C");

    // setupUi also connects the on_..._clicked slots by name; the other buttons are connected by
    // hand below.
    ui.setupUi(this);
    createFilesTable();

    // Defaults come first: readSettings replaces a field only where a stored value is non-empty.
    // It is virtual, but called from the constructor it runs this class's version even for a
    // derived window.
    ui.outputEdit->setText(QDir::tempPath());
    ui.inputEdit->setText(pqXMLUtil::directoryOf(QStringLiteral("data/TestDatabase")).absolutePath());
    readSettings();
    // The folder asked for (the Test menu's level) wins over the one stored
    // when the last window closed.
    const QDir data = pqXMLUtil::directoryOf(QStringLiteral("data"));
    // A relative folder is taken below data; one that is not a directory is ignored, and the field
    // keeps the stored or default path.
    if (!folder.isEmpty() && QFileInfo(data.absoluteFilePath(folder)).isDir())
        ui.inputEdit->setText(QDir::cleanPath(data.absoluteFilePath(folder)));

    connect(ui.filesTable, &QTableWidget::itemPressed, this, &Test::ItemPressedSlot);
    connect(ui.filesTable, &QTableWidget::itemDoubleClicked, this, &Test::ItemDoubleClickedSlot);
    connect(ui.selectButton, &QPushButton::clicked, this, &Test::ContextMenu);
    connect(ui.computeButton, &QPushButton::clicked, this, &Test::StartComputation);
    connect(ui.stopButton, &QPushButton::clicked, this, &Test::closeThread);
    ui.infoDockWidget->setWidget(ui.infoTableWidget);

    selectAllAction = new QAction(tr("Select ALL"), this);
    connect(selectAllAction, &QAction::triggered, this, &Test::SelectFiles);
    selectNoneAction = new QAction(tr("Select None"), this);
    connect(selectNoneAction, &QAction::triggered, this, &Test::DeleteFiles);
}

Test::~Test()
{
    // stop only asks; wait blocks until run has returned. The thread object is created without a
    // parent, so it has to be deleted here.
    if (testThread) {
        testThread->stop();
        testThread->wait();
        delete testThread;
    }
    if (diffProcess) {
        diffProcess->kill();
        diffProcess->waitForFinished(3000);
        delete diffProcess;
    }
}

void Test::createFilesTable()
{
    QTableWidget* t = ui.filesTable;
    t->setRowCount(0);
    t->setColumnCount(5);
    t->setHorizontalHeaderLabels({tr("Model Name"), tr("Level"), tr("Category"), tr("Directory"), tr("Status")});
    for (int c : {ModelName, Level, Category, Status})
        t->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    t->horizontalHeader()->setSectionResizeMode(Directory, QHeaderView::Stretch);
    // A long folder shows its start and its end, the case's own folder.
    t->setTextElideMode(Qt::ElideMiddle);
    t->verticalHeader()->hide();
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);

    QTableWidget* info = ui.infoTableWidget;
    info->setColumnCount(2);
    info->setRowCount(15);
    info->setHorizontalHeaderLabels({tr("Property"), tr("Value")});
    info->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    info->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    info->verticalHeader()->hide();
    info->setEditTriggers(QAbstractItemView::NoEditTriggers);
    info->setSelectionMode(QAbstractItemView::NoSelection);
    info->setShowGrid(true);
    // All 15 rows get a value item now, because ItemPressedSlot writes to these items without
    // testing for null. The count matches kPropertyLabels.
    for (int i = 0; i < 15; ++i) {
        info->setItem(i, 0, new QTableWidgetItem(QLatin1String(kPropertyLabels[i]) + QLatin1Char(':')));
        info->setItem(i, 1, new QTableWidgetItem(QString()));
    }
}

void Test::readSettings()
{
    const QSettings s = Store();
    const QString input = s.value(QStringLiteral("Test Directory")).toString();
    const QString output = s.value(QStringLiteral("Output Directory")).toString();
    if (!input.isEmpty())
        ui.inputEdit->setText(input);
    if (!output.isEmpty())
        ui.outputEdit->setText(output);
}

void Test::writeSettings()
{
    QSettings s = Store();
    s.setValue(QStringLiteral("Test Directory"), ui.inputEdit->text());
    s.setValue(QStringLiteral("Output Directory"), ui.outputEdit->text());
}

void Test::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(selectAllAction);
    menu.addAction(selectNoneAction);
    menu.exec(event->globalPos());
}

void Test::ContextMenu()
{
    // A button click carries no position, so the menu opens at the cursor.
    QMenu menu(this);
    menu.addAction(selectAllAction);
    menu.addAction(selectNoneAction);
    menu.exec(QCursor::pos());
}

void Test::SelectFiles()
{
    for (int r = 0; r < ui.filesTable->rowCount(); ++r)
        ui.filesTable->item(r, ModelName)->setCheckState(Qt::Checked);
}

// Only clears the check marks; the rows and the files stay.
void Test::DeleteFiles()
{
    for (int r = 0; r < ui.filesTable->rowCount(); ++r)
        ui.filesTable->item(r, ModelName)->setCheckState(Qt::Unchecked);
}

void Test::on_browseButton_clicked()
{
    const QString dir = pqUserPrompt::existingDirectory(this, tr("Find Files"), ui.inputEdit->text());
    if (!dir.isEmpty())
        ui.inputEdit->setText(dir);
}

void Test::on_settingButton_clicked()
{
    const QString dir = pqUserPrompt::existingDirectory(this, tr("Output Files"), QDir::currentPath());
    if (!dir.isEmpty())
        ui.outputEdit->setText(dir);
}

void Test::on_pushButton_clicked()
{
    writeSettings();
    close();
}

void Test::on_findButton_clicked()
{
    loadFiles();
    FileVisitor visitor(QStringLiteral("*.xmp"), true, false);
    // processEntry reports matches through foundFile and addFile collects them, so showFiles may
    // run only after it returns. The visitor is local, and the connection ends with it.
    connect(&visitor, &FileVisitor::foundFile, this, &Test::addFile);
    visitor.processEntry(ui.inputEdit->text());
    showFiles(QDir(ui.inputEdit->text()), foundFiles);
}

// Rows and foundFiles are emptied together, since row r is taken to show foundFiles[r] elsewhere.
void Test::loadFiles()
{
    ui.filesTable->setRowCount(0);
    foundFiles.clear();
}

void Test::addFile(QString file)
{
    foundFiles.append(file);
}

void Test::warnParseError(const QString& path, qint64 line, qint64 column, const QString& error)
{
    pqUserPrompt::warning(this, tr("QXmlStream Infomation"),
                          tr("Parse error in file %1 at line %2, colume %3:\n%4")
                              .arg(path)
                              .arg(line)
                              .arg(column)
                              .arg(error));
}

void Test::showFiles(const QDir& /*directory*/, const QStringList& files)
{
    fileCount = 0;
    for (const QString& path : files) {
        const QString descriptor = TestLayout::withExtension(path, QStringLiteral("xml"));
        QFile file(descriptor);
        XbelReader reader;
        // If the file did not open, the reader has seen nothing, so the message comes from the
        // file; otherwise it comes from the reader.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || !reader.read(&file)) {
            const QString error = file.isOpen() ? reader.errorString() : file.errorString();
            warnParseError(descriptor, reader.lineNumber(), reader.columnNumber(), error);
            // Listing ends at the first bad descriptor. Skipping just that one would shift the
            // later rows against foundFiles, which computeFiles and the double click index by row.
            return;
        }
        const QFileInfo info(path);
        const int row = ui.filesTable->rowCount();
        ui.filesTable->insertRow(row);
        // Takes the text up to the first dot, so beam.xmp is listed as beam; ItemPressedSlot adds
        // .xml to it again.
        auto* name = new QTableWidgetItem(info.fileName().section(QLatin1Char('.'), 0, 0));
        name->setFlags(name->flags() | Qt::ItemIsUserCheckable);
        name->setCheckState(Qt::Checked);
        ui.filesTable->setItem(row, ModelName, name);
        // Values 2 and 5 are the level and the category, by their places in kPropertyLabels.
        ui.filesTable->setItem(row, Level, new QTableWidgetItem(reader.values.value(2)));
        ui.filesTable->setItem(row, Category, new QTableWidgetItem(reader.values.value(5)));
        auto* directory = new QTableWidgetItem(info.path());
        directory->setToolTip(info.path());
        ui.filesTable->setItem(row, Directory, directory);
        // An empty item is put in now so that setStatus has something to mark.
        auto* status = new QTableWidgetItem(QString());
        status->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        ui.filesTable->setItem(row, Status, status);
        ++fileCount;
    }
}

void Test::ItemPressedSlot(QTableWidgetItem* item)
{
    if (!item)
        return;
    // The descriptor is read afresh from the folder and name the row shows; its values are not
    // kept from the search.
    const int row = item->row();
    const QString path = ui.filesTable->item(row, Directory)->text() + QLatin1Char('/') +
                         ui.filesTable->item(row, ModelName)->text() + QStringLiteral(".xml");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        pqUserPrompt::warning(this, tr("QXmlStream Infomation"),
                              tr("Cannot read file %1:\n%2.").arg(path, file.errorString()));
        return;
    }
    XbelReader reader;
    if (!reader.read(&file)) {
        warnParseError(path, reader.lineNumber(), reader.columnNumber(), reader.errorString());
        return;
    }
    for (int i = 0; i < reader.values.size() && i < 15; ++i)
        ui.infoTableWidget->item(i, 1)->setText(reader.values[i]);
    ui.infoTableWidget->show();
}

// Copies the checked cases below the output folder and fills sourceFiles, targetFiles and
// m_targetRows in step: entry i of each is about the same case. A false return means that the
// folders overlap and nothing was copied; a case that cannot be copied is just marked and left
// out.
bool Test::computeFiles()
{
    targetFiles.clear();
    sourceFiles.clear();
    m_targetRows.clear();
    const QString root = ui.inputEdit->text();
    const QString out = ui.outputEdit->text();
    // Nothing is written into the folder under test, nor anywhere in the
    // database that holds it.
    QString overlap = TestLayout::overlapError(root, out);
    if (overlap.isEmpty())
        overlap = TestLayout::overlapError(pqXMLUtil::directoryOf(QStringLiteral("data/TestDatabase")).absolutePath(), out);
    if (!overlap.isEmpty()) {
        pqUserPrompt::errorMessage(nullptr, QStringLiteral("Error !"), overlap);
        return false;
    }
    for (int r = 0; r < ui.filesTable->rowCount() && r < foundFiles.size(); ++r) {
        if (ui.filesTable->item(r, ModelName)->checkState() != Qt::Checked)
            continue;
        const QString source = foundFiles[r];
        const QString target = TestLayout::mirroredPath(source, root, out);
        if (target.isEmpty() || !TestLayout::copyCase(source, target)) {
            setStatus(r, QLatin1String(kErrorIcon), QStringLiteral("*** Error *** Cannot copy ") + source + QStringLiteral(" !"));
            continue;
        }
        sourceFiles.append(source);
        targetFiles.append(target);
        // With rows 0 and 2 checked and both copied, m_targetRows holds 0 and 2, so entry 1 of the
        // lists belongs to row 2.
        m_targetRows.append(r);
    }
    return true;
}

void Test::StartComputation()
{
    // During a run the lists must stay as they are, because the worker's signals are matched
    // against them; computeFiles would clear them.
    if (testThread && testThread->isRunning())
        return;
    if (!computeFiles())
        return;
    if (testThread)
        delete testThread;
    // A new object is made for each run, because the stop flag of a Multicompute stays set once
    // raised.
    testThread = new Multicompute;
    // These signals are emitted in run on the worker thread while this window lives in the GUI
    // thread, so Qt queues them and the slots may touch widgets.
    connect(testThread, &Multicompute::testingStart, this, &Test::StartHint);
    connect(testThread, &Multicompute::compareFile, this, &Test::compareResults);
    connect(testThread, &Multicompute::caseFailed, this, &Test::caseFailed);
    connect(testThread, &Multicompute::endThread, this, &Test::stopThread);
    // The button waits for finished, not endThread: endThread is emitted inside run, when
    // isRunning is still true and a click would do nothing.
    connect(testThread, &QThread::finished, this, [this] { ui.computeButton->setEnabled(true); });
    // run reads the limit and the list without a lock, so both are set before start.
    testThread->setStepLimit(m_stepLimit);
    testThread->setMessage(targetFiles);
    ui.computeButton->setEnabled(false);
    testThread->start();
}

QList<int> Test::rowsOfTarget(const QString& target) const
{
    QList<int> rows;
    for (int i = 0; i < targetFiles.size(); ++i)
        if (targetFiles[i] == target)
            rows.append(m_targetRows[i]);
    return rows;
}

void Test::setStatus(int row, const QString& icon, const QString& tip)
{
    QTableWidgetItem* item = ui.filesTable->item(row, Status);
    if (!item)
        return;
    item->setIcon(QIcon(icon));
    item->setToolTip(tip);
}

void Test::StartHint(QString hint)
{
    // The signal carries the folder only, so every case of the run in that folder gets the waiting
    // mark.
    for (int i = 0; i < targetFiles.size(); ++i)
        if (QFileInfo(targetFiles[i]).path() == hint)
            setStatus(m_targetRows[i], QLatin1String(kWaitIcon));
}

void Test::compareResults(QString result)
{
    for (int i = 0; i < targetFiles.size(); ++i) {
        // The signal names the new listing, so each target is turned into its .sta name to find
        // the row; the reference lies beside the source case.
        if (TestLayout::withExtension(targetFiles[i], QStringLiteral("sta")) != result)
            continue;
        const QString reference = TestLayout::withExtension(sourceFiles[i], QStringLiteral("sta"));
        const bool same = TestLayout::sameListing(result, reference, m_stepLimit > 0);
        setStatus(m_targetRows[i], QLatin1String(same ? kSameIcon : kErrorIcon));
    }
}

void Test::caseFailed(QString file, QString message)
{
    for (int row : rowsOfTarget(file))
        setStatus(row, QLatin1String(kErrorIcon), message);
}

void Test::stopThread() {}

void Test::closeThread()
{
    // Only asks and does not wait, which would freeze the window; the compute button comes back
    // once the thread has finished.
    if (testThread && testThread->isRunning())
        testThread->stop();
}

void Test::ItemDoubleClickedSlot(QTableWidgetItem* item)
{
    if (!ToolIsSet(DiffTool, "diff tool"))
        return;
    if (!item || item->column() != Status)
        return;
    const int row = item->row();
    if (row >= foundFiles.size())
        return;
    const QString reference = TestLayout::withExtension(foundFiles[row], QStringLiteral("sta"));
    if (!FileExists(reference, "State file"))
        return;
    // The path is worked out from the folder fields as they read now and not from targetFiles, so
    // a listing left by an earlier run can be opened too.
    const QString target = TestLayout::mirroredPath(foundFiles[row], ui.inputEdit->text(), ui.outputEdit->text());
    const QString listing = TestLayout::withExtension(target, QStringLiteral("sta"));
    if (!FileExists(listing, "State file"))
        return;
    if (!diffProcess)
        diffProcess = new QProcess(this);
    diffProcess->start(DiffTool, {reference, listing});
}
