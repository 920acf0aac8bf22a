#include "LathwerkBodyDialog.h"

#include "CreateNewModel.h"
#include "LathwerkXmlElement.h"
#include "XML.h"
#include "pqBodyPropertyPass.h"
#include "pqBody.h"
#include "pqCmodal.h"
#include "pqNumberField.h"
#include "pqPixmapLabel.h"
#include "pqUserPrompt.h"
#include "pqXMLUtil.h"
#include "vtkModelControll.h"
#include "vtkPlacedModelProp3D.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QLocale>

#include <cmath>

#include "input/NumberRule.h"

LathwerkBodyDialog::LathwerkBodyDialog(const QString& type, const QString& owner)
    : LathwerkDialog(nullptr), m_type(type), m_owner(owner)
{
}

void LathwerkBodyDialog::placeNewBody(std::initializer_list<QLineEdit*> origin)
{
    for (QLineEdit* field : origin)
        field->setText(pqBodyPropertyPass::toText(kNewBodyPlace));
}

LathwerkBodyDialog::~LathwerkBodyDialog()
{
    if (m_preview && m_actor == m_preview) {
        m_preview->Delete();
        m_actor = nullptr;
    }
}

void LathwerkBodyDialog::bind(vtkPlacedModelProp3D* preview, const Binding& b)
{
    m_binding = b;
    m_preview = preview;
    m_actor = preview;
    m_material = findChild<QComboBox*>("comboBox");
    m_densityBox = findChild<QCheckBox*>("checkBox");
    m_density = findChild<QLineEdit*>("densityEdit");
    m_workPlaneBox = b.workPlane;
    m_loads = new pqBodyLoadSettings(this, b.loads, b.columnWidth);

    // A material chosen replaces the undefined one a file named.
    connect(m_material, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int i) {
        if (i >= 0)
            m_undefinedMaterial.clear();
    });
    if (b.materialColours)
        connect(m_material, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this] { setMaterialColor(m_material->currentText()); });
    connect(findChild<QComboBox*>("comboBox_2"), QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &LathwerkDialog::VisibilityType);
    connect(findChild<QPushButton*>("pushButton_2"), &QPushButton::pressed, this,
            &LathwerkDialog::SetBodySurfaceColor);
    connect(findChild<QPushButton*>("pushButton_3"), &QPushButton::pressed, this,
            [this] { SetBodyEdgeColor(); });
    connect(findChild<QPushButton*>("pushButton_4"), &QPushButton::pressed, this,
            [this] { SetBodyPointColor(); });
    connect(findChild<QSpinBox*>("spinBox_2"), QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this](int size) { SetBodyPointSize(size); });
    connect(findChild<QSpinBox*>("spinBox"), QOverload<int>::of(&QSpinBox::valueChanged), this,
            &LathwerkDialog::SetBodyLineWidth);
    connect(findChild<QPushButton*>("pushButton"), &QPushButton::pressed, this, &LathwerkDialog::SetZoomToData);
    connect(findChild<QCheckBox*>("checkBox_2"), &QCheckBox::stateChanged, this,
            [this](int state) { VisibilityEnable(state); });
    connect(findChild<QPushButton*>("addButton"), &QPushButton::clicked, this, &LathwerkBodyDialog::addRow);
    connect(findChild<QPushButton*>("deleteButton"), &QPushButton::clicked, this, &LathwerkBodyDialog::deleteRow);
    connect(this, &LathwerkBodyDialog::rowIndex, m_loads->table(), &QTableWidget::removeRow);

    if (m_workPlaneBox)
        connect(m_workPlaneBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &LathwerkBodyDialog::ApplyChange);
    for (QLineEdit* field : b.previewFields)
        connect(field, &QLineEdit::textChanged, this, &LathwerkBodyDialog::ApplyChange);
    for (const auto& p : b.pictures)
        p.first->setImagePath(p.second);

    pqNumberField::watch(m_density, "Body", "density");
    // A geometry field that holds no valid number is marked where it is typed.
    for (const GeometryField& f : geometryFields())
        if (auto* e = qobject_cast<QLineEdit*>(f.widget)) {
            connect(e, &QLineEdit::textChanged, this, [e, attribute = f.attribute] { MarkField(e, attribute); });
            MarkField(e, f.attribute);
        }
}

QString LathwerkBodyDialog::bodyName() const
{
    if (m_body && !m_body->text().isEmpty())
        return m_body->text();
    return GetItemName();
}

QString LathwerkBodyDialog::FieldProblem(const char* attribute, const QString& text)
{
    return pqNumberField::problem(QStringLiteral("Geometry"), QString::fromLatin1(attribute), text).what;
}

bool LathwerkBodyDialog::IsMarkedInvalid(const QLineEdit* field) { return pqNumberField::isMarked(field); }

void LathwerkBodyDialog::MarkField(QLineEdit* field, const char* attribute)
{
    pqNumberField::mark(field, QStringLiteral("Geometry"), QString::fromLatin1(attribute));
}

QVector<double> LathwerkBodyDialog::Values(const QList<QLineEdit*>& fields)
{
    QStringList texts;
    for (const QLineEdit* f : fields)
        texts << f->text();
    QVector<double> values(texts.size());
    pqBodyPropertyPass::StringsToValues(texts, values.data());
    return values;
}

// ------------------------------------------------------------- materials
int LathwerkBodyDialog::GetMaterialIndex() { return m_material->currentIndex(); }

void LathwerkBodyDialog::setMaterialList()
{
    const QStringList names = m_modal && m_modal->getController() ? m_modal->getController()->materialList()
                                                                  : QStringList();
    // A refill keeps the body's material while the job still has it and
    // leaves none chosen when it went; a dialog that had no list yet takes the first.
    const bool hadList = m_material->count() > 0;
    const QString previous = m_material->currentText();
    {
        const QSignalBlocker block(m_material);
        m_material->clear();
        m_material->addItems(names);
        if (hadList || m_noneChosen)
            m_material->setCurrentIndex(m_material->findText(previous, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
    if (m_binding.materialColours) {
        for (int i = 0; i < names.size(); ++i)
            if (!m_materialColors.contains(names[i]))
                m_materialColors.insert(names[i], paletteColor(i));
        m_currentMaterial = m_material->currentText();
        setMaterialColor(m_currentMaterial);
    }
}

void LathwerkBodyDialog::renameMaterial(const QString& from, const QString& to)
{
    renameEntry(m_material, from, to);
    // The preview keeps the colour the material had.
    if (m_materialColors.contains(from) && !m_materialColors.contains(to))
        m_materialColors.insert(to, m_materialColors.value(from));
    if (m_currentMaterial == from)
        m_currentMaterial = to;
}

void LathwerkBodyDialog::refreshMaterialList()
{
    m_noneChosen = true;
    setMaterialList();
    m_noneChosen = false;
}

void LathwerkBodyDialog::OutPutMaterial(LathwerkXmlElement* parent, bool)
{
    const QString name = m_material->currentText();
    // A material the loaded file named but does not define is named.
    if (name.isEmpty() && !m_undefinedMaterial.isEmpty()) {
        pqUserPrompt::errorMessage(nullptr, "Error !", "Material " + m_undefinedMaterial + " was not defined.");
        if (m_modal)
            m_modal->noteIncomplete(bodyName() + ": its material '" + m_undefinedMaterial +
                                        "' is not defined in the job.",
                                    pqNumberField::Both);
        return;
    }
    if (name.isEmpty()) {
        pqUserPrompt::errorMessage(nullptr, "Error !", m_owner + " has not been assigned a material !");
        if (m_modal)
            m_modal->noteWithoutMaterial(bodyName());
        return;
    }
    int codes[3] = {1, 1, 1};
    if (m_modal && m_modal->getCurrentHeader())
        m_modal->getCurrentHeader()->GetTransParamete(codes);
    if (!m_firstUse)
        return;
    const XML* set = m_modal ? m_modal->GetCurrentXml() : nullptr;
    if (!set || !set->GetMaterial(name)) {
        pqUserPrompt::errorMessage(nullptr, "Error !", "Material " + name + " was not defined.");
        return;
    }
    LathwerkXmlElement* material = parent->addNestedElement("Material");
    material->setAttribute("name", name);
    set->writeTolvaMaterial(material, codes, name);
}

void LathwerkBodyDialog::PassVandMaterial(QStringList values, QVector<bool> flags)
{
    if (values.size() < 8 || flags.size() < 4)
        return;
    // Only a material the body's list holds is taken over.
    const int i = values[0].isEmpty() ? -1 : m_material->findText(values[0], Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0)
        m_material->setCurrentIndex(i);
    m_loads->pass(values, flags);
}

// ------------------------------------------------------------ work plane
void LathwerkBodyDialog::setWorkPlaneList()
{
    if (!m_workPlaneBox)
        return;
    m_frame.refresh(m_modal, m_workPlaneBox);
    ApplyChange();
}

void LathwerkBodyDialog::ApplyChange()
{
    if (m_restoring)
        return;
    updatePreviewGeometry();
    if (m_workPlaneBox && m_frame.enabled() &&
        !m_frame.place(m_workPlaneBox, m_preview, m_binding.orthogonalityMessage))
        return;
    redraw();
}

// ---------------------------------------------------------------- table
void LathwerkBodyDialog::addRow() { m_loads->addRow(); }

void LathwerkBodyDialog::deleteRow()
{
    const int row = m_loads->table()->currentRow();
    if (row >= 0)
        emit rowIndex(row);
}

// -------------------------------------------------------------- display
void LathwerkBodyDialog::SetCheck()
{
    if (!m_binding.followsComponentVisibility)
        return;
    QCheckBox* visible = findChild<QCheckBox*>("checkBox_2");
    const QSignalBlocker block(visible);
    visible->setCheckState(static_cast<Qt::CheckState>(m_visibilityState));
}

void LathwerkBodyDialog::paintEvent(QPaintEvent* event)
{
    for (const auto& p : m_binding.pictures)
        p.first->setImagePath(p.second);
    LathwerkDialog::paintEvent(event);
}

// ------------------------------------------------------ writer and reader
void LathwerkBodyDialog::writeGeometry(LathwerkXmlElement* body)
{
    LathwerkXmlElement* g = body->addNestedElement("Geometry");
    for (const GeometryField& f : geometryFields()) {
        if (auto* e = qobject_cast<QLineEdit*>(f.widget))
            pqNumberField::write(g, QString::fromLatin1(f.attribute), e->text(), bodyName());
        else if (auto* c = qobject_cast<QComboBox*>(f.widget))
            g->setAttribute(f.attribute, pqXMLUtil::NumberText(c->currentText()));
        else if (auto* b = qobject_cast<QCheckBox*>(f.widget); b && b->isChecked())
            g->setAttribute(f.attribute, "1");
    }
    // Inner radii that are not below their outer radii give no particle.
    const auto value = [g](const char* attribute, double& v) {
        const std::optional<QString> text = g->attribute(attribute);
        return text && pqNumberField::problem("Geometry", attribute, *text).isEmpty() &&
               NumberRule::Read(text->toStdString(), v);
    };
    const char* const pairs[3][2] = {{"Inner_Radius", "Outer_Radius"},
                                     {"Bottom_Inner_Radius", "Bottom_Outer_Radius"},
                                     {"Top_Inner_Radius", "Top_Outer_Radius"}};
    const auto solid = [&value](const char* const* p) {
        double inner = 0, outer = 0;
        return !value(p[0], inner) || !value(p[1], outer) || inner < outer || outer <= 0;
    };
    // A sphere with no shell, or a cylinder with none at either end.
    const bool hollow = g->attribute(pairs[0][0]) ? !solid(pairs[0]) : !solid(pairs[1]) && !solid(pairs[2]);
    if (!hollow || !m_modal)
        return;
    QStringList said;
    for (const auto& p : pairs)
        if (g->attribute(p[0]) && !solid(p))
            said << QString(p[0]) + " (" + *g->attribute(p[0]) + ") is not below its " + p[1] + " (" +
                        *g->attribute(p[1]) + ")";
    m_modal->noteIncomplete(bodyName() + ": its " + said.join(", and its ") + ".", pqNumberField::NoParticle);
}

void LathwerkBodyDialog::readGeometry(const LathwerkXmlElement* body)
{
    const LathwerkXmlElement* g = pqXMLUtil::FindNestedElementByName(body, "Geometry");
    if (!g)
        return;
    for (const GeometryField& f : geometryFields()) {
        const std::optional<QString> value = g->attribute(f.attribute);
        if (auto* e = qobject_cast<QLineEdit*>(f.widget))
            e->setText(value ? *value : QString::fromLatin1(f.missing));
        else if (auto* c = qobject_cast<QComboBox*>(f.widget))
            c->setCurrentIndex(c->findText(value.value_or(QString()), Qt::MatchExactly | Qt::MatchCaseSensitive));
        else if (auto* b = qobject_cast<QCheckBox*>(f.widget))
            b->setChecked(value && *value == QLatin1String("1"));
    }
}

void LathwerkBodyDialog::OutPutBody(LathwerkXmlElement* body)
{
    // The name a loaded file gave stays until a material is chosen.
    const QString material = m_material->currentText();
    body->setAttribute("material", material.isEmpty() ? m_undefinedMaterial : material);
    body->setAttribute("type", m_type);
    if (m_densityBox->isChecked())
        pqNumberField::write(body, QStringLiteral("density"), m_density->text(), bodyName());
    if (m_workPlaneBox)
        m_frame.write(body, m_workPlaneBox);
    writeGeometry(body);
    m_loads->write(body, bodyName());
}

void LathwerkBodyDialog::UnSerialModelState(LathwerkXmlElement* body)
{
    if (!body)
        return;
    // The fields' own refreshes wait for the one at the end.
    m_restoring = true;
    SetItemName(body->attribute("name").value_or(QString()));
    // A material the job does not hold leaves none chosen, so that saving
    // reports it instead of writing another material.
    const QString material = body->attribute("material").value_or(QString());
    m_material->setCurrentIndex(m_material->findText(material, Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_currentMaterial = m_material->currentText();
    m_undefinedMaterial = m_material->currentIndex() < 0 ? material : QString();
    readGeometry(body);
    if (m_workPlaneBox) {
        m_frame.refresh(m_modal, m_workPlaneBox);
        pqWorkPlaneFrame::restore(body, m_modal, m_workPlaneBox);
    }
    m_loads->read(body);
    if (const std::optional<QString> density = body->attribute("density")) {
        m_densityBox->setChecked(true);
        m_density->setText(*density);
    }
    m_restoring = false;
    afterRestore();
}

QList<QPair<QString, QString>> LathwerkBodyDialog::loadAndDisplayState() const
{
    QList<QPair<QString, QString>> a = m_loads->stateAttributes();
    a << QPair<QString, QString>{"Visible", findChild<QCheckBox*>("checkBox_2")->isChecked() ? "1" : "0"}
      << QPair<QString, QString>{"Representation", findChild<QComboBox*>("comboBox_2")->currentText()}
      << QPair<QString, QString>{"LineWidth", findChild<QSpinBox*>("spinBox")->text()}
      << QPair<QString, QString>{"PointRadius", findChild<QSpinBox*>("spinBox_2")->text()}
      << QPair<QString, QString>{"Material", m_material->currentText()};
    return a;
}

void LathwerkBodyDialog::SerialModelState(LathwerkXmlElement* state)
{
    state->setName(pqXmlName(GetItemName()));
    for (const auto& a : stateAttributes())
        state->setAttribute(a.first, a.second);
}
