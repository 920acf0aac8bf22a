/*
 * Lets the user pick a model file and keeps it between sessions. The constructor fills the form
 * from the settings store; later edits and file choices go through the text fields, whose change
 * signals raise changesAvailable. Nothing is stored until applyChanges, which updates
 * CurrentJobPath and writes the settings.
 */
#include "pqApplicationOptions.h"

#include "CreateNewModel.h"
#include "WayfrontShared.h"
#include "pqUserPrompt.h"

#include "ui_pqApplicationOptions.h"

#include <QSettings>

pqApplicationOptions::pqApplicationOptions(QWidget* parent)
    : QWidget(parent), ui(new Ui_pqApplicationOptions)
{
    ui->setupUi(this);
    // Read before the connections, so filling the field emits no changesAvailable.
    readSettings();
    connect(ui->ModelFile, &QLineEdit::textChanged, this, &pqApplicationOptions::changesAvailable);
    connect(ui->XqFile, &QLineEdit::textChanged, this, &pqApplicationOptions::changesAvailable);
    connect(ui->monitorCheckBox, &QCheckBox::toggled, this, &pqApplicationOptions::changesAvailable);
    connect(ui->modelFileButton, &QPushButton::clicked, this, &pqApplicationOptions::importFile);
    connect(ui->rmpFileButton, &QPushButton::clicked, this, &pqApplicationOptions::rmpFile);
}

pqApplicationOptions::~pqApplicationOptions() { delete ui; }

void pqApplicationOptions::readSettings()
{
    QSettings settings("Velmora", "Orvantide");
    ui->ModelFile->setText(settings.value("pos").toString());
    // With nothing stored under "pos", the current job path becomes empty.
    CurrentJobPath = ui->ModelFile->text();
}

void pqApplicationOptions::applyChanges()
{
    CurrentJobPath = ui->ModelFile->text();
    writeSettings();
}

void pqApplicationOptions::writeSettings()
{
    QSettings settings("Velmora", "Orvantide");
    settings.setValue("pos", ui->ModelFile->text());
}

void pqApplicationOptions::importFile()
{
    const QString file = pqUserPrompt::openFileName(this, tr("Choose File"),
                                                    CreateNewModel::instance()->GetWorkFolderPath(),
                                                    tr("XML Files (*.xml);;All Files (*)"));
    // An empty answer keeps the old text.
    if (!file.isEmpty())
        ui->ModelFile->setText(file);
}

void pqApplicationOptions::rmpFile()
{
    // Browsing starts from the model file's path; the choice only fills the field and isn't
    // stored.
    const QString file =
        pqUserPrompt::openFileName(this, tr("Choose File"), ui->ModelFile->text(), tr("Xq FIle (*.xq);;All Files (*)"));
    if (!file.isEmpty())
        ui->XqFile->setText(file);
}
