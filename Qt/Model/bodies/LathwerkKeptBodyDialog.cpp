#include "LathwerkKeptBodyDialog.h"

#include "CreateNewModel.h"
#include "LathwerkXmlElement.h"
#include "XML.h"
#include "pqBody.h"
#include "pqCmodal.h"
#include "pqNumberField.h"
#include "pqUserPrompt.h"
#include "pqXMLUtil.h"
#include "ui_LathwerkKeptBodyDialog.h"
#include "vtkModelControll.h"
#include "vtkCubeActor.h"
#include "vtkCylinderActor.h"

#include <vtkMatrix4x4.h>
#include <vtkSmartPointer.h>
#include <initializer_list>

#include <QCheckBox>

LathwerkKeptBodyDialog::LathwerkKeptBodyDialog() : LathwerkDialog(nullptr), m_ui(std::make_unique<Ui::KeptBodyDialog>())
{
    m_ui->setupUi(this);
    connect(m_ui->checkBox_2, &QCheckBox::stateChanged, this, [this](int state) { VisibilityEnable(state); });
}

LathwerkKeptBodyDialog::~LathwerkKeptBodyDialog()
{
    if (m_box && m_actor == m_box) {
        m_box->Delete();
        m_actor = nullptr;
    }
}

QString LathwerkKeptBodyDialog::keyword() const
{
    return m_element ? m_element->attribute("type").value_or(QString()) : QString();
}

QString LathwerkKeptBodyDialog::material() const
{
    return m_element ? m_element->attribute("material").value_or(QString()) : QString();
}

int LathwerkKeptBodyDialog::GetMaterialIndex()
{
    const QStringList names =
        m_modal && m_modal->getController() ? m_modal->getController()->materialList() : QStringList();
    return names.indexOf(material());
}

void LathwerkKeptBodyDialog::renameMaterial(const QString& from, const QString& to)
{
    if (m_element && material() == from)
        m_element->setAttribute("material", to);
}

void LathwerkKeptBodyDialog::OutPutBody(LathwerkXmlElement* body)
{
    if (!m_element)
        return;
    // The item's name, the rest as read.
    body->setName(m_element->name());
    for (int i = 0; i < m_element->attributeCount(); ++i)
        if (m_element->attributeName(i) != QLatin1String("name"))
            body->setAttribute(m_element->attributeName(i), m_element->attributeValue(i));
    body->setText(m_element->text());
    for (int i = 0; i < m_element->nestedElementCount(); ++i)
        body->addNestedElement(m_element->nestedElement(i)->clone());
}

void LathwerkKeptBodyDialog::OutPutMaterial(LathwerkXmlElement* root, bool)
{
    // The material goes with the first body that uses it. One the job's
    // material set does not hold (deleted in the material manager) leaves
    // the job incomplete, as it does for a body the workbench edits.
    const QString name = material();
    const XML* set = m_modal ? m_modal->GetCurrentXml() : nullptr;
    if (!name.isEmpty() && set && !set->GetMaterial(name)) {
        pqUserPrompt::errorMessage(nullptr, "Error !", "Material " + name + " was not defined.");
        const QString body = m_body && !m_body->text().isEmpty() ? m_body->text() : GetItemName();
        m_modal->noteIncomplete(body + ": its material '" + name + "' is not defined in the job.",
                                pqNumberField::Both);
        return;
    }
    if (!m_firstUse || name.isEmpty() || !set)
        return;
    int codes[3] = {0, 0, 0};
    if (m_modal->getCurrentHeader())
        m_modal->getCurrentHeader()->GetTransParamete(codes);
    LathwerkXmlElement* element = root->addNestedElement("Material");
    element->setAttribute("name", name);
    set->writeTolvaMaterial(element, codes, name);
}

void LathwerkKeptBodyDialog::SerialModelState(LathwerkXmlElement* state)
{
    state->setName(pqXmlName(GetItemName()));
    state->setAttribute("Keyword", keyword());
    state->setAttribute("Visible", m_ui->checkBox_2->isChecked() ? "1" : "0");
}

void LathwerkKeptBodyDialog::UnSerialModelState(LathwerkXmlElement* body)
{
    if (!body)
        return;
    m_element = body->clone();
    SetItemName(body->attribute("name").value_or(QString()));
    const QString type = keyword();
    m_ui->keywordLabel->setText(type.isEmpty() ? QStringLiteral("(none)") : type);
    m_ui->materialLabel->setText(material().isEmpty() ? QStringLiteral("(none)") : material());
    m_ui->noteLabel->setText(
        QStringLiteral("The workbench has no dialog for bodies of the keyword '%1'. This body is kept as it is "
                       "written in the input file and saved unchanged; it can be hidden or deleted, not edited.")
            .arg(type));

    // A body given as a box is shown as that box; one given as a cylinder
    // (its base centre, radius, height and the axis of its generatrix, 0 x,
    // 1 y, 2 z) as that cylinder.
    const LathwerkXmlElement* g = pqXMLUtil::FindNestedElementByName(body, "Geometry");
    const auto numbers = [g](std::initializer_list<const char*> names, double* v) {
        if (!g)
            return false;
        for (const char* name : names) {
            const auto text = g->attribute(name);
            bool ok = false;
            *v++ = text ? text->trimmed().toDouble(&ok) : 0.0;
            if (!ok)
                return false;
        }
        return true;
    };
    double v[6];
    if (!m_box && numbers({"x0", "y0", "z0", "lx", "ly", "lz"}, v)) {
        vtkCubeActor* box = vtkCubeActor::New();
        box->SetXLength(v[3]);
        box->SetYLength(v[4]);
        box->SetZLength(v[5]);
        box->SetCenter(v, v[3], v[4], v[5]);
        m_box = box;
    } else if (!m_box && numbers({"x0", "y0", "z0", "radius", "height", "generatrix_direction"}, v) && v[3] > 0 &&
               v[4] > 0 && v[5] >= 0 && v[5] < 3) {
        // The source's axis is its y axis, centred on its origin: lift it
        // by half the height, then turn y onto the generatrix and place the
        // base centre.
        vtkCylinderActor* cylinder = vtkCylinderActor::New();
        cylinder->SetRadius(v[3]);
        cylinder->SetHeight(v[4]);
        const double lifted[3] = {0.0, v[4] / 2.0, 0.0};
        cylinder->SetCenter(lifted);
        static const int axes[3][3] = {{1, 2, 0}, {2, 0, 1}, {0, 1, 2}}; // around, around, along
        const int* a = axes[static_cast<int>(v[5])];
        auto placement = vtkSmartPointer<vtkMatrix4x4>::New();
        placement->Zero();
        // A turn (no mirror): x, y, z onto the second cross axis, the
        // generatrix and the first cross axis.
        placement->SetElement(a[1], 0, 1.0);
        placement->SetElement(a[2], 1, 1.0);
        placement->SetElement(a[0], 2, 1.0);
        for (int i = 0; i < 3; ++i)
            placement->SetElement(i, 3, v[i]);
        placement->SetElement(3, 3, 1.0);
        cylinder->setConvertPara(placement);
        m_box = cylinder;
    }
    if (m_box) {
        m_actor = m_box;
        const double grey[3] = {0.6, 0.6, 0.7};
        m_box->SetBodySurfaceColor(grey);
    }
}
