#pragma once
// The settings dialog and, at the same time, the loader and saver of the
// stored settings: constructing one loads the store into the shared values
// (WayfrontShared.h), writeSettings saves them with this object's own
// recent-file list, background colour and window geometry.
#include "wayfront_export.h"

#include <QColor>
#include <QDialog>
#include <QStringList>

class Ui_SettingDialog;

class WAYFRONT_EXPORT pqOptionsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit pqOptionsDialog(QWidget* parent = nullptr);
    ~pqOptionsDialog() override;

    void readSettings();
    void writeSettings();
    // An empty path changes nothing.
    void setWorkingPath(QString path);
    void setMonitorState(bool state);
    void setCheckDataFirst(bool check);
    void setApplyAccept(bool enable);
    void setRecentFiles(const QStringList& files) { m_recentFiles = files; }
    QStringList getRecentFiles() const { return m_recentFiles; }
    void setBackgroundColor(QColor color) { m_backgroundColor = color; }
    QColor getBackgroundColor() const { return m_backgroundColor; }

    Ui_SettingDialog* form() const { return ui; }

signals:
    void MonitorStateChanged(bool state);
    void CheckDataFirstChanged(bool check);

private slots:
    void applyChanges();
    void textEditor();
    void ParaView();
    void diffTool_textEditor();
    void workingPath();
    void setApplyNeeded();

private:
    QStringList m_recentFiles;
    QColor m_backgroundColor;
    Ui_SettingDialog* ui;
};
