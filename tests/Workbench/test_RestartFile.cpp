// The restart dialog: which Browse buttons each kind enables, the chosen
// names, and the kind kept by Ok only.
#include "RestartFile.h"

#include <QFile>
#include <QTemporaryDir>
#include "pqUserPrompt.h"
#include "ui_RestartFile.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <initializer_list>

// The index of the combo box alone decides the buttons: 0 enables neither, 1 the XQ one, 2 both.
TEST(RestartFile, BrowseButtonsFollowTheKind)
{
    RestartFile dialog("/work/job");
    EXPECT_EQ(dialog.windowTitle(), "Restart from ... ...");
    Ui::RestartFile* ui = dialog.form();
    EXPECT_EQ(ui->xqFilecomboBox->count(), 3);
    EXPECT_TRUE(ui->cancelpushButton->isDefault());
    struct Case {
        int index;
        bool xq, rt;
    };
    // The last row goes back from 2 to 0, so the buttons must also be disabled again, not just
    // enabled on the way up.
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, true, true}, {0, false, false}};
    // Checked before the loop: setting an index the combo box already has emits no change signal,
    // so the first row could not tell how the dialog starts.
    EXPECT_FALSE(ui->xqFilepushButton->isEnabled());
    EXPECT_FALSE(ui->rtFilepushButton->isEnabled());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        ui->xqFilecomboBox->setCurrentIndex(c.index);
        EXPECT_EQ(ui->xqFilepushButton->isEnabled(), c.xq);
        EXPECT_EQ(ui->rtFilepushButton->isEnabled(), c.rt);
    }
}

// One dialog goes through all the steps, and each step starts from the fields, index and stored
// values the one before it left: their order matters.
TEST(RestartFile, NamesComeFromTheFieldsAndTheKindFromOk)
{
    QTemporaryDir dir;
    const QString xq = dir.path() + "/job_120.xq", rt = dir.path() + "/more.xmp";
    // Ok refuses the name of a missing file, so both are created empty first.
    for (const QString& name : {xq, rt}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    pqUserPromptRecorder prompts;
    RestartFile dialog("/work/job");
    Ui::RestartFile* ui = dialog.form();
    // Kind 2 is needed for both clicks below: click() on a disabled button does nothing, and no
    // prompt would be recorded.
    ui->xqFilecomboBox->setCurrentIndex(2);
    // Answers are used in the order they are queued, so the XQ button must be clicked first.
    prompts.answerPath(xq);
    prompts.answerPath(rt);
    ui->xqFilepushButton->click();
    ui->rtFilepushButton->click();
    ASSERT_EQ(prompts.requests.size(), 2u);
    EXPECT_EQ(prompts.requests[0].kind, pqPromptRequest::OpenFile);
    EXPECT_EQ(prompts.requests[0].title, "Open XQ file");
    EXPECT_EQ(prompts.requests[0].filter, "XQ Files (*.xq)");
    EXPECT_EQ(prompts.requests[0].directory, "/work/job");
    EXPECT_EQ(prompts.requests[1].title, "Open RT file");
    EXPECT_EQ(prompts.requests[1].filter, "RT Files (*.xmp)");
    EXPECT_EQ(ui->xqFilelineEdit->text(), xq);
    EXPECT_EQ(ui->rtFilelineEdit->text(), rt);

    // Cancel keeps the kind of the last Ok (none yet); Ok stores it with the names shown.
    ui->cancelpushButton->click();
    // Index 2 is selected and both fields are filled by now, so 0 means that Cancel took nothing
    // from the form.
    EXPECT_EQ(dialog.getRestartType(), 0);
    ui->okpushButton->click();
    EXPECT_EQ(dialog.getRestartType(), 2);
    EXPECT_EQ(dialog.getXQfileName(), xq);
    EXPECT_EQ(dialog.getRTfileName(), rt);
    ui->xqFilecomboBox->setCurrentIndex(1);
    ui->cancelpushButton->click();
    EXPECT_EQ(dialog.getRestartType(), 2);

    // A name typed into the field is the one taken.
    const QString typed = dir.path() + "/typed_7.xq";
    {
        QFile f(typed);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The blanks around the name are dropped before it is looked up and stored.
    ui->xqFilelineEdit->setText(" " + typed + " ");
    ui->okpushButton->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.getXQfileName(), typed);
    // Index 1 was left selected by the cancelled step above; this Ok is the first to take it,
    // replacing 2.
    EXPECT_EQ(dialog.getRestartType(), 1);

    // A name of no file, or none, is refused naming it: the dialog is not
    // accepted and keeps what it took last.
    prompts.requests.clear();
    // The Ok above left Accepted, which a refused Ok would otherwise seem to have set.
    dialog.setResult(QDialog::Rejected);
    const struct
    {
        int kind;
        QString xq, rt, message;
    } refused[] = {{1, dir.path() + "/gone_3.xq", rt, "The XQ file '" + dir.path() + "/gone_3.xq' does not exist !"},
                   {1, "", rt, "No XQ file is given !"},
                   {2, xq, dir.path() + "/gone.xmp", "The RT file '" + dir.path() + "/gone.xmp' does not exist !"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message.toStdString());
        ui->xqFilecomboBox->setCurrentIndex(c.kind);
        ui->xqFilelineEdit->setText(c.xq);
        ui->rtFilelineEdit->setText(c.rt);
        prompts.requests.clear();
        ui->okpushButton->click();
        ASSERT_EQ(prompts.requests.size(), 1u);
        EXPECT_EQ(prompts.requests[0].title, "Error !");
        EXPECT_EQ(prompts.requests[0].text, c.message);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(dialog.getXQfileName(), typed);
        // The row of kind 2 is the telling one: its index differs from the stored 1, so a refused
        // Ok that still took the kind would show here.
        EXPECT_EQ(dialog.getRestartType(), 1);
    }

    // A cancelled chooser leaves the field empty.
    ui->xqFilecomboBox->setCurrentIndex(1);
    // No answer is queued, which counts as cancelled. The field still held the XQ name of the last
    // row, so the click itself empties it.
    ui->xqFilepushButton->click();
    EXPECT_EQ(ui->xqFilelineEdit->text(), "");
}

TEST(RestartFile, ControlsKeepAMarginFromTheEdges)
{
    RestartFile dialog("/work/job");
    dialog.show();
    // The layout places the controls while the events of show() are handled; positions read
    // earlier could be provisional.
    QApplication::processEvents();
    Ui::RestartFile* ui = dialog.form();
    for (QWidget* w : std::initializer_list<QWidget*>{ui->xqFilepushButton, ui->rtFilepushButton, ui->okpushButton,
                                                      ui->cancelpushButton, ui->xqFilecomboBox}) {
        SCOPED_TRACE(w->objectName().toStdString());
        // A control's own position is relative to its parent, so it is mapped to the dialog before
        // it is compared with the dialog's edges.
        const QRect r(w->mapTo(&dialog, QPoint(0, 0)), w->size());
        EXPECT_GE(r.left(), 6);
        // QRect::right() is the last column inside the rectangle, hence the 1: in a dialog 400
        // wide the last column is 399, and a control may reach 393.
        EXPECT_GE(dialog.width() - 1 - r.right(), 6);
        EXPECT_GE(dialog.height() - 1 - r.bottom(), 6);
    }
}
