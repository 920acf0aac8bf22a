#include "ModelInfo.h"

#include "WayfrontShared.h"

ModelInfo::ModelInfo() = default;

void ModelInfo::SetJobName(QString path) { CurrentJobPath = path; }

void ModelInfo::onCheckDataFile() {}
void ModelInfo::onEditInputData() {}
void ModelInfo::onLogFile() {}
void ModelInfo::onPostProcessing() {}
