#pragma once
// The work-plane part of the body dialogs: the work-plane combo's names and
// parameter rows, taken together from the document; the frame of the chosen
// plane (its Z axis is the body's local z, its X axis the body's local x)
// placed on the body's preview; the "workPlane" attribute written and read.
#include "lathwerk_export.h"

#include <QString>
#include <vector>

class LathwerkXmlElement;
class QComboBox;
class pqCmodal;
class vtkPlacedModelProp3D;

class LATHWERK_EXPORT pqWorkPlaneFrame
{
public:
    // The rotation columns x, y, z and the translation handed to the preview.
    struct Frame
    {
        double x[3], y[3], z[3];
        double translation[3];
    };

    // Origin, Z axis and X axis; false when the axes are not exactly
    // orthogonal, either is zero, or a number is not finite.
    static bool ComputeFrame(const float origin[3], const float e[3], const float a[3], Frame& frame);

    // Refills the combo ("None", then the work planes) and the parameter rows
    // from the document; the frame is switched on, for good, once the
    // settings' work-plane group is found checked.
    void refresh(pqCmodal* modal, QComboBox* combo);
    bool enabled() const { return m_enabled; }
    const std::vector<std::vector<float>>& parameters() const { return m_parameters; }

    // The frame of the combo's current entry ("None" or no entry: the
    // identity); false when refused.
    bool currentFrame(const QComboBox* combo, Frame& frame) const;

    // Places the preview in the frame of the combo's current entry. A refused
    // plane shows message (titled "Error !", naming the plane) and leaves the
    // preview's frame as it was; the result is then false.
    bool place(const QComboBox* combo, vtkPlacedModelProp3D* actor, const QString& message) const;

    // "workPlane" = the combo's text, when the frame is on and the text is not "None".
    void write(LathwerkXmlElement* body, const QComboBox* combo) const;
    // Selects the plane that "workPlane" names (no entry for a name the
    // document lacks), or "None" when the attribute is absent.
    static void restore(const LathwerkXmlElement* body, pqCmodal* modal, QComboBox* combo);

private:
    std::vector<std::vector<float>> m_parameters;
    bool m_enabled = false;
};
