// The settings store and the settings dialog: loading, Apply, the choosers and
// the stored keys.
#include "WorkbenchFixtures.h"

#include "pqOptionsDialog.h"
#include "pqUserPrompt.h"
#include "ui_pqOptionsDialog.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using Settings = EmptyStore;

// Building the dialog loads the shared values and fills the form from them; a session that never
// applies anything must leave no store behind.
TEST_F(Settings, EmptyStoreGivesDefaultsAndConstructionWritesNothing)
{
    pqOptionsDialog dialog;
    const Ui_SettingDialog* ui = dialog.form();
    EXPECT_EQ(dialog.windowTitle(), "Setting Dialog");
    EXPECT_EQ(dialog.size(), QSize(527, 261));
    for (const QString& value : {WorkingPath, TextEditor, ParaViewPath, DiffTool})
        EXPECT_TRUE(value.isEmpty());
    EXPECT_FALSE(MonitorState);
    EXPECT_FALSE(CheckDataFirst);
    EXPECT_TRUE(dialog.getRecentFiles().isEmpty());
    EXPECT_EQ(dialog.getBackgroundColor(), QColor(82, 87, 110));
    EXPECT_FALSE(ui->monitorCheckBox->isChecked());
    EXPECT_FALSE(ui->dataCheckBox->isChecked());
    // A text set in a field enables Apply, so the constructor has to end with the button disabled
    // after it has filled the form.
    EXPECT_FALSE(ui->ApplyButton->isEnabled());
    EXPECT_TRUE(ui->CloseButton->isDefault());
    EXPECT_TRUE(Store().allKeys().isEmpty());
    // Checked apart from the keys, since a store without keys could still have left a file.
    EXPECT_FALSE(QFile::exists(StoreFile()));
}

TEST_F(Settings, StoredValuesAreLoadedAndShown)
{
    {
        // The block ends this QSettings before the dialog is built: its destructor writes out what
        // is still pending.
        QSettings s = Store();
        s.setValue("workingPath", "/jobs");
        s.setValue("textEditor", "/usr/bin/gedit");
        s.setValue("paraViewPath", "/opt/pv/bin/paraview");
        s.setValue("diffTool", "/usr/bin/meld");
        s.setValue("bMonitor", true);
        s.setValue("checkDataFirst", true);
        s.setValue("recentFiles", QStringList{"/jobs/a.xmp", "/jobs/b.xmp"});
        // A store that lacks one component keeps that component's default.
        s.setValue("BackgroundColor/Red", 10);
        s.setValue("BackgroundColor/Blue", 30);
    }
    pqOptionsDialog dialog;
    const Ui_SettingDialog* ui = dialog.form();
    EXPECT_EQ(WorkingPath, "/jobs");
    EXPECT_EQ(TextEditor, "/usr/bin/gedit");
    EXPECT_EQ(ParaViewPath, "/opt/pv/bin/paraview");
    EXPECT_EQ(DiffTool, "/usr/bin/meld");
    EXPECT_TRUE(MonitorState);
    EXPECT_TRUE(CheckDataFirst);
    EXPECT_EQ(ui->workingPathEdit->text(), "/jobs");
    EXPECT_EQ(ui->textEdit->text(), "/usr/bin/gedit");
    EXPECT_EQ(ui->ParaViewEdit->text(), "/opt/pv/bin/paraview");
    EXPECT_EQ(ui->diffTool_textEdit->text(), "/usr/bin/meld");
    EXPECT_TRUE(ui->monitorCheckBox->isChecked());
    EXPECT_TRUE(ui->dataCheckBox->isChecked());
    EXPECT_FALSE(ui->ApplyButton->isEnabled());
    EXPECT_EQ(dialog.getRecentFiles(), QStringList({"/jobs/a.xmp", "/jobs/b.xmp"}));
    // Red 10 and blue 30 come from the store; green has no key, so it stays at 87 of the default
    // (82, 87, 110).
    EXPECT_EQ(dialog.getBackgroundColor(), QColor(10, 87, 30));
}

TEST_F(Settings, ValuesOfAnotherTypeReadAsQtConvertsThem)
{
    {
        QSettings s = Store();
        s.setValue("bMonitor", "banana");
        s.setValue("checkDataFirst", 1);
        // A single string where a list is expected: QVariant makes it a list of one.
        s.setValue("recentFiles", "/jobs/only.xmp");
        s.setValue("BackgroundColor/Green", "dark");
    }
    pqOptionsDialog dialog;
    EXPECT_TRUE(MonitorState); // any text but "", "0" and "false" reads as true
    EXPECT_TRUE(CheckDataFirst);
    EXPECT_EQ(dialog.getRecentFiles(), QStringList({"/jobs/only.xmp"}));
    // "dark" is no number and converts to 0. The default 87 replaces a missing green only, not one
    // that cannot be read.
    EXPECT_EQ(dialog.getBackgroundColor(), QColor(82, 0, 110));
}

// A single click on Apply stores the values, emits the flags, disables the button and hides the
// dialog.
TEST_F(Settings, ApplyStoresTheTextsAsTypedAndEmitsBothFlags)
{
    pqOptionsDialog dialog;
    Ui_SettingDialog* ui = dialog.form();
    // Shown first, as a dialog never shown would pass the check that Apply hides it.
    dialog.show();
    // The spies are attached after construction, so the counts of 1 below cover the click alone.
    QSignalSpy monitor(&dialog, &pqOptionsDialog::MonitorStateChanged);
    QSignalSpy check(&dialog, &pqOptionsDialog::CheckDataFirstChanged);

    ui->workingPathEdit->setText("  /my jobs/ ");
    EXPECT_TRUE(ui->ApplyButton->isEnabled());
    ui->textEdit->setText("/usr/bin/kate ");
    ui->ParaViewEdit->setText(" paraview");
    ui->diffTool_textEdit->setText("/no/such/diff");
    ui->monitorCheckBox->setChecked(true);
    QTest::mouseClick(ui->ApplyButton, Qt::LeftButton);

    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(ui->ApplyButton->isEnabled());
    ASSERT_EQ(monitor.count(), 1);
    EXPECT_TRUE(monitor[0][0].toBool());
    // This box was never touched, yet its signal comes too: Apply emits both states whether or not
    // they changed, and a receiver must accept a repeated value.
    ASSERT_EQ(check.count(), 1);
    EXPECT_FALSE(check[0][0].toBool());
    // The blanks at both ends are kept, unlike those around a name in the restart dialog; code
    // that uses the path gets them as well.
    EXPECT_EQ(Store().value("workingPath").toString(), "  /my jobs/ ");
    EXPECT_EQ(Store().value("diffTool").toString(), "/no/such/diff");
    EXPECT_TRUE(Store().value("bMonitor").toBool());
    // The colour goes into its group as three integers.
    EXPECT_EQ(Store().value("BackgroundColor/Red").toInt(), 82);
    EXPECT_EQ(Store().value("BackgroundColor/Green").toInt(), 87);
    EXPECT_EQ(Store().value("BackgroundColor/Blue").toInt(), 110);
    EXPECT_FALSE(Store().value("geometry").toByteArray().isEmpty());

    ClearStore(); // only the shared values; the store was written above
    // Store() returns a temporary whose destructor flushes the value at the end of this statement,
    // before the second dialog loads it.
    Store().setValue("workingPath", "  /my jobs/ ");
    pqOptionsDialog again;
    EXPECT_EQ(again.form()->workingPathEdit->text(), "  /my jobs/ ");
}

// An edit in a field stays in the form until Apply, while setWorkingPath changes the shared value
// and the field together.
TEST_F(Settings, ShownValuesChangeTheSharedOnesOnlyThroughApplyOrSetWorkingPath)
{
    pqOptionsDialog dialog;
    dialog.form()->textEdit->setText("/usr/bin/vi");
    dialog.setWorkingPath("/a/b");
    // A null path must not wipe the folder set just before.
    dialog.setWorkingPath(QString()); // ignored
    EXPECT_EQ(WorkingPath, "/a/b");
    EXPECT_EQ(dialog.form()->workingPathEdit->text(), "/a/b");
    dialog.writeSettings();
    EXPECT_EQ(Store().value("workingPath").toString(), "/a/b");
    // writeSettings saves the shared values, not the fields: the editor typed above was never
    // applied, so nothing of it reaches the store.
    EXPECT_EQ(Store().value("textEditor").toString(), "");
}

// Each row clicks its button twice, first cancelled and then answered, to tell a kept text from a
// replaced one.
TEST_F(Settings, ChoosersFillTheirFieldUnlessCancelled)
{
    pqOptionsDialog dialog;
    Ui_SettingDialog* ui = dialog.form();
    struct Case
    {
        QPushButton* button;
        QLineEdit* field;
        pqPromptRequest::Kind kind;
        QString caption, filter;
    };
    const Case cases[] = {
        {ui->workingPathButton, ui->workingPathEdit, pqPromptRequest::Folder, "Open Directory", ""},
        {ui->textEditButton, ui->textEdit, pqPromptRequest::OpenFile, "Choose File",
         "Text Editor (*.exe);;All Files (*)"},
        {ui->ParaViewButton, ui->ParaViewEdit, pqPromptRequest::OpenFile, "Choose File",
         "ParaView (*.exe);;All Files (*)"},
        {ui->diffTool_textEditButton, ui->diffTool_textEdit, pqPromptRequest::OpenFile, "Choose File",
         "Diff Tool (*.exe);;All Files (*)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        c.field->setText("/start/here");
        // Setting the start text has just enabled Apply. It is switched off again so that its
        // state after each click shows what that click did.
        dialog.setApplyAccept(false);
        // A new recorder for each row keeps its requests at 0 and 1 and leaves no answer over for
        // the next button.
        pqUserPromptRecorder prompts;
        // A null path stands for a cancelled chooser: the field keeps its text and Apply stays
        // disabled.
        prompts.answerPath(QString()); // cancelled
        prompts.answerPath("/chosen/one");
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(c.field->text(), "/start/here");
        EXPECT_FALSE(ui->ApplyButton->isEnabled());
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(c.field->text(), "/chosen/one");
        EXPECT_TRUE(ui->ApplyButton->isEnabled());
        ASSERT_EQ(prompts.requests.size(), 2u);
        EXPECT_EQ(prompts.requests[0].kind, c.kind);
        EXPECT_EQ(prompts.requests[0].title, c.caption);
        // The chooser opens at what the field holds, applied or not.
        EXPECT_EQ(prompts.requests[0].directory, "/start/here");
        EXPECT_EQ(prompts.requests[0].filter, c.filter);
    }
    // Nothing reaches the shared values before Apply.
    EXPECT_TRUE(TextEditor.isEmpty());
}

// Close neither applies nor reloads: the edit waits in the hidden dialog, and Apply can still take
// it when the dialog is shown again.
TEST_F(Settings, CloseHidesAndKeepsUnappliedEdits)
{
    pqOptionsDialog dialog;
    dialog.show();
    dialog.form()->ParaViewEdit->setText("/edited");
    QTest::mouseClick(dialog.form()->CloseButton, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    EXPECT_EQ(dialog.form()->ParaViewEdit->text(), "/edited");
    EXPECT_TRUE(dialog.form()->ApplyButton->isEnabled());
    EXPECT_TRUE(ParaViewPath.isEmpty());
    // Asked with contains, because a key stored with an empty text would read the same as a
    // missing one.
    EXPECT_FALSE(Store().contains("paraViewPath"));
}
