/*
 * Defines the shared values; strings start empty and flags off.
 */
#include "WayfrontShared.h"

QString WorkingPath;
QString TextEditor;
QString ParaViewPath;
QString DiffTool;
bool MonitorState = false;
bool CheckDataFirst = false;
QString CurrentJobPath;
