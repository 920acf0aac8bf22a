#include "pqUserDefinedSourceDialog.h"

#include "CreateNewModel.h"
#include "pqBodyPropertyPass.h"
#include "pqCmodal.h"
#include "pqNumberField.h"
#include "pqUserPrompt.h"
#include "pqXMLUtil.h"
#include "ui_pqUserDefinedSourceDialog.h"
#include "vtkUserDefinedDataActor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QRegularExpression>
#include <QTextStream>

#include <cerrno>
#include <cstring>
#include <vtkPoints.h>

pqUserDefinedSourceDialog::pqUserDefinedSourceDialog()
    : LathwerkBodyDialog("Point", "Body"), ui(std::make_unique<Ui::UserDefinedDialog>())
{
    ui->setupUi(this);
    m_points = vtkUserDefinedDataActor::New();
    Binding b;
    b.loads = {"groupBox_2", {"lineEdit_13", "lineEdit_16", "lineEdit_18"},
               {"lineEdit_14", "lineEdit_17", "lineEdit_15"}, "lineEdit_25", "groupBox_11"};
    b.columnWidth = 0;
    b.pictures = {{ui->label_20, ":/Resources/Icons/UserDefine.PNG"}};
    b.materialColours = false;
    b.followsComponentVisibility = false;
    bind(m_points, b);
    connect(ui->pushButton_nlistFile, &QPushButton::clicked, this, &pqUserDefinedSourceDialog::openNlistFile);
    connect(ui->nlistFileLineEdit, &QLineEdit::textEdited, this, [this] { m_typed = true; });
}

pqUserDefinedSourceDialog::~pqUserDefinedSourceDialog() = default;

bool pqUserDefinedSourceDialog::hasInlineList() const { return m_inlineList != nullptr; }

QString pqUserDefinedSourceDialog::workFolder() const
{
    const CreateNewModel* header = m_modal ? m_modal->getCurrentHeader() : nullptr;
    return header ? header->GetWorkFolderPath() : QString();
}

QString pqUserDefinedSourceDialog::jobFolder() const
{
    const CreateNewModel* header = m_modal ? m_modal->getCurrentHeader() : nullptr;
    return header ? QFileInfo(header->getFilePath()).absolutePath() : QString();
}

void pqUserDefinedSourceDialog::openNlistFile()
{
    const QString chosen = pqUserPrompt::openFileName(this, "Choose the Particles List File",
                                                    ui->nlistFileLineEdit->text(),
                                                    "Text File (*.txt);;All Files (*)");
    if (chosen.isEmpty())
        return;
    ui->nlistFileLineEdit->setText(QFileInfo(chosen).absoluteFilePath());
    // The view frames the list chosen, which may lie far from the camera.
    if (readInParticles(chosen) && m_modal)
        m_modal->resetCamera();
}

bool pqUserDefinedSourceDialog::readInParticles(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        pqUserPrompt::errorMessage(nullptr, "Error !", "Unable to open file " + path + "!");
        return false;
    }
    static const QRegularExpression separators("[ ,]+");
    QVector<Particle> read;
    QTextStream in(&file);
    int number = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().simplified();
        ++number;
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(separators);
        if (fields.size() != 4) {
            // The file and the line, so that the user can find it.
            pqUserPrompt::errorMessage(nullptr, "Error !",
                                       "There is error in the file format ! '" + QFileInfo(path).absoluteFilePath() +
                                           "', line " + QString::number(number) + ": '" + line +
                                           "' does not give four values (mass x y z).");
            return false;
        }
        Particle p;
        for (int i = 0; i < 4; ++i)
            p[static_cast<size_t>(i)] = pqBodyPropertyPass::toValue(fields[i]);
        read.push_back(p);
    }
    m_particles = read;
    m_inlineList.reset();
    m_source = QFileInfo(path).absoluteFilePath();
    m_typed = false;
    showParticles();
    return true;
}

void pqUserDefinedSourceDialog::showParticles()
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (const Particle& p : m_particles)
        points->InsertNextPoint(p[1], p[2], p[3]);
    m_shown = points; // the actor does not hold the set
    m_points->SetPoints(m_shown);
    m_points->SetType();
    redraw();
}

bool pqUserDefinedSourceDialog::writeParticles(QString path)
{
    m_writeFailed = false;
    const QFileInfo info(path);
    if (info.exists() &&
        pqUserPrompt::message(nullptr, pqPromptRequest::Question, "Save Particles",
                              "File '" + info.fileName() + "' exists !", "Are you sure to over write ?",
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    // The copy is written beside the old file and takes its place only when
    // the whole of it was written: a failed write keeps the old file. It is
    // written unbuffered, so that a refused write reports the system's reason.
    QSaveFile file(path);
    if (info.isDir() || !file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        m_writeFailed = true;
        pqUserPrompt::errorMessage(nullptr, "Error !", "Unable to open file " + path + "!");
        return false;
    }
    // The shortest text that reads back to the same number, so that the
    // solver gets the particles exactly as read.
    QByteArray text;
    for (const Particle& p : m_particles) {
        for (double v : p)
            text += QString::number(v, 'g', QLocale::FloatingPointShortest).toLatin1() + "   ";
        text += '\n';
    }
    qint64 written = 0;
    while (written < text.size()) {
        const qint64 n = file.write(text.constData() + written, text.size() - written);
        if (n <= 0)
            break;
        written += n;
    }
    if (written < text.size() || !file.commit()) {
        const int code = errno;
        // Where the file layer kept no reason, the system's last one.
        QString why = file.errorString();
        if ((file.error() == QFileDevice::NoError || why == QLatin1String("Unknown error")) && code != 0)
            why = QString::fromLocal8Bit(std::strerror(code));
        file.cancelWriting();
        m_writeFailed = true;
        pqUserPrompt::errorMessage(nullptr, "Error !",
                                   "The particles could not be saved to file '" + info.absoluteFilePath() + "': " +
                                       why + ". The file is left as it was.");
        return false;
    }
    pqUserPrompt::information(nullptr, "Save Particles",
                              "Particles has been saved to file '" + info.absoluteFilePath() + "'.");
    return true;
}

void pqUserDefinedSourceDialog::writeGeometry(LathwerkXmlElement* body)
{
    // A list written in the file itself stays there.
    if (m_inlineList) {
        body->addNestedElement(m_inlineList->clone());
        return;
    }
    const QString shown = ui->nlistFileLineEdit->text();
    const QString name = QFileInfo(shown).fileName();
    LathwerkXmlElement* geometry = body->addNestedElement("Geometry");
    // A saved job names the copy in its folder. The tree of comparison names
    // the list as shown (as the file named it, after a load), so that a list
    // read from elsewhere counts as changed and its copy is named at saving.
    geometry->setAttribute("file", pqCmodal::writingSnapshot() ? shown : name);
    if (pqCmodal::writingSnapshot())
        return;
    // Without a list chosen there is nothing to copy: the job is still
    // written, said incomplete (the checker and the solver name the empty file).
    if (name.isEmpty()) {
        if (m_modal)
            m_modal->noteIncomplete(bodyName() + ": no particle list is chosen.", pqNumberField::Both);
        return;
    }
    // A path typed into the field is read as Browse reads a list chosen,
    // where the solver reads it (a relative one from the job's folder); a
    // path that cannot be read leaves no list, rather than the one before.
    if (m_typed) {
        const QString typed = QFileInfo(shown).isAbsolute() ? shown : QDir(jobFolder()).filePath(shown);
        if (!readInParticles(typed)) {
            m_particles.clear();
            m_source.clear();
            m_typed = false;
        }
    }
    const QString target = QDir(workFolder()).filePath(name);
    // A list that was never read has nothing to copy: an empty copy would
    // pass for the list. The job is written naming it, and said incomplete.
    if (m_particles.isEmpty()) {
        if (m_modal)
            m_modal->noteIncomplete(bodyName() + ": its particle list '" + ui->nlistFileLineEdit->text() +
                                    "' was not read, so no copy of it was written to '" + target + "'.",
                                    pqNumberField::Solver);
        return;
    }
    // The list read from the work folder itself is there already: nothing
    // to copy, nothing to ask.
    const QString source = QFileInfo(m_source).canonicalFilePath();
    if (!source.isEmpty() && source == QFileInfo(target).canonicalFilePath())
        return;
    // A failed copy fails the save: it is said once, and no further copy is made.
    if (m_modal && m_modal->sideFileHasFailed())
        return;
    if (writeParticles(target))
        return;
    if (m_writeFailed) {
        if (m_modal)
            m_modal->sideFileFailed();
        return;
    }
    // The copy was declined: the file of that name in the work folder is
    // another list, so the job keeps naming the list it read, where it is.
    if (!m_source.isEmpty())
        geometry->setAttribute("file", m_source);
}

void pqUserDefinedSourceDialog::readGeometry(const LathwerkXmlElement* body)
{
    const LathwerkXmlElement* g = pqXMLUtil::FindNestedElementByName(body, "Geometry");
    const std::optional<QString> file = g ? g->attribute("file") : std::nullopt;
    if (g && !file && g->nestedElementCount() > 0) {
        // Points given in the file: "mass", "x", "y", "z" of each child.
        QVector<Particle> read;
        for (int i = 0; i < g->nestedElementCount(); ++i) {
            const LathwerkXmlElement* p = g->nestedElement(i);
            const char* const names[4] = {"mass", "x", "y", "z"};
            Particle particle;
            for (int k = 0; k < 4; ++k)
                particle[static_cast<size_t>(k)] =
                    pqBodyPropertyPass::toValue(p->attribute(names[k]).value_or(QString()));
            read.push_back(particle);
        }
        m_particles = read;
        m_inlineList = g->clone();
        showParticles();
        return;
    }
    if (!file)
        return;
    ui->nlistFileLineEdit->setText(*file);
    // Read where the solver reads it: an absolute path as it is, a relative
    // one from the job's folder.
    readInParticles(QFileInfo(*file).isAbsolute() ? *file : QDir(jobFolder()).filePath(*file));
}

void pqUserDefinedSourceDialog::OutPutBody(LathwerkXmlElement* body)
{
    SetItemName(body->attribute("name").value_or(QString()));
    LathwerkBodyDialog::OutPutBody(body);
}
