#pragma once
// One row of the detonation list: a detonation point or plane with its time,
// and the two preview markers that "Apply" moves to the row's values.
#include "lathwerk_export.h"
#include "pqDetonationPointActor.h"
#include "pqDetonationRectActor.h"

#include <QWidget>
#include <memory>
#include <vtkSmartPointer.h>

class LathwerkXmlElement;
class vtkRenderer;
namespace Ui
{
class PointPlane;
}

class LATHWERK_EXPORT pqPointPlane : public QWidget
{
    Q_OBJECT
public:
    explicit pqPointPlane(QWidget* parent = nullptr);
    ~pqPointPlane() override;

    void setSelf(pqPointPlane** current) { m_current = current; }
    bool isExpanded() const { return m_expanded; }
    // Exactly "point" is a point; any other type text is a plane.
    bool isPoint() const;
    // Appends one "Item" element to the "Detonation" element.
    void OutPutDetonation(LathwerkXmlElement* detonation) const;
    void SetCenter();
    void SetPlanePos();
    void Render(vtkRenderer* renderer);
    QSize sizeHint() const override { return size(); }

    Ui::PointPlane* form() const { return m_ui.get(); }
    pqDetonationPointActor* pointMarker() const { return m_point; }
    pqDetonationRectActor* planeMarker() const { return m_plane; }

public slots:
    void on_pushButton_clicked(bool);
    void currentQString(const QString& text);

private:
    void showState(const QString& type);
    void fixHeight(int height);

    pqPointPlane** m_current = nullptr;
    vtkSmartPointer<pqDetonationPointActor> m_point;
    vtkSmartPointer<pqDetonationRectActor> m_plane;
    std::unique_ptr<Ui::PointPlane> m_ui;
    bool m_expanded = false;
    bool m_changed = false;
};
