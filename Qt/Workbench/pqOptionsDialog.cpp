/*
 * Carries the workbench settings between the QSettings store, the shared values and the dialog's
 * widgets. Loading runs from the store through the shared values to the widgets; an edit stays in
 * the widgets until Apply copies it back, saves it and signals the two check states. Saving reads
 * the shared values and not the widgets, so a change made only in a widget is not stored before
 * Apply. The recent files and the background colour bypass the widgets and live in this object's
 * members.
 */
#include "pqOptionsDialog.h"

#include "WayfrontShared.h"
#include "pqUserPrompt.h"

#include "ui_pqOptionsDialog.h"

#include <QSettings>

namespace {
// QSettings finds the store by this pair, so loading and saving must use the same two names;
// changing either one leaves the settings saved so far unread.
const char* kOrganisation = "Velmora";
const char* kApplication = "Orvantide";
} // namespace

pqOptionsDialog::pqOptionsDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui_SettingDialog)
{
    ui->setupUi(this);
    ui->ApplyButton->setEnabled(false);
    readSettings();
    // Connected after loading, so that loading does not ask for Apply.
    for (QLineEdit* edit : {ui->workingPathEdit, ui->textEdit, ui->ParaViewEdit, ui->diffTool_textEdit})
        connect(edit, &QLineEdit::textChanged, this, &pqOptionsDialog::setApplyNeeded);
    connect(ui->monitorCheckBox, &QCheckBox::toggled, this, &pqOptionsDialog::setApplyNeeded);
    connect(ui->dataCheckBox, &QCheckBox::toggled, this, &pqOptionsDialog::setApplyNeeded);
    connect(ui->textEditButton, &QPushButton::clicked, this, &pqOptionsDialog::textEditor);
    connect(ui->workingPathButton, &QPushButton::clicked, this, &pqOptionsDialog::workingPath);
    connect(ui->ParaViewButton, &QPushButton::clicked, this, &pqOptionsDialog::ParaView);
    connect(ui->diffTool_textEditButton, &QPushButton::clicked, this, &pqOptionsDialog::diffTool_textEditor);
    connect(ui->ApplyButton, &QPushButton::clicked, this, &pqOptionsDialog::applyChanges);
    // Close only hides the dialog: edits not applied stay in the fields and are there when it is
    // shown again, while the shared values keep their old contents.
    connect(ui->CloseButton, &QPushButton::clicked, this, &QWidget::hide);
}

pqOptionsDialog::~pqOptionsDialog() { delete ui; }

void pqOptionsDialog::readSettings()
{
    QSettings settings(kOrganisation, kApplication);
    const QByteArray geometry = settings.value("geometry").toByteArray();
    // Without a stored geometry the array is empty and the window keeps its default size and
    // place.
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    WorkingPath = settings.value("workingPath").toString();
    TextEditor = settings.value("textEditor").toString();
    ParaViewPath = settings.value("paraViewPath").toString();
    DiffTool = settings.value("diffTool").toString();
    MonitorState = settings.value("bMonitor", false).toBool();
    CheckDataFirst = settings.value("checkDataFirst", false).toBool();
    m_recentFiles = settings.value("recentFiles").toStringList();
    // The slash addresses the same keys that writeSettings stores inside its BackgroundColor
    // group. Each channel falls back on its own: a store holding only Red = 10 gives the colour
    // (10, 87, 110).
    m_backgroundColor = QColor(settings.value("BackgroundColor/Red", 82).toInt(),
                               settings.value("BackgroundColor/Green", 87).toInt(),
                               settings.value("BackgroundColor/Blue", 110).toInt());

    // When this runs again after construction, the change signals are connected, so a field or box
    // that takes a different value here also enables Apply.
    ui->workingPathEdit->setText(WorkingPath);
    ui->textEdit->setText(TextEditor);
    ui->ParaViewEdit->setText(ParaViewPath);
    ui->diffTool_textEdit->setText(DiffTool);
    ui->monitorCheckBox->setChecked(MonitorState);
    ui->dataCheckBox->setChecked(CheckDataFirst);
}

void pqOptionsDialog::writeSettings()
{
    QSettings settings(kOrganisation, kApplication);
    settings.setValue("geometry", saveGeometry());
    settings.setValue("workingPath", WorkingPath);
    settings.setValue("textEditor", TextEditor);
    settings.setValue("paraViewPath", ParaViewPath);
    settings.setValue("diffTool", DiffTool);
    settings.setValue("bMonitor", MonitorState);
    settings.setValue("checkDataFirst", CheckDataFirst);
    settings.setValue("recentFiles", m_recentFiles);
    settings.beginGroup("BackgroundColor");
    settings.setValue("Red", m_backgroundColor.red());
    settings.setValue("Green", m_backgroundColor.green());
    settings.setValue("Blue", m_backgroundColor.blue());
    settings.endGroup();
}

void pqOptionsDialog::setWorkingPath(QString path)
{
    if (path.isEmpty())
        return;
    // Sets the shared value as well as the field, so the next writeSettings stores the path even
    // without Apply. A text that differs from the old one still enables Apply through textChanged.
    WorkingPath = path;
    ui->workingPathEdit->setText(path);
}

// Moves only the check box; MonitorState follows in applyChanges. Setting the state the box
// already has emits no toggled signal and so leaves the Apply button alone.
void pqOptionsDialog::setMonitorState(bool state) { ui->monitorCheckBox->setChecked(state); }
void pqOptionsDialog::setCheckDataFirst(bool check) { ui->dataCheckBox->setChecked(check); }
void pqOptionsDialog::setApplyAccept(bool enable) { ui->ApplyButton->setEnabled(enable); }
void pqOptionsDialog::setApplyNeeded() { ui->ApplyButton->setEnabled(true); }

void pqOptionsDialog::applyChanges()
{
    WorkingPath = ui->workingPathEdit->text();
    TextEditor = ui->textEdit->text();
    ParaViewPath = ui->ParaViewEdit->text();
    DiffTool = ui->diffTool_textEdit->text();
    MonitorState = ui->monitorCheckBox->isChecked();
    CheckDataFirst = ui->dataCheckBox->isChecked();
    // The shared values must be filled before this call, because it writes them and not the
    // widgets. The signals come after it, so a directly connected slot finds both the shared
    // values and the store up to date.
    writeSettings();
    emit MonitorStateChanged(MonitorState);
    emit CheckDataFirstChanged(CheckDataFirst);
    ui->ApplyButton->setEnabled(false);
    hide();
}

namespace {
void chooseFile(QWidget* parent, QLineEdit* field, const char* filter)
{
    const QString file = pqUserPrompt::openFileName(parent, pqOptionsDialog::tr("Choose File"), field->text(),
                                                    pqOptionsDialog::tr(filter));
    // An empty name leaves the field as it was. Otherwise setText enables Apply through
    // textChanged, and the shared value waits for applyChanges.
    if (!file.isEmpty())
        field->setText(file);
}
} // namespace

void pqOptionsDialog::textEditor() { chooseFile(this, ui->textEdit, "Text Editor (*.exe);;All Files (*)"); }
void pqOptionsDialog::ParaView() { chooseFile(this, ui->ParaViewEdit, "ParaView (*.exe);;All Files (*)"); }
void pqOptionsDialog::diffTool_textEditor()
{
    chooseFile(this, ui->diffTool_textEdit, "Diff Tool (*.exe);;All Files (*)");
}

void pqOptionsDialog::workingPath()
{
    const QString folder = pqUserPrompt::existingDirectory(this, tr("Open Directory"), ui->workingPathEdit->text());
    if (!folder.isEmpty())
        ui->workingPathEdit->setText(folder);
}
