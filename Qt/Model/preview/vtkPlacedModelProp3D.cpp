/*
 * Keeps one transform and one filter per actor and puts the filter between source and mapper when
 * a placement is first made. A subclass must call SetPlacedSource before that.
 */
#include "vtkPlacedModelProp3D.h"

#include <vtkAlgorithm.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyDataMapper.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

vtkPlacedModelProp3D::vtkPlacedModelProp3D()
{
    m_filter = vtkTransformPolyDataFilter::New();
    m_transform = vtkTransform::New();
    m_filter->SetTransform(m_transform);
}

vtkPlacedModelProp3D::~vtkPlacedModelProp3D()
{
    m_filter->Delete();
    m_transform->Delete();
}

void vtkPlacedModelProp3D::SetPlacedSource(vtkAlgorithm* source)
{
    m_placedSource = source;
    m_mapper->SetInputConnection(source->GetOutputPort(0));
}

void vtkPlacedModelProp3D::ConnectPlacement()
{
    // Without a source the transform still changes, but the pipeline stays as it is.
    if (!m_placedSource)
        return;
    m_filter->SetInputConnection(m_placedSource->GetOutputPort(0));
    m_mapper->SetInputConnection(m_filter->GetOutputPort(0));
}

void vtkPlacedModelProp3D::SetTranslateXYZ(double x, double y, double z)
{
    // Pre-multiplied, so the latest call acts on points first: Translate(1, 0, 0), then 90 degrees
    // about z, takes (1, 0, 0) to (0, 1, 0) and on to (1, 1, 0).
    m_transform->Translate(x, y, z);
    ConnectPlacement();
}

void vtkPlacedModelProp3D::SetRotateXYZAngle(double ax, double ay, double az, double angle)
{
    m_transform->RotateWXYZ(angle, ax, ay, az);
    ConnectPlacement();
}

void vtkPlacedModelProp3D::setConvertPara(vtkMatrix4x4* m)
{
    m_transform->Identity();
    if (m)
        m_transform->Concatenate(m);
    m_transform->Update();
    ConnectPlacement();
}
