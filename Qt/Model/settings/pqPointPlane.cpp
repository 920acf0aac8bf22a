/*
 * Implements one detonation row that edits either a point or a plane and owns a preview marker for
 * each. The text of the type chooser decides which group is shown, which attributes are written
 * and which marker is added to the renderer. Toggling and type changes both end in showState,
 * which sets the row's height and stores the row in the list's slot. The markers do not follow the
 * typing: SetCenter and SetPlanePos read the fields when called, and Render adds a marker as it
 * stands.
 */
#include "pqPointPlane.h"

#include "LathwerkXmlElement.h"
#include "pqBodyPropertyPass.h"
#include "pqDetonationPointActor.h"
#include "pqDetonationRectActor.h"
#include "pqNumberField.h"
#include "pqXMLUtil.h"
#include "ui_PointPlane.h"

#include <vtkRenderer.h>

// New returns an object that already carries one reference; Take adopts it without adding another,
// so each marker is released along with its smart pointer.
pqPointPlane::pqPointPlane(QWidget* parent)
    : QWidget(parent), m_point(vtkSmartPointer<pqDetonationPointActor>::Take(pqDetonationPointActor::New())),
      m_plane(vtkSmartPointer<pqDetonationRectActor>::Take(pqDetonationRectActor::New())),
      m_ui(std::make_unique<Ui::PointPlane>())
{
    m_ui->setupUi(this);
    // Every number field is marked where it is typed, by the rule of the
    // Item attribute it is written to.
    const std::pair<QLineEdit*, const char*> numbers[] = {
        {m_ui->lineEdit_13, "time"},     {m_ui->lineEdit_2, "x"},    {m_ui->lineEdit_5, "y"},
        {m_ui->lineEdit_6, "z"},         {m_ui->lineEdit_12, "location"}, {m_ui->lineEdit_8, "left"},
        {m_ui->lineEdit_10, "right"},    {m_ui->lineEdit_9, "bottom"}, {m_ui->lineEdit_11, "top"}};
    for (const auto& n : numbers)
        pqNumberField::watch(n.first, "Item", n.second);
    m_ui->groupBox->hide();
    m_ui->groupBox_2->hide();
    m_expanded = false;
    connect(m_ui->pushButton, &QPushButton::toggled, this, &pqPointPlane::on_pushButton_clicked);
    fixHeight(m_ui->comboBox->geometry().bottom());
    // The chooser must be editable because the file reader sets the type with setEditText, which
    // has no effect on a chooser without an edit line.
    m_ui->comboBox->setEditable(true);
    connect(m_ui->comboBox, &QComboBox::editTextChanged, this, &pqPointPlane::currentQString);
    // An axis code kept from a file is dropped once the user picks an axis.
    connect(m_ui->comboBox_2, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int i) {
        if (i >= 0)
            m_ui->comboBox_2->setProperty("readText", QVariant());
    });
}

pqPointPlane::~pqPointPlane() = default;

bool pqPointPlane::isPoint() const { return m_ui->comboBox->currentText() == QLatin1String("point"); }

void pqPointPlane::fixHeight(int height)
{
    setMinimumHeight(height);
    setMaximumHeight(height);
    resize(width(), height);
    // The row's size hint has just changed, so the parent's layout must drop its cached geometry
    // or the rows below would stay where they were.
    if (parentWidget() && parentWidget()->layout())
        parentWidget()->layout()->invalidate();
}

void pqPointPlane::showState(const QString& type)
{
    // The test for the exact text point matches isPoint, so the group on view is the one whose
    // fields get written. A type change on a collapsed row shows neither group but still makes the
    // row current.
    m_changed = true;
    if (!m_expanded) {
        m_ui->pushButton->setText("+");
        m_ui->groupBox->hide();
        m_ui->groupBox_2->hide();
        fixHeight(m_ui->comboBox->geometry().bottom() + 1);
    } else if (type == QLatin1String("point")) {
        m_ui->pushButton->setText("-");
        m_ui->groupBox_2->hide();
        m_ui->groupBox->show();
        fixHeight(m_ui->groupBox->geometry().bottom() + 1);
    } else {
        m_ui->pushButton->setText("-");
        m_ui->groupBox->hide();
        // The plane group takes the place of the point group, so both types open at the same spot.
        // The move must come before the height is set, since that is computed from the group's new
        // lower edge.
        m_ui->groupBox_2->move(m_ui->groupBox->pos());
        m_ui->groupBox_2->show();
        fixHeight(m_ui->groupBox_2->geometry().bottom() + 1);
    }
    if (m_current)
        *m_current = this;
}

void pqPointPlane::on_pushButton_clicked(bool)
{
    m_expanded = !m_expanded;
    showState(m_ui->comboBox->currentText());
}

void pqPointPlane::currentQString(const QString& text) { showState(text); }

void pqPointPlane::OutPutDetonation(LathwerkXmlElement* detonation) const
{
    LathwerkXmlElement* item = detonation->addNestedElement("Item");
    // Only the fields of the chosen type are written; numbers typed into the other group are not
    // saved. The time field serves both types.
    if (isPoint()) {
        item->setAttribute("type", "point");
        pqNumberField::write(item, "time", m_ui->lineEdit_13->text(), "Detonation");
        pqNumberField::write(item, "x", m_ui->lineEdit_2->text(), "Detonation");
        pqNumberField::write(item, "y", m_ui->lineEdit_5->text(), "Detonation");
        pqNumberField::write(item, "z", m_ui->lineEdit_6->text(), "Detonation");
        return;
    }
    // Any type text other than point ends up here and is saved as plane, so free text in the
    // chooser is not kept.
    item->setAttribute("type", "plane");
    pqNumberField::write(item, "time", m_ui->lineEdit_13->text(), "Detonation");
    // An axis code read from a file that names no axis goes back unchanged.
    const QComboBox* normal = m_ui->comboBox_2;
    // The chooser's index is itself the axis code. Without a selection the text stored by the
    // reader is used, and if there is none the attribute is empty.
    item->setAttribute("normal", normal->currentIndex() >= 0 ? QString::number(normal->currentIndex())
                                                             : normal->property("readText").toString());
    pqNumberField::write(item, "location", m_ui->lineEdit_12->text(), "Detonation");
    pqNumberField::write(item, "left", m_ui->lineEdit_8->text(), "Detonation");
    pqNumberField::write(item, "right", m_ui->lineEdit_10->text(), "Detonation");
    pqNumberField::write(item, "bottom", m_ui->lineEdit_9->text(), "Detonation");
    pqNumberField::write(item, "top", m_ui->lineEdit_11->text(), "Detonation");
}

void pqPointPlane::SetCenter()
{
    double c[3];
    pqBodyPropertyPass::StringsToValues({m_ui->lineEdit_2->text(), m_ui->lineEdit_5->text(), m_ui->lineEdit_6->text()},
                                        c);
    m_point->SetCenter(c[0], c[1], c[2]);
}

void pqPointPlane::SetPlanePos()
{
    double v[5];
    pqBodyPropertyPass::StringsToValues({m_ui->lineEdit_12->text(), m_ui->lineEdit_8->text(),
                                         m_ui->lineEdit_10->text(), m_ui->lineEdit_9->text(),
                                         m_ui->lineEdit_11->text()},
                                        v);
    // The order of the texts above fixes the meaning of v: for 5, -1, 1, -2, 2 the location is 5,
    // left to right runs from -1 to 1 and bottom to top from -2 to 2.
    const double leftRight[2] = {v[1], v[2]}, bottomTop[2] = {v[3], v[4]};
    // A chooser without a selection has index -1, which is raised to 0, so an unknown axis code is
    // previewed on axis 0 although the output keeps its own text.
    m_plane->SetPlanePos(qMax(0, m_ui->comboBox_2->currentIndex()), v[0], leftRight, bottomTop);
}

void pqPointPlane::Render(vtkRenderer* renderer)
{
    if (!renderer)
        return;
    // The renderer takes its own reference to the marker it is given, so the marker stays valid
    // there even if this row is deleted.
    if (isPoint())
        renderer->AddViewProp(m_point);
    else
        renderer->AddViewProp(m_plane);
}
