#pragma once
// What the block, cylinder, sphere, ogive and user-defined body dialogs
// share: the material row (combo, body density) and its Material element,
// the work-plane frame of the preview, the load settings, the display tab's
// wiring, the Body element's attributes around the body's own Geometry
// element, and the restore from a Body element. A body dialog supplies its
// form, its geometry fields and its preview.
#include "LathwerkDialog.h"
#include "pqBodyLoadSettings.h"
#include "pqWorkPlaneFrame.h"

#include <QPair>

#include <initializer_list>

class QCheckBox;
class QComboBox;
class QLineEdit;
class pqPixmapLabel;
class vtkPlacedModelProp3D;

class LATHWERK_EXPORT LathwerkBodyDialog : public LathwerkDialog
{
    Q_OBJECT
public:
    ~LathwerkBodyDialog() override;

    int GetMaterialIndex() override;
    void OutPutBody(LathwerkXmlElement* body) override;
    void OutPutMaterial(LathwerkXmlElement* parent, bool) override;
    void setMaterialList() override;
    void renameMaterial(const QString& from, const QString& to) override;
    void setWorkPlaneList() override;
    void PassVandMaterial(QStringList values, QVector<bool> flags) override;
    void SetCheck() override;
    void SerialModelState(LathwerkXmlElement* state) override;
    void UnSerialModelState(LathwerkXmlElement* body) override;

    // The "type" attribute ("Block", "Cylinder", ...).
    const QString& typeName() const { return m_type; }
    QComboBox* materialBox() const { return m_material; }
    QComboBox* workPlaneBox() const { return m_workPlaneBox; }
    const pqWorkPlaneFrame& workPlaneFrame() const { return m_frame; }
    pqBodyLoadSettings* loadSettings() const { return m_loads; }
    vtkPlacedModelProp3D* previewActor() const { return m_preview; }

    // What is wrong with a Geometry attribute's text ("is not a number",
    // "must be above 0", ...); empty when the solver takes it.
    static QString FieldProblem(const char* attribute, const QString& text);
    // True while the field is marked as holding no valid number.
    static bool IsMarkedInvalid(const QLineEdit* field);
    // Refills the material list as setMaterialList does, except that a body
    // that had no list yet gets no material chosen: the list of a body that
    // is not the one the user works on.
    void refreshMaterialList();
    // The body's name in the tree (its item name before it has an item).
    QString bodyName() const;

signals:
    void rowIndex(int row);

public slots:
    void addRow();
    void deleteRow();
    // Pushes the geometry and the work-plane frame to the preview, then redraws.
    void ApplyChange();

protected:
    // Where a new body is placed (its x0, y0 and z0) and the particle
    // spacing it gets: the middle of a new job's grid, which runs from 0 to
    // 10 on each axis, and a tenth of the new body's size, so that a job made
    // of new bodies runs as drawn.
    static constexpr double kNewBodyPlace = 5.0;
    static constexpr const char* kNewBodySpacing = "0.1";
    // Puts x0, y0 and z0 of a new body at kNewBodyPlace.
    static void placeNewBody(std::initializer_list<QLineEdit*> origin);

    // One attribute of the Geometry element and the widget that holds it: a
    // line edit (its text; missing: the text when the attribute is absent), a
    // combo box (its current text) or a check box (written "1" only when
    // checked; checked on reading "1").
    struct GeometryField
    {
        const char* attribute;
        QWidget* widget;
        const char* missing = "";
    };

    // owner: the word of the "has not been assigned a material" message.
    LathwerkBodyDialog(const QString& type, const QString& owner);

    // Called by the body dialog's constructor once its form is set up.
    struct Binding
    {
        pqBodyLoadNames loads;
        int columnWidth = 35;
        QComboBox* workPlane = nullptr; // null: the body has no work plane
        QString orthogonalityMessage = "The X-axis is not orthogonal to the Z-axis in the Workplane !";
        QList<QPair<pqPixmapLabel*, QString>> pictures;
        QList<QLineEdit*> previewFields; // their edits update the preview
        bool materialColours = true;     // the material combo colours the preview
        bool followsComponentVisibility = true;
    };
    void bind(vtkPlacedModelProp3D* preview, const Binding& binding);

    virtual QVector<GeometryField> geometryFields() const = 0;
    // The geometry part of the preview update.
    virtual void updatePreviewGeometry() = 0;
    virtual void writeGeometry(LathwerkXmlElement* body);
    virtual void readGeometry(const LathwerkXmlElement* body);
    // What the restore does last: the preview update.
    virtual void afterRestore() { ApplyChange(); }
    // The state-export attributes after the element is named.
    virtual QList<QPair<QString, QString>> stateAttributes() const { return {}; }
    // What the cylinder, sphere and ogive export after their geometry: the
    // loads (pqBodyLoadSettings::stateAttributes), "Visible",
    // "Representation", "LineWidth", "PointRadius" and "Material".
    QList<QPair<QString, QString>> loadAndDisplayState() const;

    void paintEvent(QPaintEvent* event) override;
    // Marks the field (red frame, tool tip naming the problem) while its text
    // is not valid for the attribute; clears the mark when it is.
    static void MarkField(QLineEdit* field, const char* attribute);

    // Texts of the fields as numbers (text that is no number gives 0).
    static QVector<double> Values(const QList<QLineEdit*>& fields);

    QString m_type, m_owner;
    QComboBox* m_material = nullptr;
    QCheckBox* m_densityBox = nullptr;
    QLineEdit* m_density = nullptr;
    QComboBox* m_workPlaneBox = nullptr;
    pqWorkPlaneFrame m_frame;
    pqBodyLoadSettings* m_loads = nullptr;
    vtkPlacedModelProp3D* m_preview = nullptr;
    Binding m_binding;
    bool m_restoring = false;
    bool m_noneChosen = false; // refreshMaterialList is refilling
    // The material a loaded file named that the job does not define: written
    // back until a material is chosen.
    QString m_undefinedMaterial;
};
