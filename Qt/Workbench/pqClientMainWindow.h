#pragma once
// The workbench's main window: menus, three tool bars, the job browser and
// job properties docks, the 3-D view, the status bar with its progress bar;
// it routes every action to the model controller, the job control, the tools
// launcher, the settings or its own job-file, manual and snapshot operations.
#include "wayfront_export.h"

#include <QColor>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>

class Compute;
class Monitor;
class ModelInfo;
class QAction;
class QComboBox;
class QLabel;
class QProgressBar;
class QUrl;
class RestartFile;
class Ui_pqClientMainWindow;
class pqOptionsDialog;
class vtkImageData;
class vtkModelControll;

class WAYFRONT_EXPORT pqClientMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    pqClientMainWindow();
    ~pqClientMainWindow() override;

    void createDefaultJob();
    void createDefaultPreDataSet();
    void createDefaultComponent();

    bool ComputationStarted() const;
    void StartComputation(bool restart);
    void StopComputation();

    // Asks for a file name and writes the image there; the format follows the name.
    void saveSnapshot(vtkImageData* image);

    // Opens a manual; replaced by tests. Returns what the opener returns.
    using UrlOpener = std::function<bool(const QUrl&)>;
    // Installs an opener (an empty one restores the desktop's); returns the previous one.
    static UrlOpener setUrlOpener(UrlOpener opener);

    // For the job control, the test window and the tests.
    Ui_pqClientMainWindow* form() const { return ui; }
    vtkModelControll* modelController() const { return controller; }
    QComboBox* monitorBox() const { return monitorStyleBox; }
    QProgressBar* progress() const { return progressBar; }
    Compute* job() const { return computeThread; }
    Monitor* chart() const;
    RestartFile* restartFileDialog() const { return restartDialog; }
    ModelInfo* tools() const;
    pqOptionsDialog* settingsStore() const;
    pqOptionsDialog* shownSettingsDialog() const;
    const QStringList& recentFiles() const { return recentFileList; }
    const QString& currentFile() const { return curFile; }
    QColor background() const { return backgroundColor; }

signals:
    void searchFiles();

protected:
    void closeEvent(QCloseEvent* event) override;

public slots:
    void openRecentFile();
    void onToolsPythonShell();
    void onComputation();
    void onRestart();
    void onTolvaError(QString msg);
    // Shows a line of the running job that the user must see (particles out of the region).
    void onTolvaNotice(QString line);
    void onTest();
    void onTestLevel1();
    void onTestLevel2();
    void onTestLevel3();
    void onProgressChange(float a, float b);
    void hideProgressBar();
    void deleteThread();
    void setTitleInfo(QString titleInfo);
    void onSaveRestartFile();
    void on_actionNew_Job_triggered();
    void on_actionMaterial_triggered();
    void on_actionContact_Component_triggered();
    void onCreateJob();
    void onOpenJob();
    void OpenJob(const QStringList& files);
    void on_actionOutput_PreSysDataSet_triggered();
    void on_actionBlock_triggered();
    void on_actionSphere_triggered();
    void on_actionCylinder_triggered();
    void on_actionOgive_triggered();
    void on_actionSaveJob_triggered();
    void on_actionSaveJobAs_triggered();
    void on_actionDelete_triggered();
    void on_actionBackgroundColor_triggered();
    void onLoadModelFile();
    void LoadModelFile(const QStringList& Files);
    void LoadModelFile(const QString& File);
    void setMonitorState(bool monitor);
    void setCheckDataFirst(bool check);
    void setupSettingsDialog();
    void setupInputDialog();
    void resetCamera();
    void resetViewDirectionPosX();
    void resetViewDirectionNegX();
    void resetViewDirectionPosY();
    void resetViewDirectionNegY();
    void resetViewDirectionPosZ();
    void resetViewDirectionNegZ();
    void setOrientationAxesVisibility(bool visible);
    void setCenterAxesVisibility(bool visible);
    void saveSnapshotSlot();
    void onHelpAbout();
    void onHelpOrvantide();
    void onHelpOrvantideTutorial();
    void onHelpTolva();
    void onHelpTheory();
    void onHelpExample();
    void quit();
    void setCurrentFile(const QString& fileName);

private:
    void constructorHelper();
    // True when the tree holds a job; otherwise says "There is no job to
    // <what>: ..." and returns false.
    bool hasJob(const char* what);
    void updateRecentFileActions();
    QString strippedName(const QString& fullFileName) const;
    void openDocument(const QString& path);
    // Opens a job-file dialog that calls `slot` with the chosen files.
    void openJobFileDialog(const QString& objectName, const QString& caption,
                           void (pqClientMainWindow::*slot)(const QStringList&));
    // Selects the job of that file when it is in the tree already; false
    // when it is not.
    bool selectJobOfFile(const QString& file);
    void openManual(const QString& fileName);
    // Opens a regression-test window on a folder below <root>/data.
    void openTestWindow(const QString& folder);
    // Removes the job: the run state back to "Start", its signals cut, the
    // job asked to stop and waited for, then freed (later when the removal
    // comes from one of the job's own signals).
    void removeJob(bool later);
    // With a job: asks whether to quit; Yes removes the job (false: No).
    bool stopJobToQuit();
    // The file Start or Check reads: the one the current job was loaded from
    // or saved to, never another file of its name. A job never saved is
    // asked to be saved first (Yes saves it, Cancel stops). A job with
    // changes not saved (a new folder or name too) is asked whether to save
    // it first: Yes saves it, No goes on with its file as it is on disk and
    // says so in the status bar, Cancel stops. Empty when nothing is to be
    // read. action: the action's name; reads: what it does ("runs", "checks").
    QString jobFileToRead(const QString& action, const QString& reads);
    // Asks whether to quit when a loaded or saved job has changes not saved; true to go on.
    bool dropUnsavedEditsToQuit();

    QPointer<pqOptionsDialog> optionsStore;
    QPointer<Monitor> monitorChart;
    Compute* computeThread = nullptr;
    QPointer<ModelInfo> modelInfo;
    QComboBox* monitorStyleBox = nullptr;
    QLabel* monitorLabel = nullptr;
    bool needNewJob = true;
    // The current job's connections are made (once per job).
    bool jobConnected = false;
    RestartFile* restartDialog = nullptr;
    QStringList recentFileList;
    QString curFile;
    QAction* recentFileActs[5] = {};
    QColor backgroundColor;
    Ui_pqClientMainWindow* ui = nullptr;
    QProgressBar* progressBar = nullptr;
    vtkModelControll* controller = nullptr;
    QPointer<pqOptionsDialog> settingsDialog;
};
