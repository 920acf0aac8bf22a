/*
 * Lets the user pick a kind of restart and its files, and accepts the choice only if the files
 * needed exist. The combo box index decides which file buttons are enabled and, in accept, which
 * names are checked. Callers go through run, which shows the dialog or calls an installed runner
 * instead.
 */
#include "RestartFile.h"

#include "pqUserPrompt.h"
#include "ui_RestartFile.h"

#include <QFileInfo>

namespace {
RestartFile::Runner& CurrentRunner()
{
    static RestartFile::Runner runner;
    return runner;
}
} // namespace

RestartFile::Runner RestartFile::setRunner(Runner runner)
{
    Runner previous = std::move(CurrentRunner());
    CurrentRunner() = std::move(runner);
    return previous;
}

int RestartFile::run()
{
    // exec resets the result itself, but a runner bypasses exec, so a result left by an earlier
    // run is cleared here.
    setResult(QDialog::Rejected);
    const Runner& runner = CurrentRunner();
    return runner ? runner(*this) : exec();
}

RestartFile::RestartFile(const QString& startPath, QWidget* parent)
    : QDialog(parent), ui(new Ui::RestartFile), m_startPath(startPath)
{
    ui->setupUi(this);
    connect(ui->xqFilecomboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &RestartFile::setPushButtonState);
}

RestartFile::~RestartFile()
{
    delete ui;
}

void RestartFile::setPushButtonState(int index)
{
    ui->xqFilepushButton->setEnabled(index == 1 || index == 2);
    ui->rtFilepushButton->setEnabled(index == 2);
}

void RestartFile::on_xqFilepushButton_clicked()
{
    m_xqFile = pqUserPrompt::openFileName(this, QStringLiteral("Open XQ file"), m_startPath,
                                          QStringLiteral("XQ Files (*.xq)"));
    ui->xqFilelineEdit->setText(m_xqFile);
}

void RestartFile::on_rtFilepushButton_clicked()
{
    m_rtFile = pqUserPrompt::openFileName(this, QStringLiteral("Open RT file"), m_startPath,
                                          QStringLiteral("RT Files (*.xmp)"));
    ui->rtFilelineEdit->setText(m_rtFile);
}

// A failed check returns before QDialog::accept, so the dialog stays open and the stored kind is
// unchanged. Kind 0 checks neither file, 1 the XQ file, 2 both.
void RestartFile::accept()
{
    // The names are read from the fields, typed or filled by Browse.
    const int kind = ui->xqFilecomboBox->currentIndex();
    const QString xq = ui->xqFilelineEdit->text().trimmed();
    const QString rt = ui->rtFilelineEdit->text().trimmed();
    const auto missing = [this](const QString& what, const QString& name) {
        pqUserPrompt::errorMessage(this, QStringLiteral("Error !"),
                                   name.isEmpty() ? "No " + what + " is given !"
                                                  : "The " + what + " '" + name + "' does not exist !");
    };
    if (kind >= 1 && !QFileInfo(xq).isFile()) {
        missing(QStringLiteral("XQ file"), xq);
        return;
    }
    if (kind == 2 && !QFileInfo(rt).isFile()) {
        missing(QStringLiteral("RT file"), rt);
        return;
    }
    // A name that the kind does not use is stored unchecked; m_restartType tells which ones were
    // checked.
    m_xqFile = xq;
    m_rtFile = rt;
    m_restartType = kind;
    QDialog::accept();
}
