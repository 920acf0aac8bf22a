// The restart dialog: which Browse buttons each kind enables, the chosen
// names, and the kind kept by Ok only.
#include "RestartFile.h"
#include "pqUserPrompt.h"
#include "ui_RestartFile.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <initializer_list>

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
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, true, true}, {0, false, false}};
    EXPECT_FALSE(ui->xqFilepushButton->isEnabled());
    EXPECT_FALSE(ui->rtFilepushButton->isEnabled());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        ui->xqFilecomboBox->setCurrentIndex(c.index);
        EXPECT_EQ(ui->xqFilepushButton->isEnabled(), c.xq);
        EXPECT_EQ(ui->rtFilepushButton->isEnabled(), c.rt);
    }
}

TEST(RestartFile, NamesComeFromTheChoosersAndTheKindFromOk)
{
    pqUserPromptRecorder prompts;
    RestartFile dialog("/work/job");
    Ui::RestartFile* ui = dialog.form();
    ui->xqFilecomboBox->setCurrentIndex(2);
    prompts.answerPath("/work/job_120.xq");
    prompts.answerPath("/work/more.xmp");
    ui->xqFilepushButton->click();
    ui->rtFilepushButton->click();
    ASSERT_EQ(prompts.requests.size(), 2u);
    EXPECT_EQ(prompts.requests[0].kind, pqPromptRequest::OpenFile);
    EXPECT_EQ(prompts.requests[0].title, "Open XQ file");
    EXPECT_EQ(prompts.requests[0].filter, "XQ Files (*.xq)");
    EXPECT_EQ(prompts.requests[0].directory, "/work/job");
    EXPECT_EQ(prompts.requests[1].title, "Open RT file");
    EXPECT_EQ(prompts.requests[1].filter, "RT Files (*.xmp)");
    EXPECT_EQ(dialog.getXQfileName(), "/work/job_120.xq");
    EXPECT_EQ(ui->xqFilelineEdit->text(), "/work/job_120.xq");
    EXPECT_EQ(dialog.getRTfileName(), "/work/more.xmp");
    EXPECT_EQ(ui->rtFilelineEdit->text(), "/work/more.xmp");
    // Typed text is never read.
    ui->xqFilelineEdit->setText("/elsewhere.xq");
    EXPECT_EQ(dialog.getXQfileName(), "/work/job_120.xq");

    // Cancel keeps the kind of the last Ok (none yet); Ok stores it.
    ui->cancelpushButton->click();
    EXPECT_EQ(dialog.getRestartType(), 0);
    ui->okpushButton->click();
    EXPECT_EQ(dialog.getRestartType(), 2);
    ui->xqFilecomboBox->setCurrentIndex(1);
    ui->cancelpushButton->click();
    EXPECT_EQ(dialog.getRestartType(), 2);

    // A cancelled chooser leaves no name.
    ui->xqFilepushButton->click();
    EXPECT_EQ(dialog.getXQfileName(), "");
}

// Laid out, every control keeps a margin from the dialog's edges.
TEST(RestartFile, ControlsKeepAMarginFromTheEdges)
{
    RestartFile dialog("/work/job");
    dialog.show();
    QApplication::processEvents();
    Ui::RestartFile* ui = dialog.form();
    for (QWidget* w : std::initializer_list<QWidget*>{ui->xqFilepushButton, ui->rtFilepushButton, ui->okpushButton,
                                                      ui->cancelpushButton, ui->xqFilecomboBox}) {
        SCOPED_TRACE(w->objectName().toStdString());
        const QRect r(w->mapTo(&dialog, QPoint(0, 0)), w->size());
        EXPECT_GE(r.left(), 6);
        EXPECT_GE(dialog.width() - 1 - r.right(), 6);
        EXPECT_GE(dialog.height() - 1 - r.bottom(), 6);
    }
}
