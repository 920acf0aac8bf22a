/*
 * Builds the document, the 3D view and the job tree, links them, and stands between the window and
 * the document. Most calls pass straight on to the document, which holds the current item and job;
 * path signals come back through here. The dock page follows the document's current item and is
 * swapped rather than rebuilt, so the item dialogs keep their scroll areas. The Controller methods
 * at the end choose which material set is read or written, depending on whether there is a current
 * job.
 */
#include "vtkModelControll.h"

#include "CreateNewModel.h"
#include "LathwerkDialog.h"
#include "pqBody.h"
#include "pqBodyTreeView.h"
#include "pqCmodal.h"
#include "vtkCactorView.h"

#include <QDockWidget>
#include <QScrollArea>

// The document is made first because the view and the tree are handed to it; the tree then gets
// the document in return, so each can reach the other.
vtkModelControll::vtkModelControll()
{
    Cmodal = new pqCmodal;
    Cmodal->setControll(this);
    View = new vtkCactorView;
    Cmodal->setActor(View);
    connect(Cmodal, &pqCmodal::JobChanged, this, &vtkModelControll::emitJobChanged);
    connect(Cmodal, &pqCmodal::JobRenamed, this, &vtkModelControll::JobRenamed);
    TreeView = new pqBodyTreeView;
    Cmodal->setTreeView(TreeView);
    TreeView->setDataModal(Cmodal);
}

// The document goes first, so the view and tree it points to still exist while its destructor
// runs.
vtkModelControll::~vtkModelControll()
{
    delete Cmodal;
    delete View;
    delete TreeView;
}

// Shows the current item's page in the dock, or an empty page when nothing is current. Without a
// dock it does nothing.
void vtkModelControll::setDockModelDialog()
{
    if (!DockWidget)
        return;
    // The dock's title names the kind of the current item.
    static const struct
    {
        const char* type;
        const char* title;
    } titles[] = {{"pqComponent", "Component Properties"},
                  {"pqPreDataSet", "PreDataSet Properties"},
                  {"pqBody", "Body Properties"},
                  {"pqJob", "Job Properties"}};
    pqBody* item = Cmodal->getCurrentBody();
    if (!item) {
        // No item left (the last job deleted): the dock is emptied.
        QWidget* shown = DockWidget->widget();
        // The object name marks the dock's own empty page, so a second call with no item leaves it
        // in place.
        if (shown && shown->objectName() == QLatin1String("noItemProperties"))
            return;
        if (shown) {
            shown->hide();
            // Detached because a widget still parented to the dock would be deleted along with it.
            shown->setParent(nullptr);
        }
        auto* empty = new QWidget;
        empty->setObjectName("noItemProperties");
        DockWidget->setWidget(empty);
        DockWidget->setWindowTitle("Job Properties");
        return;
    }
    // A type that is not in the table leaves the title as it was.
    for (const auto& t : titles)
        if (item->getType() == QLatin1String(t.type))
            DockWidget->setWindowTitle(t.title);
    LathwerkDialog* dialog = Cmodal->getCurrentModelDialog();
    if (!dialog || !dialog->getScrollArea())
        return;
    if (QWidget* shown = DockWidget->widget()) {
        if (shown == dialog->getScrollArea())
            return;
        shown->hide();
        // The dock must not delete a scroll area that an item dialog still
        // owns; only its own empty page goes.
        if (shown->objectName() == QLatin1String("noItemProperties"))
            shown->deleteLater();
        else
            shown->setParent(nullptr);
    }
    DockWidget->setWidget(dialog->getScrollArea());
    // A page swapped out earlier was hidden explicitly, and Qt keeps such a widget hidden until
    // show() is called on it.
    dialog->getScrollArea()->show();
    dialog->show();
}

void vtkModelControll::SetBackground(double r, double g, double b)
{
    Cmodal->SetBackground(r, g, b);
    Cmodal->updataView();
}

void vtkModelControll::createBlock() { Cmodal->createBody("Block"); }
void vtkModelControll::createCylinder() { Cmodal->createBody("Cylinder"); }
void vtkModelControll::createSphere() { Cmodal->createBody("Sphere"); }
void vtkModelControll::createOgive() { Cmodal->createBody("Ogive"); }
// The body type passed for a user-defined body is "Point".
void vtkModelControll::createUserDefined() { Cmodal->createBody("Point"); }
void vtkModelControll::createComponent() { Cmodal->createComponent(); }
void vtkModelControll::createDefaultComponent() { Cmodal->createDefaultComponent(); }
void vtkModelControll::createDefaultPreDataSet() { Cmodal->createDefaultPreDataSet(); }
void vtkModelControll::createPreSysDataSet() { Cmodal->createPreSysDataSet(); }

// Emits nothing when there is no current header.
void vtkModelControll::emitCurrentJobPath()
{
    if (CreateNewModel* header = Cmodal->getCurrentHeader())
        emit JobChanged(header->getFilePath());
}

void vtkModelControll::createJob()
{
    Cmodal->createJob();
    emitCurrentJobPath();
}

void vtkModelControll::createDefaultJob()
{
    Cmodal->createDefaultJob();
    emitCurrentJobPath();
}

void vtkModelControll::deleteCurrentItem() { Cmodal->deleteCurrentItem(); }
void vtkModelControll::OpenJob(const QString& path) { Cmodal->OpenJob(path); }
bool vtkModelControll::LoadModelFile(LathwerkXmlElement* root, const QString& path, pqJob* replaced)
{
    return Cmodal->LoadModelFile(root, path, replaced);
}
// Uses the default confirmed = false, so the document does not take the save as already agreed to.
void vtkModelControll::SaveJob() { Cmodal->SaveJob(); }
void vtkModelControll::SaveJobAs() { Cmodal->SaveJobAs(); }
void vtkModelControll::SaveState(LathwerkXmlElement* element) { Cmodal->saveState(element); }
void vtkModelControll::OutPutPrestysDataFile(LathwerkXmlElement* root) { Cmodal->OutPutPrestysDataFile(root); }
// The numbers select the interaction mode: 0 drags bodies, 1 deletes, 2 edits.
void vtkModelControll::setDragBodyCommand() { Cmodal->setCurrentCommand(0); }
void vtkModelControll::setDeleteModalCommand() { Cmodal->setCurrentCommand(1); }
void vtkModelControll::setEditModalCommand() { Cmodal->setCurrentCommand(2); }
void vtkModelControll::createNewModal() { Cmodal->createNewModal(); }
void vtkModelControll::createMaterialDefDialog() { Cmodal->createMaterialDefDialog(); }
// Asks the instance() dialog, not the current job's header as the next method does.
QString vtkModelControll::GetOutPutPointsFilePath() { return CreateNewModel::instance()->GetOutPutPointsFilePath(); }

// Needs both a job and a header; otherwise the result is a null string, which callers can test
// with isEmpty().
QString vtkModelControll::GetOutPutPrestysDataFilePath()
{
    CreateNewModel* header = Cmodal->getCurrentHeader();
    return Cmodal->getCurrentJob() && header ? header->GetOutPutPrestysDataFilePath() : QString();
}

void vtkModelControll::start(QString program) { Cmodal->startAsCommand(program); }
void vtkModelControll::emitJobChanged(const QString& path) { emit JobChanged(path); }

// -------------------------------------------------------------- Controller
Controller::Controller() { MaterialDialog.setXml(&LibraryXml, &CurrentXml); }

Controller::~Controller() { MaterialDialog.close(); }

void Controller::showNewModel()
{
    CreateNewModel::instance()->UpdateNewModelDialog();
    CreateNewModel::instance()->show();
}

void Controller::showMaterialDefinition() { MaterialDialog.show(); }
void Controller::setCmodal(pqCmodal* modal)
{
    m_modal = modal;
    MaterialDialog.setCmodal(modal);
}

// Looked up on each call because the answer changes with the current job: its own materials, or
// m_noJobSet while there is no document or no job.
XML* Controller::GetCurrentXml() const
{
    pqJob* job = m_modal ? m_modal->getCurrentJob() : nullptr;
    return job ? job->materials() : m_noJobSet;
}

void Controller::SerialMaterial(QString name, LathwerkXmlElement* element)
{
    GetCurrentXml()->SerialMaterial(name, element);
}

void Controller::UnSerialMaterial(QString name, LathwerkXmlElement* element)
{
    GetCurrentXml()->UnSerialMaterial(name, element);
    // Refreshed after the set has been read into, so the dialog picks up the new contents.
    MaterialDialog.updateData();
}
