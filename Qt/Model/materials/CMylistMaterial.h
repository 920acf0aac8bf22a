#pragma once
// "Load Material Model": the library's materials as a four-column tree;
// "Load" copies the chosen ones into the job's set, asking before one
// takes the place of the job's material of the same name.
#include "lathwerk_export.h"

#include <QDialog>
#include <QPointer>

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

    // current: the job's set the chosen materials go into; the dialog
    // closes when that set goes (its job deleted or read again).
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

private slots:
    void closeWhenSetGone();

private:
    XML* m_library = nullptr;
    QPointer<XML> m_current;
    QTreeView* m_tree;
    QStandardItemModel* m_model;
    QPushButton* m_load;
    QPushButton* m_cancel;
    MaterialDefinition* m_manager = nullptr;
};
