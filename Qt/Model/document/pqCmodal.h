#pragma once
// The job document: the item model of the job tree, the current item, job
// and header, the interaction mode, the material controller, the definition
// reader and the numbering object; it writes the current job as an input
// file and loads one back.
#include "lathwerk_export.h"

#include <QObject>
#include <QPointer>
#include <QMouseEvent>
#include <QProcess>
#include <QList>
#include <QPair>
#include <QStringList>
#include <memory>
#include <vector>

class Controller;
#include "CreateNewModel.h"
#include "LathwerkPreDataSetDialog.h"
class LathwerkDialog;
class LathwerkPreDataSetDialog;
class LathwerkXmlElement;
class NewBuildXML;
class QMouseEvent;
class QStandardItem;
class QStandardItemModel;
class XML;
class pqAbstractCommand;
class pqBody;
class pqBodyTreeView;
class pqJob;
class pqPreDataSet;
class pqWriteMatHelper;
class vtkCactorView;
class vtkModelControll;
#include "tagSTRUCT.h"

class LATHWERK_EXPORT pqCmodal : public QObject
{
    Q_OBJECT
public:
    pqCmodal();
    ~pqCmodal() override;

    void setActor(vtkCactorView* view);
    vtkCactorView* getActor() const { return m_view; }
    void setTreeView(pqBodyTreeView* view) { m_treeView = view; }
    pqBodyTreeView* getTreeView() const { return m_treeView; }
    void setControll(vtkModelControll* facade) { m_facade = facade; }
    vtkModelControll* getControll() const { return m_facade; }
    QStandardItem* GetRootItem() const { return m_rootItem; }
    QStandardItemModel* GetStandardItemModel() const { return m_model; }
    pqAbstractCommand* getAbstractCommand() const { return m_command; }
    pqBody* getCurrentBody() const { return m_currentItem; }
    pqBody* GetCurrentSelectBody() const { return m_currentItem; }
    void setCurrentSelectBody(pqBody* item) { m_currentItem = item; }
    pqJob* getCurrentJob() const { return m_currentJob; }
    CreateNewModel* getCurrentHeader() const { return m_currentHeader; }
    LathwerkDialog* getCurrentModelDialog() const;
    void setCurrentSelectBodyMaterial();
    LathwerkPreDataSetDialog* getPreDataSet() const { return m_settings; }
    QStringList getWorkPlaneList() const;
    std::vector<std::vector<float>> getWorkPlanePara() const;
    bool HasChildren() const;
    bool IsContainComponent(int i) const;
    pqBody* GetComponentForIndex(int i) const;
    XML* GetCurrentXml() const;
    Controller* getController() const { return m_controller; }
    void setMaterialList(const QStringList& names) { m_materialNames = names; }
    QStringList getMaterialNames() const { return m_materialNames; }
    void updataView();
    void resetCamera();
    void SetBackground(double r, double g, double b);
    void removeModel();
    void createNewModal();
    void createMaterialDefDialog();
    void emitJobChanged(const QString& path) { emit JobChanged(path); }

    void createDefaultJob();
    void createDefaultPreDataSet(pqJob* job);
    void createDefaultPreDataSet();
    void createPreSysDataSet();
    void createComponent();
    void createDefaultComponent();
    void createBody(const QString& type);
    void deleteCurrentItem();
    // Removes an item's row, releasing the dialogs of the bodies and
    // components under it, and leaves nothing current that referred to it.
    void removeItem(pqBody* item);
    void setCurrentCommand(int kind);
    // Moves a body to the end of a component; returns the body at its new place.
    pqBody* moveBody(pqBody* body, pqBody* target);

    void setParameters(int n, const int* counts, const QString& category, const QStringList& keywords,
                       TermList& rows, const LathwerkXmlElement* element, int& mass, int& length,
                       int& time);
    static void copyRow(const tagSTRUCT* from, tagSTRUCT* to);
    void startAsCommand(const QString& program);

    // Input-file writer. Save Job: true once the job is written.
    // confirmed: the user has said to save already, so the job's own file,
    // unchanged since it was loaded or saved, is written over without asking.
    bool SaveJob(bool confirmed = false);
    void SaveJobAs();
    // A job opened with Open Job holds no data set: saving it over a file
    // that holds a model would keep only the header. True (with the message
    // shown) when that is what saving to path would do.
    bool refusesSavingWithoutModel(const QString& path) const;
    // A job whose loading reported a problem is never saved over the file it
    // came from. True (with the message shown) when path is that file.
    bool refusesSavingPartlyLoaded(const QString& path) const;
    // The question before Save Job writes over the existing file at path:
    // plain for the file the job was loaded from or saved to, unchanged
    // since; naming what is lost for another file or one changed since.
    QString overwriteQuestion(const QString& path) const;
    // True when path is the file the current job was loaded from or saved
    // to, unchanged since.
    bool ownFileUnchanged(const QString& path) const;
    // The names of the jobs whose model has changed since they were
    // created, loaded or saved.
    QStringList jobsWithUnsavedEdits();
    bool hasUnsavedEdits(pqJob* job);
    // The job of the tree that was loaded from or saved to that file, or
    // whose header names it; null when there is none.
    pqJob* jobOfFile(const QString& file) const;
    // After the job's materials changed: every other body of the current
    // item's job gets the new list (keeping its material; one that had none
    // keeps none), so that each body's material box offers the materials.
    void refreshBodyMaterialLists();
    // True while a job file is being loaded: saving waits for its end.
    bool isLoading() const { return m_loading; }
    void OutPutPrestysDataFile(LathwerkXmlElement* root);
    // Writes the current job to path; false (with the box shown) on failure.
    // A side file that a dialog could not write (a particle list copied into
    // the work folder) fails the save: the job file is then left as it was.
    bool writeJobFile(const QString& path);
    // Called by a dialog whose side file could not be written while the job
    // is written (it has said why); the job file is then not written.
    void sideFileFailed() { m_sideFileFailed = true; }
    bool sideFileHasFailed() const { return m_sideFileFailed; }
    // Called by a dialog while the job is written: a body without a material
    // (its name), or what else keeps the written job from running (one
    // sentence naming the body and the field). The job is still written, and
    // the closing message says it is incomplete and why.
    void noteWithoutMaterial(const QString& body);
    // refusers: who refuses what the sentence names (pqNumberField::Refuser).
    void noteIncomplete(const QString& sentence, int refusers = 3);
    // What the last write noted, one line each: empty when the job was
    // written whole. Where the lines differ in who refuses them, each says it.
    QStringList incompleteNotes() const;
    // The words before the lines: who refuses the job until it is mended.
    QString incompleteLead() const;
    // The lead and the lines together; empty when the job was written whole.
    QString incompleteText() const;
    // What the current job's last save said is missing, when file is the
    // file it saved, unchanged since; empty otherwise.
    QString incompleteOfFile(const QString& file) const;
    // The tree that saving writes for the current job.
    std::unique_ptr<LathwerkXmlElement> writeJobTree();
    // True while the document writes a job only to compare it: dialogs then
    // write no side files.
    static bool writingSnapshot();

    // After the last job has left the tree: no current job, item or header,
    // an empty view and dock, and the window told there is no job.
    void forgetLastJob();

    // Input-file loader.
    void OpenJob(const QString& path);
    // Adds the job of a parsed input file, in the place of `replaced` when
    // given (that job is removed); a root element other than the input
    // file's ("Orvantide") is refused with a message naming it: false, and
    // nothing is added or removed.
    bool LoadModelFile(LathwerkXmlElement* root, const QString& path, pqJob* replaced = nullptr);
    void LoadMaterial(LathwerkXmlElement* root);
    void saveState(LathwerkXmlElement* element);

    // The number of bodies named so far (shared by all jobs).
    static int bodyCounter();

signals:
    void JobChanged(QString path);
    // The current job was renamed: its file path (folder, "/", new name).
    void JobRenamed(QString path);
    // A job was deleted from the tree: its input file's path.
    void JobDeleted(QString file);
    void mousePressed(QMouseEvent* event);

public slots:
    void createJob();
    void SetcurrentJobName(QString name);
    void setCurrentJobIndex(QStandardItem* item);

private:
    void attach(pqBody* item, LathwerkDialog* dialog);
    void showDock();
    void expandCurrent();
    // A created item becomes the current one: selected in the tree (its
    // parent opened), its dialog in the dock.
    void makeCurrent(pqBody* item);
    pqPreDataSet* newDataSet(pqJob* job);
    pqJob* newJob(CreateNewModel* header);
    // A job made with New Job (or the first one) takes the materials defined
    // while there was no job: they are the user's, made for the next job.
    void adoptMaterialsWithoutJob(pqJob* job);
    std::unique_ptr<LathwerkXmlElement> snapshotJob();
    // Notes what the written job lacks as a whole (no grid, body or
    // material) and bodies of a type the solver does not know.
    void noteJobProblems(const LathwerkXmlElement& root);
    // After a load: the same problems in a warning, when there are any.
    void tellLoadProblems(const LathwerkXmlElement& root, const QString& path);
    QList<QPair<QString, int>> incomplete() const;
    // The writer's text of a job as it stands (its snapshot).
    QString stateOf(pqJob* job);

    vtkCactorView* m_view = nullptr;
    vtkModelControll* m_facade = nullptr;
    NewBuildXML* m_definitions = nullptr;
    QStandardItem* m_rootItem = nullptr;
    QStandardItemModel* m_model = nullptr;
    pqBodyTreeView* m_treeView = nullptr;
    pqAbstractCommand* m_command = nullptr;
    pqBody* m_currentItem = nullptr;
    pqJob* m_currentJob = nullptr;
    Controller* m_controller = nullptr;
    pqWriteMatHelper* m_helper = nullptr;
    QPointer<LathwerkPreDataSetDialog> m_settings;
    QPointer<CreateNewModel> m_currentHeader;
    QStringList m_materialNames;
    QPointer<QProcess> m_process;
    bool m_sideFileFailed = false;
    bool m_loading = false;
    QStringList m_withoutMaterial;
    QList<QPair<QString, int>> m_incomplete;
};

// True when both paths name the same existing file (through links too), or
// the same absolute path.
LATHWERK_EXPORT bool pqIsSameFile(const QString& a, const QString& b);
// A job name that saving refuses: empty, "." or "..", or holding a folder separator.
LATHWERK_EXPORT bool pqIsUnsafeJobName(const QString& name);
// An XML element name made from any text: invalid characters become "_",
// and "_" goes before a leading digit.
LATHWERK_EXPORT QString pqXmlName(const QString& text);
