#pragma once
// The base of every item dialog of the job tree: the owning document, the
// item, the scroll area that the dock shows, the body's preview actor and its
// display operations, the item name, the material number and first-use flag
// that the input-file writer sets, and the material colours.
#include "lathwerk_export.h"

#include <QColor>
#include <QDialog>
#include <QMap>
#include <QStringList>
#include <QVector>
#include <functional>

class LathwerkXmlElement;
class QComboBox;
class QScrollArea;
class QTextStream;
class pqBody;
class pqCmodal;
class pqWriteMatHelper;
class vtkModelProp3D;
class vtkRenderer;

class LATHWERK_EXPORT LathwerkDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LathwerkDialog(QWidget* parent = nullptr);
    ~LathwerkDialog() override;

    virtual void updateData() {}
    virtual int GetMaterialIndex() { return -1; }
    virtual void Render(vtkRenderer* renderer);
    virtual void OutPutBody(LathwerkXmlElement*) {}
    virtual void OutPutMaterial(LathwerkXmlElement*, bool) {}
    virtual void OutPutPrestysDataFile(QTextStream&) {}
    virtual void setMaterialList() {}
    virtual void setWorkPlaneList() {}
    virtual void PassVandMaterial(QStringList, QVector<bool>) {}
    virtual void SetCheck() {}
    virtual void SerialModelState(LathwerkXmlElement*) {}
    virtual void UnSerialModelState(LathwerkXmlElement*) {}
    // A material of the job renamed: what named it names the new name.
    virtual void renameMaterial(const QString&, const QString&) {}
    // The box's entry of that name takes the new one; the current entry
    // stays current.
    static void renameEntry(QComboBox* box, const QString& from, const QString& to);
    virtual void SetTranslateXYZ(double x, double y, double z);
    virtual void SetRotateXYZAngle(double ax, double ay, double az, double angle);

    void setDataModal(pqCmodal* modal) { m_modal = modal; }
    pqCmodal* getDataModal() const { return m_modal; }
    LathwerkDialog* setBody(pqBody* body)
    {
        m_body = body;
        return this;
    }
    pqBody* GetBody() const { return m_body; }
    QScrollArea* getScrollArea() const { return m_scrollArea; }
    void setWriteMatHelper(pqWriteMatHelper* helper) { m_helper = helper; }
    void SetItemName(const QString& name) { m_itemName = name; }
    QString GetItemName() const { return m_itemName; }
    void SetId(int id) { m_materialNumber = id; }
    int GetId() const { return m_materialNumber; }
    void SetIdBool(bool first) { m_firstUse = first; }
    bool GetIdBool() const { return m_firstUse; }
    int visibilityState() const { return m_visibilityState; }
    vtkModelProp3D* actor() const { return m_actor; }

    // Releases the dialog as a removed body or component does: the actor, and
    // the scroll area with the dialog in it.
    void release();

    // The palette colour for material list position i (the palette repeats).
    QColor paletteColor(int i) const { return m_palette.at(i % m_palette.size()); }
    QMap<QString, QColor>& materialColors() { return m_materialColors; }

public slots:
    void VisibilityType(int index);
    void VisibilityEnable(int state, bool component = false);
    void SetBodySurfaceColor();
    void SetBodyEdgeColor(double* rgb = nullptr, bool component = false);
    void SetBodyPointColor(double* rgb = nullptr, bool component = false);
    void SetBodyPointSize(int size, bool component = false);
    void SetBodyLineWidth(int width);
    void SetZoomToData();
    virtual void setData() {}
    void setMaterialColor(const QString& currentMaterial);

protected:
    void redraw();

    pqCmodal* m_modal = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    vtkModelProp3D* m_actor = nullptr;
    QStringList m_texts;
    pqBody* m_body = nullptr;
    double m_translation[3] = {0, 0, 0};
    pqWriteMatHelper* m_helper = nullptr;
    int m_materialNumber = -1;
    bool m_firstUse = true;
    int m_visibilityState = 2;
    QString m_currentMaterial;
    QString m_itemName;
    QMap<QString, QColor> m_materialColors;
    QVector<QColor> m_palette;
};

// Makes the item dialog for a type word from a table of makers.
class LATHWERK_EXPORT LathwerkDialogFactor : public QObject
{
    Q_OBJECT
public:
    using Maker = std::function<LathwerkDialog*()>;
    static LathwerkDialogFactor* instance();
    // A new dialog without parent, or null for a word the table lacks.
    LathwerkDialog* CreateDialog(const QString& type) const;
    // Adds or replaces the maker of a type word; an empty maker removes it.
    void registerDialog(const QString& type, Maker maker);

private:
    LathwerkDialogFactor();
    QMap<QString, Maker> m_makers;
};
