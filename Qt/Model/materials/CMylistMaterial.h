#pragma once
// "Load Material Model": the library's materials as a four-column tree;
// "Load" copies the chosen ones into the job's set, asking before one
// takes the place of the job's material of the same name.
#include "lathwerk_export.h"

#include <QDialog>

class MaterialDefinition;
class QModelIndex;
class QPushButton;
class QStandardItemModel;
class QTreeView;
class XML;

class LATHWERK_EXPORT CMylistMaterial : public QDialog
{
    Q_OBJECT
public:
    explicit CMylistMaterial(QWidget* parent = nullptr);

    void setXml(XML* library, XML* current);
    void setManager(MaterialDefinition* manager) { m_manager = manager; }
    // One row per library material: name and the three model keywords.
    void setList();
    QString GetMaterialNameFromIndex(const QModelIndex& index) const;
    void setLoadEnabled(bool enabled);
    QTreeView* tree() const { return m_tree; }
    QStandardItemModel* model() const { return m_model; }
    QPushButton* loadButton() const { return m_load; }

public slots:
    void load();
    void ok();

private:
    // A library material named like one of the job's: asks whether to
    // replace the job's (No, the default, keeps it).
    bool replacesJobsMaterial(const QString& name) const;

    XML* m_library = nullptr;
    XML* m_current = nullptr;
    QTreeView* m_tree;
    QStandardItemModel* m_model;
    QPushButton* m_load;
    QPushButton* m_cancel;
    MaterialDefinition* m_manager = nullptr;
};
