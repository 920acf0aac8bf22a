#pragma once
// The process-wide values of the workbench: the stored preferences while the
// program runs (loaded by every pqOptionsDialog, written back by its
// writeSettings) and the path of the current job.
#include "wayfront_export.h"

#include <QString>

// Folder in which the dialogs for opening and loading a job start ("workingPath").
WAYFRONT_EXPORT extern QString WorkingPath;
// Program that shows a job's run log ("textEditor").
WAYFRONT_EXPORT extern QString TextEditor;
// ParaView program for post-processing ("paraViewPath").
WAYFRONT_EXPORT extern QString ParaViewPath;
// Program that compares two step listings ("diffTool").
WAYFRONT_EXPORT extern QString DiffTool;
// Watch a running job live ("bMonitor").
WAYFRONT_EXPORT extern bool MonitorState;
// Check the input file before each run ("checkDataFirst").
WAYFRONT_EXPORT extern bool CheckDataFirst;
// The current job without extension: its folder, "/" and the job name.
WAYFRONT_EXPORT extern QString CurrentJobPath;
