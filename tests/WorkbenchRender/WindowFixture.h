#pragma once
// A test that drives the main window as a user does: the settings store
// empty, a temporary folder with the subfolders the test names, the window
// shown, and the prompts it puts up recorded (and answered by the test).
#include "Workbench/WorkbenchFixtures.h"

#include "CMylistMaterial.h"
#include "MaterialDefinition.h"
#include "pqBodyTreeView.h"
#include "pqClientMainWindow.h"
#include "pqCmodal.h"
#include "pqUserPrompt.h"
#include "ui_pqClientMainWindow.h"
#include "vtkModelControll.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItem>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <vector>

// The prompts of that title the recorder holds.
inline std::vector<pqPromptRequest> PromptsTitled(const pqUserPromptRecorder& prompts, const QString& title)
{
    std::vector<pqPromptRequest> found;
    for (const pqPromptRequest& r : prompts.requests)
        if (r.title == title)
            found.push_back(r);
    return found;
}

// Presses the item in the job tree as a user does: scrolled to, pressed and
// released at its middle, the events that follow handled.
inline void PressInTree(pqBodyTreeView* tree, QStandardItem* item)
{
    tree->scrollTo(item->index());
    const QPoint at = tree->visualRect(item->index()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &release);
    QApplication::processEvents();
}

// Models > Material, Load, the delivered library's first material, Load, Ok:
// the window's current job then holds that one material.
inline void LoadFirstLibraryMaterial(pqClientMainWindow& window)
{
    window.form()->actionMaterial->trigger();
    MaterialDefinition* manager = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<MaterialDefinition*>(w))
            manager = m;
    ASSERT_NE(manager, nullptr);
    QApplication::processEvents();
    QTest::mouseClick(manager->button("Load"), Qt::LeftButton);
    CMylistMaterial* load = manager->loadDialog();
    ASSERT_TRUE(load->isVisible());
    ASSERT_GT(load->model()->rowCount(), 0);
    const QRect row = load->tree()->visualRect(load->model()->index(0, 0));
    QTest::mouseClick(load->tree()->viewport(), Qt::LeftButton, {}, row.center());
    load->setLoadEnabled(true);
    QTest::mouseClick(load->loadButton(), Qt::LeftButton);
    QTest::mouseClick(manager->button("Ok"), Qt::LeftButton);
    ASSERT_EQ(window.modelController()->Cmodal->GetCurrentXml()->count(), 1);
}

class WindowTest : public EmptyStore
{
protected:
    explicit WindowTest(std::initializer_list<const char*> folders = {}) : m_Folders(folders) {}
    void SetUp() override
    {
        EmptyStore::SetUp();
        ASSERT_TRUE(dir.isValid());
        for (const char* folder : m_Folders)
            QDir(dir.path()).mkpath(folder);
        OpenWindow();
    }
    void TearDown() override
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EmptyStore::TearDown();
    }
    void OpenWindow()
    {
        window = std::make_unique<pqClientMainWindow>();
        window->show();
        QApplication::processEvents();
        ui = window->form();
    }
    QString Path(const QString& name) const { return dir.path() + "/" + name; }
    vtkModelControll* Controller() const { return window->modelController(); }
    pqCmodal* Document() const { return Controller()->Cmodal; }
    // File > Open Job or Load Job: the file chosen in the window's file dialog.
    void ChooseInFileDialog(QAction* action, const char* dialogName, const QString& file)
    {
        action->trigger();
        auto* dialog = window->findChild<QFileDialog*>(dialogName);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(file);
        QMetaObject::invokeMethod(dialog, "accept");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void LoadJob(const QString& file) { ChooseInFileDialog(ui->actionLoad_Job, "FileLoadModelStateDialog", file); }
    // The prompts of that title.
    std::vector<pqPromptRequest> Prompts(const QString& title) const { return PromptsTitled(prompts, title); }
    QStringList JobNames() const
    {
        QStringList names;
        QStandardItem* root = Document()->GetRootItem();
        for (int i = 0; i < root->rowCount(); ++i)
            names << root->child(i)->text();
        return names;
    }
    // The ways the current job goes or changes under a dialog open on it.
    enum Way { Delete, LoadAgain, NewJob, CloseWindow };
    static const char* WayName(Way way)
    {
        const char* const names[] = {"Edit > Delete", "File > Load Job of its file", "New Job", "closing the window"};
        return names[way];
    }
    // Yes answered to what is asked, then the current job changed that way
    // (file: its job file, for Load Job): false when the window was closed.
    bool EndCurrentJob(Way way, const QString& file)
    {
        prompts.answerButton(QMessageBox::Yes);
        switch (way) {
        case Delete: ui->actionDelete->trigger(); break;
        case LoadAgain: LoadJob(file); break;
        case NewJob: ui->actionNew_Job->trigger(); break;
        case CloseWindow:
            EXPECT_TRUE(window->close());
            window.reset();
            return false;
        }
        return true;
    }

    QTemporaryDir dir;
    pqUserPromptRecorder prompts;
    std::unique_ptr<pqClientMainWindow> window;
    Ui_pqClientMainWindow* ui = nullptr;

private:
    std::vector<const char*> m_Folders;
};
