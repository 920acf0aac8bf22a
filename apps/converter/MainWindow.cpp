/*
 * Runs a mesh conversion from a form: read the deck, spread the mass over its nodes, save the
 * list. apply drives these steps in order, and they share m_Mesh, which reading fills, computing
 * completes and saving writes out. A step that fails reports it itself and returns false, which
 * ends the chain. File choosers and save messages go through m_Prompts, so they can be answered
 * without real dialogs.
 */
#include "MainWindow.h"

#include "MeshpourPrompts.h"
#include "ui_MainWindow.h"

#include <QErrorMessage>
#include <QFileInfo>
#include <QLocale>
#include <QPixmap>

#include <cmath>

namespace {

MeshpourPrompts& DefaultPrompts()
{
    // Built on first use and shared by every window, so no window may delete it.
    static MeshpourPrompts prompts;
    return prompts;
}

} // namespace

// The window's picture lives in this static library's resources.
static void InitMeshpourResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, hence a static function outside the
    // unnamed one.
    Q_INIT_RESOURCE(MeshpourGUI);
}

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
    , m_Prompts(&DefaultPrompts())
{
    // Must precede the pixmap below, whose ":/" path is looked up in these resources.
    InitMeshpourResources();
    ui->setupUi(this);
    ui->label->setPixmap(QPixmap(QStringLiteral(":/Resources/Icons/UserDefine.PNG")));
    connect(ui->pushButton_Browse, &QPushButton::clicked, this, &MainWindow::openNlistFile);
    connect(ui->pushButton_Apply, &QPushButton::clicked, this, &MainWindow::apply);
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::setPrompts(MeshpourPrompts* prompts)
{
    // The pointer is never null after this, so the other methods use it unchecked.
    m_Prompts = prompts ? prompts : &DefaultPrompts();
}

void MainWindow::paintEvent(QPaintEvent*)
{
}

void MainWindow::openNlistFile()
{
    const QString file = m_Prompts->openFileName(this, tr("Choose the File"), ui->dataFileLineEdit->text(),
                                                 tr("Text File (*.k);;All Files (*)"));
    // A cancelled chooser gives an empty name and leaves the typed path as it was.
    if (!file.isEmpty())
        ui->dataFileLineEdit->setText(QFileInfo(file).absoluteFilePath());
}

void MainWindow::apply()
{
    const QString path = ui->dataFileLineEdit->text();
    if (path.isEmpty())
        return;
    double rho = 0.0;
    // Checked before reading, so a bad density leaves the last mesh untouched. mainCompute parses
    // the field again because it can also be called by itself.
    if (!density(rho)) {
        ui->textEdit->clear();
        fail(tr("Material density must be a positive number !"));
        return;
    }
    ui->textEdit->setPlainText(tr("Reading data ..."));
    if (!readInParticles(path) || !mainCompute() || !saveParticleList())
        return;
    QString status;
    if (m_Mesh.Mirrored)
        status += mirroredNote(m_Mesh.Elements.size()) + QLatin1Char('\n');
    if (m_Mesh.UnusedNodes > 0)
        status += leftOutNote(m_Mesh.UnusedNodes) + QLatin1Char('\n');
    // Replaces the progress lines, with any notes placed before the verdict.
    ui->textEdit->setPlainText(status + tr("Grids converted to Particles successfully!"));
}

bool MainWindow::readInParticles(const QString& path)
{
    QString message;
    // The leading :: selects the free function, which the member of the same name hides.
    switch (::readInParticles(path, m_Mesh, message)) {
    case MeshRead::Read:
        return true;
    case MeshRead::CannotOpen:
        fail(tr("Unable to open file ") + path + QLatin1Char('!'));
        return false;
    case MeshRead::Refused:
        fail(message);
        return false;
    }
    return false;
}

bool MainWindow::mainCompute()
{
    ui->textEdit->setPlainText(tr("Reading data ...") + QLatin1Char('\n') + tr("Converting data ..."));
    double rho = 0.0;
    if (!density(rho)) {
        fail(tr("Material density must be a positive number !"));
        return false;
    }
    QString message;
    if (!::mainCompute(m_Mesh, rho, message)) {
        fail(message);
        return false;
    }
    return true;
}

double MainWindow::EvolumeCalculate(const double (&cell)[8][3]) const
{
    // Without the :: this would call itself without end.
    return ::EvolumeCalculate(cell);
}

bool MainWindow::saveParticleList()
{
    const QString file = m_Prompts->saveFileName(nullptr, tr("Particle list file"), QString(),
                                                 tr("Particle list file (*.txt);;All Files (*)"));
    // Cancelling is no error, so no window opens, but false keeps apply from announcing success.
    if (file.isEmpty()) {
        ui->textEdit->append(tr("Particle list not saved."));
        return false;
    }
    return writeParticleList(file);
}

bool MainWindow::writeParticleList(const QString& path)
{
    QString error;
    if (!::writeParticleList(path, m_Mesh.Nodes, error)) {
        m_Prompts->message(MeshpourPrompts::Box::Warning, tr("Unable to open file"), error);
        ui->textEdit->append(tr("Unable to open file ") + path + QLatin1Char('!'));
        return false;
    }
    m_Prompts->message(MeshpourPrompts::Box::Information, tr("Save Particles"),
                       tr("Particles has been saved to file '") + QFileInfo(path).absoluteFilePath() +
                           QLatin1String("'."));
    return true;
}

bool MainWindow::density(double& value) const
{
    bool ok = false;
    // The C locale makes the decimal sign a point whatever the system's language.
    const double v = QLocale::c().toDouble(ui->densityEdit->text().trimmed(), &ok);
    // Infinity, zero and negatives are refused, and value is then left unchanged.
    if (!ok || !std::isfinite(v) || !(v > 0.0))
        return false;
    value = v;
    return true;
}

void MainWindow::fail(const QString& text)
{
    // showMessage does not wait for the user, so the box must outlive this call; it has no parent
    // and frees itself when closed.
    auto* box = new QErrorMessage;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(tr("Error !"));
    box->showMessage(text);
    ui->textEdit->append(text);
}
