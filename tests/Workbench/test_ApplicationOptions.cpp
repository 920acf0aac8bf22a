// The model options page: its one stored key "pos" and the current job path.
#include "WorkbenchFixtures.h"

#include "pqApplicationOptions.h"
#include "pqUserPrompt.h"
#include "ui_pqApplicationOptions.h"

#include <QSignalSpy>
#include <QTest>

using ApplicationOptions = EmptyStore;

TEST_F(ApplicationOptions, ModelFileIsStoredUnderPosAndBecomesTheCurrentJob)
{
    // A leftover path, so that the check below shows the page itself emptying it while the store
    // has no "pos".
    CurrentJobPath = "/left/over";
    {
        pqApplicationOptions page;
        EXPECT_EQ(page.windowTitle(), "Form");
        EXPECT_EQ(page.form()->ModelFile->text(), "");
        EXPECT_EQ(CurrentJobPath, "");
        page.form()->ModelFile->setText("C:/jobs/a.xml");
        page.applyChanges();
    }
    EXPECT_EQ(Store().value("pos").toString(), "C:/jobs/a.xml");
    // Emptied again, so that the path checked below can only have come from the store through the
    // second page.
    CurrentJobPath.clear();
    pqApplicationOptions again;
    EXPECT_EQ(again.form()->ModelFile->text(), "C:/jobs/a.xml");
    EXPECT_EQ(CurrentJobPath, "C:/jobs/a.xml");
    // Only "pos" is written.
    EXPECT_EQ(Store().allKeys(), QStringList({"pos"}));
}

TEST_F(ApplicationOptions, StateFileChooserSignalsButStoresNothing)
{
    pqApplicationOptions page;
    page.form()->ModelFile->setText("/jobs/run.xmp");
    // Created after setText, so that the counts start at 0 whatever that call sent.
    QSignalSpy changes(&page, &pqApplicationOptions::changesAvailable);
    pqUserPromptRecorder prompts;
    // The empty path stands for a cancelled chooser: the first click must leave the text and the
    // signal count alone, the second changes both.
    prompts.answerPath(QString());
    prompts.answerPath("/jobs/run_120.xq");
    QTest::mouseClick(page.form()->rmpFileButton, Qt::LeftButton);
    EXPECT_EQ(page.form()->XqFile->text(), "");
    EXPECT_EQ(changes.count(), 0);
    QTest::mouseClick(page.form()->rmpFileButton, Qt::LeftButton);
    EXPECT_EQ(page.form()->XqFile->text(), "/jobs/run_120.xq");
    EXPECT_EQ(changes.count(), 1);
    ASSERT_EQ(prompts.requests.size(), 2u);
    EXPECT_EQ(prompts.requests[0].title, "Choose File");
    EXPECT_EQ(prompts.requests[0].directory, "/jobs/run.xmp");
    EXPECT_EQ(prompts.requests[0].filter, "Xq FIle (*.xq);;All Files (*)");
    page.form()->monitorCheckBox->setChecked(true);
    // One signal came from the chosen file, the second from the check box.
    EXPECT_EQ(changes.count(), 2);
    // applyChanges was not called, so neither change has reached the store.
    EXPECT_TRUE(Store().allKeys().isEmpty());
}
