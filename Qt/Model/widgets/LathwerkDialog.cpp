/*
 * Holds what the item dialogs share: display calls go to the preview actor where there is one, and
 * changes then reach the screen through redraw(). Both the actor and the document pointer may be
 * null, so they are tested before use. The scroll area owns the dialog once the constructor has
 * run, and release() ends the two together. The factory at the end turns a type word into a new
 * dialog through a table that registerDialog can change at run time.
 */
#include "LathwerkDialog.h"

#include "LathwerkBlockDialog.h"
#include "LathwerkComponentDialog.h"
#include "LathwerkCylinderDialog.h"
#include "LathwerkOgiveDialog.h"
#include "LathwerkPreDataSetDialog.h"
#include "LathwerkSphereDialog.h"
#include "pqUserDefinedSourceDialog.h"
#include "pqCmodal.h"
#include "pqUserPrompt.h"
#include "vtkModelProp3D.h"

#include <QComboBox>
#include <QPointer>
#include <QSignalBlocker>
#include <QScrollArea>
#include <vtkRenderer.h>

LathwerkDialog::LathwerkDialog(QWidget* parent) : QDialog(parent), m_scrollArea(new QScrollArea)
{
    // The scroll area becomes the dialog's parent, in place of the one passed in, so deleting the
    // area also deletes the dialog.
    m_scrollArea->setWidget(this);
    m_scrollArea->setWidgetResizable(true);
    // A dialog wider than the dock scrolls sideways rather than being cut.
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // paletteColor wraps around these five: position 7 gives 7 % 5 = 2, the third colour.
    m_palette = {QColor(255, 255, 0), QColor(255, 155, 0), QColor(155, 55, 55), QColor(155, 55, 155),
                 QColor(155, 55, 255)};
}

LathwerkDialog::~LathwerkDialog() = default;

void LathwerkDialog::release()
{
    if (m_actor) {
        // Delete drops this dialog's reference only; a renderer that still holds the actor keeps
        // it alive.
        m_actor->Delete();
        m_actor = nullptr;
    }
    // The area is taken into a local first, since deleting it may destroy this dialog, after which
    // no member may be touched. The dialog must have been created with new.
    QScrollArea* area = m_scrollArea;
    m_scrollArea = nullptr;
    // If the area no longer holds the dialog, or there is no area, the dialog has to be deleted by
    // itself.
    if (area && area->widget() == this)
        delete area; // deletes this dialog
    else {
        delete area;
        delete this;
    }
}

void LathwerkDialog::Render(vtkRenderer* renderer)
{
    if (m_actor && renderer)
        renderer->AddViewProp(m_actor);
}

void LathwerkDialog::SetTranslateXYZ(double x, double y, double z)
{
    if (m_actor)
        m_actor->SetTranslateXYZ(x, y, z);
    // The translation is remembered even without an actor; a rotation is only passed on.
    m_translation[0] = x;
    m_translation[1] = y;
    m_translation[2] = z;
}

void LathwerkDialog::SetRotateXYZAngle(double ax, double ay, double az, double angle)
{
    if (m_actor)
        m_actor->SetRotateXYZAngle(ax, ay, az, angle);
}

void LathwerkDialog::renameEntry(QComboBox* box, const QString& from, const QString& to)
{
    const int i = box ? box->findText(from, Qt::MatchExactly | Qt::MatchCaseSensitive) : -1;
    if (i < 0)
        return;
    // Changing the current entry's text would emit a signal, which listeners could take for a new
    // choice.
    const QSignalBlocker block(box);
    box->setItemText(i, to);
}

void LathwerkDialog::redraw()
{
    if (m_modal)
        m_modal->updataView();
}

void LathwerkDialog::VisibilityType(int index)
{
    if (m_actor)
        m_actor->VisibilityType(index);
    redraw();
}

void LathwerkDialog::VisibilityEnable(int state, bool component)
{
    // For a component the state is stored before SetCheck() runs, so that an override can read it.
    if (component) {
        m_visibilityState = state;
        SetCheck();
    }
    // 0 is unchecked and 2 checked; a partial state of 1 leaves the actor as it is.
    if (m_actor && (state == 0 || state == 2))
        m_actor->SetVisibility(state == 2);
    if (!component)
        redraw();
}

void LathwerkDialog::SetBodySurfaceColor()
{
    const QColor c = pqUserPrompt::color(this, QString(), Qt::green);
    if (!c.isValid())
        return;
    // Stored first, because setMaterialColor looks the colour up in this map.
    m_materialColors[m_currentMaterial] = c;
    setMaterialColor(m_currentMaterial);
}

void LathwerkDialog::SetBodyEdgeColor(double*, bool) {}

void LathwerkDialog::SetBodyPointColor(double* rgb, bool component)
{
    // A component call supplies the colour as rgb; otherwise the user is asked and rgb is ignored.
    if (component) {
        if (m_actor && rgb)
            m_actor->SetBodyPointColor(rgb);
    } else {
        const QColor c = pqUserPrompt::color(this, QString(), Qt::green);
        if (c.isValid() && m_actor) {
            const double d[3] = {c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0};
            m_actor->SetBodyPointColor(d);
        }
    }
    redraw();
}

void LathwerkDialog::SetBodyPointSize(int size, bool component)
{
    if (m_actor)
        m_actor->SetBodyPointSize(static_cast<float>(size));
    if (!component)
        redraw();
}

void LathwerkDialog::SetBodyLineWidth(int width)
{
    if (m_actor)
        m_actor->SetBodyLineWidth(static_cast<float>(width));
    redraw();
}

void LathwerkDialog::SetZoomToData()
{
    if (m_modal)
        m_modal->resetCamera();
}

void LathwerkDialog::setMaterialColor(const QString& currentMaterial)
{
    if (m_materialColors.isEmpty())
        return;
    const QColor c = m_materialColors[currentMaterial]; // adds an invalid colour for a new name
    // Channels are scaled from 0..255 to 0..1, so 51 becomes 0.2. An invalid colour reads as
    // black.
    const double d[3] = {c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0};
    if (m_actor)
        m_actor->SetBodyPointColor(d);
    redraw();
}

// ------------------------------------------------------ LathwerkDialogFactor
LathwerkDialogFactor::LathwerkDialogFactor()
{
    // The table holds functions, so no dialog is built until its word is asked for.
    m_makers.insert("PreDataSet", [] { return new LathwerkPreDataSetDialog; });
    m_makers.insert("Component", [] { return new LathwerkComponentDialog; });
    m_makers.insert("Block", [] { return new LathwerkBlockDialog; });
    m_makers.insert("Cylinder", [] { return new LathwerkCylinderDialog; });
    m_makers.insert("Sphere", [] { return new LathwerkSphereDialog; });
    m_makers.insert("Ogive", [] { return new LathwerkOgiveDialog; });
    m_makers.insert("Point", [] { return new pqUserDefinedSourceDialog; });
}

LathwerkDialogFactor* LathwerkDialogFactor::instance()
{
    static LathwerkDialogFactor* factory = new LathwerkDialogFactor;
    return factory;
}

LathwerkDialog* LathwerkDialogFactor::CreateDialog(const QString& type) const
{
    const auto it = m_makers.constFind(type);
    return it == m_makers.constEnd() ? nullptr : (*it)();
}

void LathwerkDialogFactor::registerDialog(const QString& type, Maker maker)
{
    // Inserting under a known word replaces its maker, as the map keeps one value per key.
    if (maker)
        m_makers.insert(type, std::move(maker));
    else
        m_makers.remove(type);
}
