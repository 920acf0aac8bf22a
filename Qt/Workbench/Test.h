#pragma once
// The regression-test window: lists the cases of the test database (or of one
// level) with their descriptor properties, runs the picked ones in this
// process on a worker thread, each in a fresh copy below the output folder,
// and marks each with a check mark or an error icon after comparing its new
// step listing with the reference. A double click on a Status cell opens the
// diff tool on the two listings.
#include "wayfront_export.h"

#include "Multicompute.h"
#include "ui_Test.h"

#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QWidget>

class QAction;
class QContextMenuEvent;
class QDir;
class QTableWidgetItem;

class WAYFRONT_EXPORT Test : public QWidget
{
    Q_OBJECT
public:
    explicit Test(QString folder = QString(), QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    ~Test() override;

    // The thread of the last test run; null before the first.
    Multicompute* thread() const { return testThread; }
    // Limits each case of later runs to this many status reports (0: full runs).
    void setStepLimit(int steps) { m_stepLimit = steps; }

public slots:
    // Search ("&Search"; also the main window's searchFiles).
    void on_findButton_clicked();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    virtual void readSettings();
    virtual void writeSettings();

private slots:
    void on_settingButton_clicked();
    void on_pushButton_clicked();
    void on_browseButton_clicked();
    void addFile(QString file);
    void ItemPressedSlot(QTableWidgetItem* item);
    void ItemDoubleClickedSlot(QTableWidgetItem* item);
    void StartComputation();
    void StartHint(QString hint);
    void compareResults(QString result);
    void caseFailed(QString file, QString message);
    void SelectFiles();
    void DeleteFiles();
    void ContextMenu();
    void stopThread();
    void closeThread();

private:
    void createFilesTable();
    void loadFiles();
    void showFiles(const QDir& directory, const QStringList& files);
    bool computeFiles();
    // Rows whose case's copy is the given input file.
    QList<int> rowsOfTarget(const QString& target) const;
    void setStatus(int row, const QString& icon, const QString& tip = QString());
    void warnParseError(const QString& path, qint64 line, qint64 column, const QString& error);

    Ui_TestClass ui;
    QStringList foundFiles;
    QStringList sourceFiles;
    QStringList targetFiles;
    QPointer<Multicompute> testThread;
    QPointer<QProcess> diffProcess;
    int fileCount = 0;
    QAction* selectAllAction = nullptr;
    QAction* selectNoneAction = nullptr;

    // The row of each case of the current run (parallel to targetFiles).
    QList<int> m_targetRows;
    int m_stepLimit = 0;
};
