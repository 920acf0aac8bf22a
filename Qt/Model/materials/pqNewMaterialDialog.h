#pragma once
// "Material Data Input": builds a new material record from the definition
// file's models; "Apply" adds it to the job's material set.
#include "pqMaterialDataDialog.h"

class XML;

class LATHWERK_EXPORT pqNewMaterialDialog : public pqMaterialDataDialog
{
    Q_OBJECT
public:
    pqNewMaterialDialog();

    void SetXML(XML* set, MaterialDefinition* manager);
    // Builds the rows from the definition; true (nothing done) when they were
    // built from this same reader already.
    bool setInputData(void* definition);
    void StoreValue();
    void ReStoreValue();
    void SetImageFalse();

public slots:
    void Applay();
    void Cancel();

private:
    NewBuildXML* m_definition = nullptr;
    MaterialDefinition* m_manager = nullptr;
};
