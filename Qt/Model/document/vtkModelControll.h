#pragma once
// The one object through which the workbench's main window drives the model
// library: it owns the job document, the 3-D view and the job tree view, and
// shows the current item's dialog in a dock.
#include "MaterialDefinition.h"
#include "XML.h"
#include "lathwerk_export.h"

#include <QObject>

class LathwerkXmlElement;
class QDockWidget;
class pqBodyTreeView;
class pqCmodal;
class pqJob;
class vtkCactorView;

class LATHWERK_EXPORT vtkModelControll : public QObject
{
    Q_OBJECT
public:
    vtkModelControll();
    ~vtkModelControll() override;

    pqCmodal* Cmodal = nullptr;
    vtkCactorView* View = nullptr;
    QDockWidget* DockWidget = nullptr;
    pqBodyTreeView* TreeView = nullptr;

    void setDockWidget(QDockWidget* dock) { DockWidget = dock; }
    void setDockModelDialog();
    void SetBackground(double r, double g, double b);
    void createBlock();
    void createCylinder();
    void createSphere();
    void createOgive();
    void createUserDefined();
    void createComponent();
    void createDefaultComponent();
    void createDefaultPreDataSet();
    void createPreSysDataSet();
    void createJob();
    void createDefaultJob();
    void deleteCurrentItem();
    void OpenJob(const QString& path);
    // False when the file is refused (the document has said why).
    bool LoadModelFile(LathwerkXmlElement* root, const QString& path, pqJob* replaced = nullptr);
    void SaveJob();
    void SaveJobAs();
    void SaveState(LathwerkXmlElement* element);
    void OutPutPrestysDataFile(LathwerkXmlElement* root);
    void setDragBodyCommand();
    void setDeleteModalCommand();
    void setEditModalCommand();
    void createNewModal();
    void createMaterialDefDialog();
    QString GetOutPutPointsFilePath();
    // The current job's input-file path; empty when there is no job.
    QString GetOutPutPrestysDataFilePath();
    void start(QString program);

signals:
    void JobChanged(QString path);
    // The current job was renamed: its file path (folder, "/", new name).
    void JobRenamed(QString path);

private slots:
    void emitJobChanged(const QString& path);

private:
    void emitCurrentJobPath();
};

// The material library, the material manager dialog and the way to the
// current job's materials.
class LATHWERK_EXPORT Controller : public QObject
{
    Q_OBJECT
public:
    Controller();
    ~Controller() override;

    XML LibraryXml;
    // The set in use while there is no job (a document without jobs).
    XML CurrentXml;
    MaterialDefinition MaterialDialog;

    void showNewModel();
    void showMaterialDefinition();
    void setCmodal(pqCmodal* modal);
    // The current job's materials; CurrentXml when there is no job.
    QStringList materialList() const { return GetCurrentXml()->materialList(); }
    XML* GetCurrentXml() const;
    void SerialMaterial(QString name, LathwerkXmlElement* element);
    // Restores a material into the job's set and refreshes the manager dialog.
    void UnSerialMaterial(QString name, LathwerkXmlElement* element);

private:
    pqCmodal* m_modal = nullptr;
    // Held so that the const accessors may hand out the set.
    XML* m_noJobSet = &CurrentXml;
};
