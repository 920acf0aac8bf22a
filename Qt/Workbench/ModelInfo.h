#pragma once
// The tools launcher: knows the current job and starts the outside programs
// on its files: the input-file checker, the XML editor, the user's text
// editor on the run log and ParaView on the results. Programs are started
// directly with one argument, never through a shell.
#include "wayfront_export.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>

class pqOptionsDialog;

class WAYFRONT_EXPORT ModelInfo : public QObject
{
    Q_OBJECT
public:
    ModelInfo();
    ~ModelInfo() override;

    // Runs the checker on the input file, its standard output going to
    // "<job>.err" beside it, and waits for it; true when the file passed. A
    // rejected file shows the checker's first line in a window titled
    // "Format error in:  '<file name>'".
    bool CheckDataFile(const QString& file);

    // Folder of the checker and the XML editor (the program's own folder
    // unless a test sets another; empty restores it).
    static QString programFolder();
    static void setProgramFolder(const QString& folder);
    // How long a check may take (30 s unless a test sets another).
    static void setCheckTimeLimit(int milliseconds);
    static int checkTimeLimit();

    // Terminates the XML editor and the text editor (closing the window).
    void terminateEditors();

    // The process objects, for tests.
    QProcess* xmlEditorProcess() const { return m_xmlEditor; }
    QProcess* textEditorProcess() const { return m_textEditor; }
    QProcess* checkerProcess() const { return m_checker; }
    QProcess* paraViewProcess() const { return m_paraView; }

public slots:
    // Stores the current job path (folder, "/", job name; no extension).
    void SetJobName(QString path);
    void onCheckDataFile();
    // Checks that job file and says "Congratulations !" when it passes.
    // incomplete: what the job's save said keeps that file from running
    // (empty: saved whole); a file the checker passes is then not said to
    // have passed alone.
    void onCheckJobFile(const QString& file, const QString& incomplete = QString());
    void onEditInputData();
    void onLogFile();
    void onPostProcessing();

private:
    // Starts the program with its one argument; a program that does not
    // start gives "<role> '<program>' cannot be started !" titled "Error !".
    static bool Start(QProcess* process, const char* role, const QString& program, const QString& argument);
    // Kills a process that still runs and waits for its end.
    static void Kill(QProcess* process);

    QPointer<pqOptionsDialog> m_options;
    QPointer<QProcess> m_xmlEditor;
    QPointer<QProcess> m_textEditor;
    QPointer<QProcess> m_checker;
    QPointer<QProcess> m_paraView;
};
