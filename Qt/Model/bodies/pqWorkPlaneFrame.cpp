/*
 * Turns the work plane picked in a body dialog's combo into an orthonormal frame and applies it to
 * the body's preview. The refill takes the names and the parameter rows from the document
 * together, because combo entry i is later matched to row i - 1. The chosen row goes through
 * ComputeFrame, and only an accepted frame reaches the actor. The body's element holds just the
 * plane's name, which is looked up again in the document's list on reading.
 */
#include "pqWorkPlaneFrame.h"

#include "LathwerkPreDataSetDialog.h"
#include "LathwerkXmlElement.h"
#include "pqCmodal.h"
#include "pqUserPrompt.h"
#include "vtkPlacedModelProp3D.h"

#include <QComboBox>
#include <QGroupBox>
#include <QSignalBlocker>
#include <cmath>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>

namespace {
double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
} // namespace

bool pqWorkPlaneFrame::ComputeFrame(const float origin[3], const float e[3], const float a[3], Frame& frame)
{
    // The axes are taken as given, in single precision; only an exact right
    // angle is accepted.
    const double z0[3] = {e[0], e[1], e[2]}, x0[3] = {a[0], a[1], a[2]};
    // A NaN or infinite component makes the dot product non-finite, so one test covers both axes.
    // A slightly tilted X axis is refused: Z (0,0,1) with X (1,0,0.5) gives 0.5. A zero axis
    // passes here and is caught by its length below.
    const double dot = Dot(z0, x0);
    if (!std::isfinite(dot) || dot != 0.0)
        return false;
    const float ez = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    const float ax = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    if (!(ez > 0.0f) || !(ax > 0.0f) || !std::isfinite(ez) || !std::isfinite(ax))
        return false;
    for (int i = 0; i < 3; ++i) {
        frame.z[i] = e[i] / ez;
        frame.x[i] = a[i] / ax;
    }
    // y = z cross x keeps the frame right-handed: z (0,0,1) and x (1,0,0) give y (0,1,0).
    frame.y[0] = frame.z[1] * frame.x[2] - frame.z[2] * frame.x[1];
    frame.y[1] = frame.z[2] * frame.x[0] - frame.z[0] * frame.x[2];
    frame.y[2] = frame.z[0] * frame.x[1] - frame.z[1] * frame.x[0];
    const double o[3] = {origin[0], origin[1], origin[2]};
    if (!std::isfinite(Dot(o, o)))
        return false;
    // The origin is expressed along the frame's own axes, so the rotation applied to this
    // translation gives the origin back. With origin (5,0,0), z (1,0,0) and x (0,1,0), y is
    // (0,0,1) and the translation is (0,0,5).
    frame.translation[0] = Dot(frame.x, o);
    frame.translation[1] = Dot(frame.y, o);
    frame.translation[2] = Dot(frame.z, o);
    return true;
}

void pqWorkPlaneFrame::refresh(pqCmodal* modal, QComboBox* combo)
{
    const QStringList names = modal ? modal->getWorkPlaneList() : QStringList{"None"};
    {
        // One preview update follows, from the caller; the refill itself
        // would update it with the old parameters.
        const QSignalBlocker block(combo);
        combo->clear();
        combo->addItems(names);
        combo->setCurrentIndex(0);
    }
    m_parameters = modal ? modal->getWorkPlanePara() : std::vector<std::vector<float>>();
    const LathwerkPreDataSetDialog* settings = modal ? modal->getPreDataSet() : nullptr;
    const QGroupBox* group = settings ? settings->findChild<QGroupBox*>("groupBox_10") : nullptr;
    if (group && group->isChecked())
        m_enabled = true;
}

bool pqWorkPlaneFrame::currentFrame(const QComboBox* combo, Frame& frame) const
{
    const int i = combo->currentIndex();
    float origin[3] = {0, 0, 0}, e[3] = {0, 0, 1}, a[3] = {1, 0, 0};
    if (i >= 1) {
        // Entry 0 is "None", so entry 2 reads row 1. A row holds origin, Z axis and X axis, three
        // numbers each; a missing or shorter row is refused.
        if (static_cast<size_t>(i - 1) >= m_parameters.size() || m_parameters[static_cast<size_t>(i - 1)].size() < 9)
            return false;
        const std::vector<float>& row = m_parameters[static_cast<size_t>(i - 1)];
        for (int k = 0; k < 3; ++k) {
            origin[k] = row[static_cast<size_t>(k)];
            e[k] = row[static_cast<size_t>(3 + k)];
            a[k] = row[static_cast<size_t>(6 + k)];
        }
    }
    return ComputeFrame(origin, e, a, frame);
}

bool pqWorkPlaneFrame::place(const QComboBox* combo, vtkPlacedModelProp3D* actor, const QString& message) const
{
    Frame f;
    if (!currentFrame(combo, f)) {
        pqUserPrompt::message(nullptr, pqPromptRequest::Warning, "Error !", message,
                              "Please reset the vector parameters of " + combo->currentText() + "!",
                              QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    vtkNew<vtkMatrix4x4> m;
    for (int r = 0; r < 3; ++r) {
        m->SetElement(r, 0, f.x[r]);
        m->SetElement(r, 1, f.y[r]);
        m->SetElement(r, 2, f.z[r]);
        m->SetElement(r, 3, 0.0);
    }
    // The matrix carries the rotation only, with the axes as columns; the translation is passed
    // separately.
    actor->setConvertPara(m.GetPointer());
    actor->SetTranslateXYZ(f.translation[0], f.translation[1], f.translation[2]);
    return true;
}

void pqWorkPlaneFrame::write(LathwerkXmlElement* body, const QComboBox* combo) const
{
    if (m_enabled && combo->currentText() != QLatin1String("None"))
        body->setAttribute("workPlane", combo->currentText());
}

void pqWorkPlaneFrame::restore(const LathwerkXmlElement* body, pqCmodal* modal, QComboBox* combo)
{
    const std::optional<QString> name = body->attribute("workPlane");
    if (!name) {
        combo->setCurrentIndex(0);
        return;
    }
    const QStringList names = modal ? modal->getWorkPlaneList() : QStringList{"None"};
    // The index comes from the document's list, so the combo must already have been refilled from
    // the same list. An unknown name gives -1, which deselects.
    combo->setCurrentIndex(names.indexOf(*name));
}
