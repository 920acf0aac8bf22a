#include "LathwerkKeptBodyDialog.h"

#include "CreateNewModel.h"
#include "LathwerkXmlElement.h"
#include "XML.h"
#include "pqCmodal.h"
#include "pqXMLUtil.h"
#include "ui_LathwerkKeptBodyDialog.h"
#include "vtkModelControll.h"
#include "vtkCubeActor.h"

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
    // The material goes with the first body that uses it; one the job's
    // material set does not hold stays in the file as it was written.
    const QString name = material();
    const XML* set = m_modal ? m_modal->GetCurrentXml() : nullptr;
    if (!m_firstUse || name.isEmpty() || !set || !set->GetMaterial(name))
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

    // A body given as a box is shown as that box.
    const LathwerkXmlElement* g = pqXMLUtil::FindNestedElementByName(body, "Geometry");
    const char* const names[6] = {"x0", "y0", "z0", "lx", "ly", "lz"};
    double v[6];
    bool box = g != nullptr;
    for (int i = 0; box && i < 6; ++i) {
        const auto text = g->attribute(names[i]);
        bool ok = false;
        v[i] = text ? text->toDouble(&ok) : 0.0;
        box = ok;
    }
    if (box && !m_box) {
        m_box = vtkCubeActor::New();
        m_actor = m_box;
    }
    if (m_box) {
        m_box->SetXLength(v[3]);
        m_box->SetYLength(v[4]);
        m_box->SetZLength(v[5]);
        m_box->SetCenter(v, v[3], v[4], v[5]);
        const double grey[3] = {0.6, 0.6, 0.7};
        m_box->SetBodySurfaceColor(grey);
    }
}
