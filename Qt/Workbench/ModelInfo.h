#pragma once
// The tools launcher: knows the current job and starts the outside programs
// (checker, XML editor, text editor, ParaView) on its files.
#include "wayfront_export.h"

#include <QObject>
#include <QString>

class WAYFRONT_EXPORT ModelInfo : public QObject
{
    Q_OBJECT
public:
    ModelInfo();

public slots:
    // Stores the current job path (folder, "/", job name; no extension).
    void SetJobName(QString path);
    // The launcher steps; they start nothing yet.
    void onCheckDataFile();
    void onEditInputData();
    void onLogFile();
    void onPostProcessing();
};
