#include "RestartFile.h"

#include "pqUserPrompt.h"
#include "ui_RestartFile.h"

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

void RestartFile::accept()
{
    m_restartType = ui->xqFilecomboBox->currentIndex();
    QDialog::accept();
}
