#pragma once
// "Material Definition": the manager of the job's materials. It lists them
// and offers New, Load, Copy, Save, Modify, Delete, Review and Library; Ok
// hands the job's material names to the model document and its dialogs.
#include "lathwerk_export.h"

#include "NewBuildXML.h"

#include <QDialog>

class CMylistMaterial;
class CSaveMaterial;
class QLineEdit;
class QListWidget;
class QPushButton;
class XML;
class pqCmodal;
class pqJob;
class pqModifyMaterialDialog;
class pqNewMaterialDialog;
class pqNewMaterialModifyDialog;

// True when the file exists; otherwise an error box titled "Error !" names
// the file and its folder after the title text.
LATHWERK_EXPORT bool MaterialFileExists(const QString& path, const QString& title);

class LATHWERK_EXPORT MaterialDefinition : public QDialog
{
    Q_OBJECT
public:
    explicit MaterialDefinition(QWidget* parent = nullptr);
    ~MaterialDefinition() override;

    void setXml(XML* library, XML* current);
    // With a document the manager acts on its current job's materials;
    // without one, on the set given to setXml.
    void setCmodal(pqCmodal* modal) { m_modal = modal; }
    XML* currentSet() const;
    // The name of the job that owns the set; empty when no job does.
    QString jobNameOf(const XML* set) const;
    // The unit codes (mass, length, time) of the job that owns the set;
    // false when no job does.
    bool unitCodesOf(const XML* set, int* codes) const;
    // A material of the set renamed: the bodies and settings of the job that
    // owns it that named it take the new name.
    void materialRenamed(const XML* set, const QString& from, const QString& to);
    // The question before a material of a name the job (empty: unnamed)
    // holds already takes its place: true for Yes; No (the default) keeps
    // the job's material. source: the new one's origin ("the library's").
    static bool replacesJobsMaterial(const QString& title, const QString& job, const QString& name,
                                     const QString& source);
    // Refills the list from the job's set.
    void updateData();

    QListWidget* listWidget() const { return m_list; }
    QPushButton* button(const QString& text) const;
    CMylistMaterial* loadDialog() const { return m_loadDialog; }
    CSaveMaterial* saveDialog() const { return m_saveDialog; }
    pqNewMaterialDialog* newDialog() const { return m_newDialog; }
    pqModifyMaterialDialog* modifyDialog() const { return m_modifyDialog; }
    const QString& libraryPath() const { return m_libraryPath; }
    void setLibraryPath(const QString& path);
    // "<application folder>/material_definition.def".
    static QString definitionPath();

public slots:
    void load();
    void deleteMaterial();
    void view();
    void newmodify();
    void modify();
    void newcopy();
    void save();
    void readPath();
    void ok();
    void output();
    void newBuild();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openModify(bool viewOnly);
    // The job whose material set it is; null when none.
    pqJob* jobOf(const XML* set) const;

    XML* m_library = nullptr;
    XML* m_current = nullptr;
    CMylistMaterial* m_loadDialog = nullptr;
    QListWidget* m_list = nullptr;
    CSaveMaterial* m_saveDialog = nullptr;
    QString m_libraryPath;
    QLineEdit* m_pathField = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    NewBuildXML m_definition;
    pqCmodal* m_modal = nullptr;
    pqNewMaterialDialog* m_newDialog = nullptr;
    pqModifyMaterialDialog* m_modifyDialog = nullptr;
    pqNewMaterialModifyDialog* m_unused = nullptr;
};
