#pragma once
// Shows a record of the job's material set in the material data layout:
// editable for "Modify" ("Apply" writes back into the same record, "Reset"
// puts its stored values back), read-only for "Review".
#include "CMaterial.h"
#include "pqMaterialDataDialog.h"

class LATHWERK_EXPORT pqModifyMaterialDialog : public pqMaterialDataDialog
{
    Q_OBJECT
public:
    explicit pqModifyMaterialDialog(QWidget* parent = nullptr);

    void SetMaterialDefinition(MaterialDefinition* manager) { m_manager = manager; }
    // Shows the record as the set holds it, with the definition's rows, every
    // time (what was typed and cancelled is gone). A record the definition
    // cannot show is shown as itself, read-only (see notEditable).
    void setModifyData(const CMaterialPtr& record, NewBuildXML* definition);
    // Why the editor cannot edit the record with the definition without
    // changing it (a model it does not list, a parameter it has no row for);
    // empty when it can.
    static QString notEditable(const CMaterial& record, NewBuildXML* definition);
    // Shows the record without a definition: one model per chooser.
    void setMaterialData(const CMaterialPtr& record);
    void setViewOnly(bool viewOnly);
    CMaterialPtr record() const { return m_record; }

public slots:
    void newApplay();
    void Cancle();
    void Reset();

private:
    // Takes the record and shows its name and density.
    void showNameAndDensity(const CMaterialPtr& record);
    // The record's model of each category, selected and overlaid.
    void showStoredModels();
    // The record's rows over the model's; a row the record leaves out shows
    // the solver's value for it. category: the definition's category name.
    static void overlay(pqMaterialComboBox* chooser, int model, const TermList& terms, const char* category);

    MaterialDefinition* m_manager = nullptr;
    CMaterialPtr m_record;
    NewBuildXML* m_definition = nullptr;
    bool m_built = false;
    bool m_locked = false; // shown as itself: Apply and Reset do nothing

};
