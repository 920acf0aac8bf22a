// Pictures of the main-window library: the main window at start-up and with
// an example job loaded, the settings dialog, the about dialog's pages and
// the mesh import dialog.
#include "Screenshots.h"

#include "CMylistMaterial.h"
#include "CreateNewModel.h"
#include "MaterialDefinition.h"
#include "XML.h"
#include "WayfrontShared.h"
#include "pqBody.h"
#include "pqBodyTreeView.h"
#include "pqClientAboutDialog.h"
#include "pqCmodal.h"
#include "pqClientMainWindow.h"
#include "pqOptionsDialog.h"
#include "pqUserDefinedFileDialog.h"
#include "pqXMLUtil.h"
#include "ui_pqUserDefinedFileDialog.h"
#include "pqUserPrompt.h"
#include "ui_pqClientAboutDialog.h"
#include "ui_pqClientMainWindow.h"
#include "ui_pqOptionsDialog.h"
#include "vtkCactorView.h"
#include "vtkModelControll.h"

#include <QApplication>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QStandardItem>
#include <QTemporaryDir>
#include <memory>
#include <vtkRenderWindow.h>
#include <vtkSmartPointer.h>
#include <vtkWindowToImageFilter.h>
#include <vtkImageData.h>

namespace {
// The pictures never read or write the user's own settings.
void IsolateStore()
{
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
}

void Settle()
{
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

// A main window is a widget with an OpenGL view inside: its own grab leaves
// the view black, so the view's pixels are painted over its place.
bool SaveMainWindow(pqClientMainWindow& window, const QString& path)
{
    window.show();
    Settle();
    vtkCactorView* view = window.modelController()->View;
    view->getRenwin()->Render();
    QImage shot = window.grab().toImage();
    const QImage viewImage = view->grabFramebuffer();
    QPainter painter(&shot);
    painter.drawImage(view->mapTo(&window, QPoint(0, 0)), viewImage);
    painter.end();
    return shot.save(path, "PNG");
}

// Loading a job reads the material definition file from <root>/bin; where
// the build has none yet, a temporary root with the tests' copy serves.
void EnsureMaterialDefinitions()
{
    if (pqXMLUtil::directoryOf("bin").exists("material_definition.def"))
        return;
    static QTemporaryDir root;
    QDir(root.path()).mkpath("bin");
    QDir(root.path()).mkpath("data/work");
    QFile::copy(ORVANTIDE_SOURCE_DIR "/tests/Model/data/root/bin/material_definition.def",
                root.path() + "/bin/material_definition.def");
    qputenv("ORVANTIDE_ROOT", root.path().toLocal8Bit());
}

// The main window as File > Load Job leaves it: the job selected, its grid
// and bodies framed in the view.
bool DrawLoadedJob(const QString& path, const QString& job)
{
    IsolateStore();
    EnsureMaterialDefinitions();
    pqUserPromptRecorder prompts;
    pqClientMainWindow window;
    window.resize(1200, 800);
    window.show();
    Settle();
    window.LoadModelFile(job);
    window.modelController()->TreeView->expandAll();
    return SaveMainWindow(window, path);
}

// File > Save Job As into dir, and the message it closes with drawn as the
// window shows it; false when it shows none.
bool DrawSaveJobAsMessage(pqClientMainWindow& window, pqUserPromptRecorder& prompts, const QTemporaryDir& dir,
                          const QString& path)
{
    prompts.requests.clear();
    prompts.answerPath(dir.path() + "/job");
    window.form()->actionSaveJobAs->trigger();
    for (const pqPromptRequest& r : prompts.requests)
        if (r.title == "Save Model") {
            QMessageBox box(QMessageBox::Warning, r.title, r.text, QMessageBox::Ok);
            return SaveWidget(&box, path);
        }
    return false;
}

// A new block whose x length reads "abc": the field is marked in the dock.
// With with_message, the message of Save Job As that follows, in its box.
bool DrawInvalidField(const QString& path, bool withMessage)
{
    IsolateStore();
    EnsureMaterialDefinitions();
    QTemporaryDir dir;
    pqUserPromptRecorder prompts;
    pqClientMainWindow window;
    window.resize(1200, 800);
    window.show();
    Settle();
    vtkModelControll* controller = window.modelController();
    QStandardItem* job = controller->Cmodal->GetRootItem()->child(0);
    controller->TreeView->setCurrentJobIndex(job->child(0));
    window.form()->actionContact_Component->trigger();
    window.form()->actionBlock->trigger();
    QWidget* dialog = controller->Cmodal->getCurrentBody()->getBodyDlg();
    if (auto* field = dialog->findChild<QLineEdit*>("XLength"))
        field->setText("abc");
    if (!withMessage)
        return SaveMainWindow(window, path);
    return DrawSaveJobAsMessage(window, prompts, dir, path);
}

// A new block whose initial V_x reads "1e999" and whose job's grid x1 reads
// "abc": the velocity field is marked in the dock. With withMessage, the
// message of Save Job As that follows, each line saying who refuses it.
bool DrawInvalidVelocity(const QString& path, bool withMessage)
{
    IsolateStore();
    EnsureMaterialDefinitions();
    QTemporaryDir dir;
    pqUserPromptRecorder prompts;
    pqClientMainWindow window;
    window.resize(1200, 800);
    window.show();
    Settle();
    vtkModelControll* controller = window.modelController();
    QStandardItem* job = controller->Cmodal->GetRootItem()->child(0);
    if (auto* x1 = static_cast<pqBody*>(job->child(0))->getBodyDlg()->findChild<QLineEdit*>("lineEdit_8"))
        x1->setText("abc");
    controller->TreeView->setCurrentJobIndex(job->child(0));
    window.form()->actionContact_Component->trigger();
    window.form()->actionBlock->trigger();
    QWidget* dialog = controller->Cmodal->getCurrentBody()->getBodyDlg();
    if (auto* velocity = dialog->findChild<QGroupBox*>("groupBox_10"))
        velocity->setChecked(true);
    if (auto* field = dialog->findChild<QLineEdit*>("ZLength"))
        field->setText("0");
    if (auto* field = dialog->findChild<QLineEdit*>("VelX")) {
        field->setText("1e999");
        // The dock scrolls down to the marked velocity field.
        for (QWidget* w = field->parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                area->ensureWidgetVisible(field, 50, 120);
                break;
            }
    }
    if (!withMessage) {
        Settle();
        return SaveMainWindow(window, path);
    }
    return DrawSaveJobAsMessage(window, prompts, dir, path);
}

// The start-up job's data set pressed in the tree: the settings in the dock.
bool DrawDataSetDock(const QString& path)
{
    IsolateStore();
    pqUserPromptRecorder prompts;
    pqClientMainWindow window;
    window.resize(1200, 800);
    window.show();
    Settle();
    vtkModelControll* controller = window.modelController();
    QStandardItem* dataSet = controller->Cmodal->GetRootItem()->child(0)->child(0);
    pqBodyTreeView* tree = controller->TreeView;
    const QPoint at = tree->visualRect(dataSet->index()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &event);
    }
    Settle();
    return SaveMainWindow(window, path);
}

// The main window after its only job was deleted: an empty tree, dock and view.
bool DrawNoJob(const QString& path)
{
    IsolateStore();
    pqUserPromptRecorder prompts;
    pqClientMainWindow window;
    window.resize(1200, 800);
    window.show();
    Settle();
    vtkModelControll* controller = window.modelController();
    controller->TreeView->setCurrentJobIndex(controller->Cmodal->GetRootItem()->child(0));
    prompts.answerButton(QMessageBox::Yes);
    controller->deleteCurrentItem();
    return SaveMainWindow(window, path);
}

bool DrawMainWindow(const QString& path, const QString& job)
{
    IsolateStore();
    EnsureMaterialDefinitions();
    pqUserPromptRecorder prompts;
    pqClientMainWindow window;
    window.resize(1200, 800);
    if (!job.isEmpty()) {
        window.LoadModelFile(job);
        // The job's first body shows its dialog and its particles.
        QStandardItem* root = window.modelController()->Cmodal->GetRootItem();
        QStandardItem* item = root->child(root->rowCount() - 1);
        while (item && item->rowCount() > 0)
            item = item->child(0);
        pqBodyTreeView* tree = window.modelController()->TreeView;
        tree->expandAll();
        window.show();
        Settle();
        if (item) {
            // Pressed as a user presses it: the dock shows its dialog and
            // the view its particles.
            tree->setCurrentJobIndex(item);
            tree->scrollTo(item->index());
            QMouseEvent press(QEvent::MouseButtonPress, tree->visualRect(item->index()).center(), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(tree->viewport(), &press);
        }
        Settle();
        window.resetCamera();
    }
    return SaveMainWindow(window, path);
}

bool DrawSettings(const QString& path)
{
    IsolateStore();
    pqOptionsDialog dialog;
    Ui_SettingDialog* ui = dialog.form();
    ui->workingPathEdit->setText("/home/analyst/impact");
    ui->textEdit->setText("/usr/bin/gedit");
    ui->ParaViewEdit->setText("/opt/paraview/bin/paraview");
    ui->diffTool_textEdit->setText("/usr/bin/meld");
    ui->monitorCheckBox->setChecked(true);
    return SaveWidget(&dialog, path);
}

bool DrawAbout(const QString& path, int page)
{
    QWidget parent;
    auto* dialog = new pqClientAboutDialog(&parent);
    dialog->setModal(false);
    dialog->form()->tabWidget_2->setCurrentIndex(page);
    return SaveWidget(dialog, path);
}
bool DrawMeshImport(const QString& path)
{
    pqUserDefinedFileDialog dialog;
    Ui_UserDefinedFileInput* ui = dialog.form();
    ui->nodeNumberLineEdit->setText("27");
    ui->nlistFileLineEdit->setText("/home/analyst/mesh/cube-nodes.txt");
    ui->elementNumberLineEdit->setText("8");
    ui->elistFileLineEdit->setText("/home/analyst/mesh/cube-elements.txt");
    return SaveWidget(&dialog, path);
}
} // namespace

// A question or message the window asked, drawn in the box the user sees.
bool SaveAsked(const pqPromptRequest& r, const QString& path)
{
    const QMessageBox::Icon icon = r.kind == pqPromptRequest::Question  ? QMessageBox::Question
                                   : r.kind == pqPromptRequest::Warning ? QMessageBox::Warning
                                                                        : QMessageBox::Information;
    QMessageBox box(icon, r.title, r.text, r.buttons);
    box.setInformativeText(r.informative);
    if (r.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(r.defaultButton);
    return SaveWidget(&box, path);
}

bool SaveFirstAsked(const pqUserPromptRecorder& prompts, const QString& title, const QString& path)
{
    for (const pqPromptRequest& r : prompts.requests)
        if (r.title == title)
            return SaveAsked(r, path);
    return false;
}

// A writable copy of an example job in a scratch folder, and the main window
// (1200 x 800, shown, over a store of its own) with its questions recorded:
// what the pictures of a job whose file and window differ start from.
struct WindowBesideACopy
{
    WindowBesideACopy(const char* example, const QString& name) : file(Copy(dir, example, name))
    {
        window.resize(1200, 800);
        window.show();
        Settle();
    }
    static QString Copy(const QTemporaryDir& dir, const char* example, const QString& name)
    {
        IsolateStore();
        EnsureMaterialDefinitions();
        const QString file = dir.path() + "/" + name;
        QFile::copy(example, file);
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        return file;
    }
    QTemporaryDir dir;
    QString file;
    pqUserPromptRecorder prompts;
    pqClientMainWindow window;
};

// The boxes that keep a user's work: File > Exit with a new job changed
// ("quit"); Load Job of a file whose job in the tree has changes ("load");
// Save Job of a new job over a file it was not loaded from ("save"); Save
// Job As to a file that cannot be written ("unwritable").
bool DrawKeepingBox(const QString& path, const QString& which)
{
    WindowBesideACopy shown(ORVANTIDE_SOURCE_DIR "/examples/two-bars/two_bars.xmp", "bars.xmp");
    const QTemporaryDir& dir = shown.dir;
    const QString& file = shown.file;
    pqUserPromptRecorder& prompts = shown.prompts;
    pqClientMainWindow& window = shown.window;
    vtkModelControll* controller = window.modelController();
    if (which == "load" || which == "save") {
        window.form()->actionNew_Job->trigger();
        CreateNewModel* header = controller->Cmodal->getCurrentHeader();
        header->findChild<QLineEdit*>("lineEdit")->setText(dir.path());
        header->findChild<QLineEdit*>("lineEdit_2")->setText("bars");
    }
    window.form()->actionContact_Component->trigger();
    window.form()->actionBlock->trigger();
    if (auto* field = controller->Cmodal->getCurrentBody()->getBodyDlg()->findChild<QLineEdit*>("XLength"))
        field->setText("3");
    prompts.requests.clear();
    prompts.answerButton(QMessageBox::No);
    if (which == "quit") {
        window.form()->actionFileExit->trigger();
        return SaveFirstAsked(prompts, "Unsaved changes", path);
    }
    if (which == "load") {
        window.LoadModelFile(file);
        return SaveFirstAsked(prompts, "Load Job", path);
    }
    if (which == "save") {
        window.form()->actionSaveJob->trigger();
        return SaveFirstAsked(prompts, "Save Model", path);
    }
    prompts.answers.clear();
    prompts.answerPath("/nonexistent/analyst/impact/job.xmp");
    window.form()->actionSaveJobAs->trigger();
    return SaveFirstAsked(prompts, "Unable to open file", path);
}

// The questions and messages of a job whose file and window differ, and of
// Save Screenshot: Start and Check with the job changed and not saved
// ("start", "check"), the window after No to Check ("check-no", the status
// bar says what was checked), a library material of the job's material's
// name ("library"), a screenshot written ("screenshot-saved"), one whose
// folder is a file ("screenshot-unwritable") and one whose name says no
// format written ("screenshot-refused"); Start on the new job, never saved
// ("start-never-saved").
bool DrawUnsavedBox(const QString& path, const QString& which)
{
    WindowBesideACopy shown(ORVANTIDE_SOURCE_DIR "/examples/steel-impact/steel_impact.xmp", "steel_impact.xmp");
    const QTemporaryDir& dir = shown.dir;
    const QString& file = shown.file;
    pqUserPromptRecorder& prompts = shown.prompts;
    pqClientMainWindow& window = shown.window;
    if (which == "start-never-saved") {
        prompts.answerButton(QMessageBox::Cancel);
        window.form()->actionStart->trigger();
        return SaveFirstAsked(prompts, "Start", path);
    }
    window.LoadModelFile(file);
    vtkModelControll* controller = window.modelController();
    prompts.requests.clear();
    if (which.startsWith("screenshot")) {
        prompts.answerPath(which == "screenshot-saved"     ? dir.path() + "/view.png"
                           : which == "screenshot-refused" ? dir.path() + "/view.gif"
                                                           : file + "/view.png");
        window.form()->actionFileSaveScreenshot->trigger();
        // The chooser first, then the message.
        return prompts.requests.size() == 2 && SaveAsked(prompts.requests.back(), path);
    }
    if (which == "library") {
        XML library;
        library.readFile(QCoreApplication::applicationDirPath() + "/material_library.mlb");
        XML mine;
        if (const CMaterialPtr delivered = library.GetMaterial("steel-4340")) {
            const CMaterialPtr steel = XML::detachedCopy(*delivered);
            steel->Name = steel->ListName = "steel";
            mine.addMaterial(steel);
        }
        mine.writeLibrary(dir.path() + "/mine.mlb");
        MaterialDefinition& manager = controller->Cmodal->getController()->MaterialDialog;
        manager.setLibraryPath(dir.path() + "/mine.mlb");
        window.form()->actionMaterial->trigger();
        emit manager.button("Load")->released();
        CMylistMaterial* load = manager.loadDialog();
        load->tree()->selectionModel()->select(load->model()->index(0, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
        prompts.answerButton(QMessageBox::No);
        emit load->loadButton()->pressed();
        manager.hide();
        return SaveFirstAsked(prompts, "Load Material Model", path);
    }
    // End time 0.002 typed into the job's settings (the file says 0.01).
    auto* job = static_cast<pqBody*>(controller->Cmodal->GetRootItem()->child(1));
    if (auto* end = job->child(0)->getBodyDlg()->findChild<QLineEdit*>("lineEdit"))
        end->setText("0.002");
    if (which == "start") {
        prompts.answerButton(QMessageBox::Cancel);
        window.form()->actionStart->trigger();
        return SaveFirstAsked(prompts, "Start", path);
    }
    prompts.answerButton(which == "check" ? QMessageBox::Cancel : QMessageBox::No);
    window.form()->actionCheckInputData->trigger();
    if (which == "check")
        return SaveFirstAsked(prompts, "Check Input Data", path);
    return SaveMainWindow(window, path);
}

void AddWorkbenchPictures(PictureList& pictures)
{
    pictures.push_back({"workbench-start", [](const QString& p) { return DrawMainWindow(p, QString()); }});
    pictures.push_back({"workbench-block-impact", [](const QString& p) {
                            return DrawMainWindow(p, ORVANTIDE_SOURCE_DIR "/examples/block-impact/block_impact.xmp");
                        }});
    pictures.push_back({"workbench-block-impact-loaded", [](const QString& p) {
                            return DrawLoadedJob(p, ORVANTIDE_SOURCE_DIR "/examples/block-impact/block_impact.xmp");
                        }});
    pictures.push_back({"workbench-no-job", &DrawNoJob});
    pictures.push_back({"workbench-dataset-dock", &DrawDataSetDock});
    pictures.push_back({"workbench-shell-cylinder-loaded", [](const QString& p) {
                            return DrawLoadedJob(p, ORVANTIDE_SOURCE_DIR "/examples/shell-cylinder/shell_cylinder.xmp");
                        }});
    pictures.push_back({"workbench-invalid-field", [](const QString& p) { return DrawInvalidField(p, false); }});
    pictures.push_back({"save-incomplete", [](const QString& p) { return DrawInvalidField(p, true); }});
    pictures.push_back({"workbench-invalid-velocity", [](const QString& p) { return DrawInvalidVelocity(p, false); }});
    pictures.push_back({"save-incomplete-refusers", [](const QString& p) { return DrawInvalidVelocity(p, true); }});
    pictures.push_back({"settings-dialog", &DrawSettings});
    pictures.push_back({"about-introduction", [](const QString& p) { return DrawAbout(p, 0); }});
    pictures.push_back({"about-team", [](const QString& p) { return DrawAbout(p, 1); }});
    pictures.push_back({"about-release-log", [](const QString& p) { return DrawAbout(p, 2); }});
    pictures.push_back({"mesh-import-dialog", &DrawMeshImport});
    for (const char* which : {"quit", "load", "save", "unwritable"})
        pictures.push_back({QString("keep-work-%1").arg(which),
                            [which](const QString& p) { return DrawKeepingBox(p, which); }});
    for (const char* which : {"start", "start-never-saved", "check", "check-no", "library", "screenshot-saved",
                              "screenshot-unwritable", "screenshot-refused"})
        pictures.push_back({QString("unsaved-%1").arg(which),
                            [which](const QString& p) { return DrawUnsavedBox(p, which); }});
}
