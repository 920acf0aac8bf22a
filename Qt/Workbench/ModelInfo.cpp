/*
 * Runs outside programs on the files of the current job. SetJobName stores a path without
 * extension, and the slots append ".xmp", ".out", "_vtu" or ".h5part" to it, so it has to be set
 * before they run. A slot first tests that its files and program are there, then hands one of four
 * long-lived process objects to Start. CheckDataFile blocks until the checker ends or its time
 * limit passes; the editors and ParaView are left running once started. The program folder and the
 * time limit are static, shared by all instances.
 */
#include "ModelInfo.h"

#include "FileExists.h"
#include "WayfrontShared.h"
#include "pqOptionsDialog.h"
#include "pqUserPrompt.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

namespace {

QString& ProgramFolderOverride()
{
    static QString folder;
    return folder;
}

int& CheckLimit()
{
    static int limit = 30000;
    return limit;
}

// Last path section (the text after the last "/").
QString LastSection(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole text.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// First line of a text, without its line end.
QString FirstLine(const QByteArray& text)
{
    QString all = QString::fromLocal8Bit(text);
    const int end = all.indexOf(QLatin1Char('\n'));
    if (end >= 0)
        all.truncate(end);
    // A line ended by "\r\n" still carries its "\r" after the cut at "\n".
    if (all.endsWith(QLatin1Char('\r')))
        all.chop(1);
    return all;
}

} // namespace

ModelInfo::ModelInfo()
{
    // The processes get no parent, and the QPointer members do not own them; a pointer turns null
    // if its object is deleted elsewhere, which is why the slots test it and create a new one.
    m_xmlEditor = new QProcess;
    m_textEditor = new QProcess;
    m_checker = new QProcess;
    m_paraView = new QProcess;
    m_options = new pqOptionsDialog;
}

// The process objects and the programs they run are left alone: the editors
// and ParaView outlive the workbench.
ModelInfo::~ModelInfo() = default;

QString ModelInfo::programFolder()
{
    const QString& folder = ProgramFolderOverride();
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

void ModelInfo::setProgramFolder(const QString& folder)
{
    ProgramFolderOverride() = folder;
}

void ModelInfo::setCheckTimeLimit(int milliseconds)
{
    CheckLimit() = milliseconds;
}

int ModelInfo::checkTimeLimit()
{
    return CheckLimit();
}

void ModelInfo::SetJobName(QString path)
{
    CurrentJobPath = path;
}

void ModelInfo::Kill(QProcess* process)
{
    // QProcess ignores start() while it still runs a program, so callers that reuse an object come
    // through here first. The wait has no time limit; after it the object is ready for a new
    // start.
    if (process && process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(-1);
    }
}

bool ModelInfo::Start(QProcess* process, const char* role, const QString& program, const QString& argument)
{
    process->start(program, QStringList{argument});
    // Waits up to Qt's default of 30 seconds. A false result can also mean that this time ran out,
    // so Kill makes sure nothing is left starting behind the error window.
    if (process->waitForStarted())
        return true;
    Kill(process);
    pqUserPrompt::errorMessage(nullptr, QStringLiteral("Error !"),
                               QString::fromUtf8(role) + QStringLiteral(" '") + program +
                                   QStringLiteral("' cannot be started !"));
    return false;
}

void ModelInfo::terminateEditors()
{
    for (QProcess* p : {m_xmlEditor.data(), m_textEditor.data()}) {
        // terminate() only asks the editor to close and does not wait, so it can still offer to
        // save its changes.
        if (p && p->state() != QProcess::NotRunning)
            p->terminate();
    }
}

bool ModelInfo::CheckDataFile(const QString& file)
{
    const QString folder = programFolder();
    if (!FileExists(folder + QStringLiteral("/Specification.xml"), "Specification file"))
        return false;
    const QString checker = folder + QStringLiteral("/Scrutel");
    if (!FileExists(checker, "XMP Checker"))
        return false;
    if (!m_checker)
        m_checker = new QProcess;
    // A checker left from an earlier check never answers for this one.
    Kill(m_checker);
    // The checker's report lies beside the file it checks.
    const QString errFile =
        (file.endsWith(QLatin1String(".xmp")) ? file.chopped(4) : file) + QStringLiteral(".err");
    // Has to be set before the start to take effect. "/w/a.xmp" reports to "/w/a.err", while a
    // name without that ending keeps its own, as "/w/a.dat.err". Truncate drops the report of an
    // earlier check.
    m_checker->setStandardOutputFile(errFile, QIODevice::Truncate);
    // Standard error stays out of the report file and can be read below when the report is empty.
    m_checker->setProcessChannelMode(QProcess::SeparateChannels);
    if (!Start(m_checker, "XMP Checker", checker, file))
        return false;
    if (!m_checker->waitForFinished(CheckLimit())) {
        // Past its time limit: ended, so that its verdict never reaches a
        // later check.
        Kill(m_checker);
        // A timeout opens no window: the caller gets false and the only trace is this warning.
        qWarning() << "The checker did not finish in time:" << file;
        return false;
    }
    // The exit code means something only after a normal exit, so a crashed checker counts as a
    // rejection whatever its code.
    if (m_checker->exitStatus() == QProcess::NormalExit && m_checker->exitCode() == 0)
        return true;

    QString message;
    QFile err(errFile);
    if (err.open(QIODevice::ReadOnly))
        message = FirstLine(err.readLine());
    // A checker that could not open its files says so on standard error only.
    if (message.isEmpty())
        message = FirstLine(m_checker->readAllStandardError());
    // The window appears even when neither output gave a text; the message is then empty.
    pqUserPrompt::errorMessage(nullptr, QStringLiteral("Format error in:  '") + LastSection(file) + QStringLiteral("'"),
                               message);
    return false;
}

void ModelInfo::onCheckDataFile()
{
    onCheckJobFile(CurrentJobPath + QStringLiteral(".xmp"));
}

void ModelInfo::onCheckJobFile(const QString& file, const QString& incomplete)
{
    if (!FileExists(file, "Data file"))
        return;
    if (!CheckDataFile(file))
        return;
    // Reached only when the format check passed, so the two messages never appear together.
    if (!incomplete.isEmpty()) {
        pqUserPrompt::warning(nullptr, QStringLiteral("Check Input Data"),
                              QStringLiteral("File '") + LastSection(file) +
                                  QStringLiteral("' has passed data format check, but the job was saved incomplete: ") +
                                  incomplete);
        return;
    }
    pqUserPrompt::errorMessage(nullptr, QStringLiteral("Congratulations !"),
                               QStringLiteral("File '") + LastSection(file) +
                                   QStringLiteral("' has passed data format check."));
}

void ModelInfo::onEditInputData()
{
    const QString file = CurrentJobPath + QStringLiteral(".xmp");
    if (!FileExists(file, "Data file"))
        return;
    const QString editor = programFolder() + QStringLiteral("/QXmlEdit");
    if (!QFileInfo(editor).isFile()) {
        pqUserPrompt::errorMessage(nullptr, QStringLiteral("Error !"),
                                   QStringLiteral("The XML editor is not installed: QXmlEdit is not in '%1'.")
                                       .arg(programFolder()));
        return;
    }
    if (!m_xmlEditor)
        m_xmlEditor = new QProcess;
    // An XML editor still open from an earlier call is ended by force, without a chance to save,
    // before the new one starts. onLogFile instead keeps its running editor.
    Kill(m_xmlEditor);
    Start(m_xmlEditor, "XML Editor", editor, file);
}

void ModelInfo::onLogFile()
{
    const QString log = CurrentJobPath + QStringLiteral(".out");
    if (!FileExists(log, "Log file"))
        return;
    if (!ToolIsSet(TextEditor, "text editor"))
        return;
    if (!m_textEditor)
        m_textEditor = new QProcess;
    // An editor started earlier that still runs is kept; nothing new starts.
    if (m_textEditor->state() != QProcess::NotRunning)
        return;
    Start(m_textEditor, "Text editor", TextEditor, log);
}

void ModelInfo::onPostProcessing()
{
    if (!ToolIsSet(ParaViewPath, "post-processor (ParaView)"))
        return;
    // The solver writes its VTK files as "<job>_<step>.vtu" into the folder
    // "<job path>_vtu"; ParaView opens them as the series "<job>_..vtu".
    const QString job = LastSection(CurrentJobPath);
    const QString vtuFolder = CurrentJobPath + QStringLiteral("_vtu");
    // Escaping makes characters such as a dot in the job name match literally. For job "a.b",
    // "a.b_10.vtu" counts, but "axb_10.vtu" and "a.b_x.vtu" do not.
    const QRegularExpression frame(QStringLiteral("^") + QRegularExpression::escape(job) +
                                   QStringLiteral("_[0-9]+\\.vtu$"));
    int frames = 0;
    // A missing folder lists no files, so the count stays 0 and the ".h5part" file is tried next.
    for (const QString& name : QDir(vtuFolder).entryList(QDir::Files))
        frames += frame.match(name).hasMatch() ? 1 : 0;
    QString argument;
    if (frames > 0)
        argument = QStringLiteral("--data=") + vtuFolder + QLatin1Char('/') + job + QStringLiteral("_..vtu");
    else if (QFileInfo::exists(CurrentJobPath + QStringLiteral(".h5part")))
        argument = QStringLiteral("--data=") + CurrentJobPath + QStringLiteral(".h5part");
    else {
        pqUserPrompt::errorMessage(nullptr, QStringLiteral("Error !"),
                                   QStringLiteral(" No simulation results available !"));
        return;
    }
    if (!m_paraView)
        m_paraView = new QProcess;
    // A ParaView started here earlier is closed by force, so the new one opens with the current
    // results.
    Kill(m_paraView);
    Start(m_paraView, "ParaView", ParaViewPath, argument);
}
