#include "XML.h"

#include "LathwerkXmlElement.h"
#include "pqUserPrompt.h"

#include <QListWidget>
#include <QVBoxLayout>

#include <array>

CMaterial::~CMaterial()
{
    qDeleteAll(eosRows);
    qDeleteAll(strengthRows);
    qDeleteAll(failureRows);
}

double pqPowerOfTen(int e)
{
    double result = 1.0, base = 10.0;
    unsigned n = static_cast<unsigned>(e < 0 ? -e : e);
    while (n) {
        if (n & 1u)
            result *= base;
        base *= base;
        n >>= 1u;
    }
    return e < 0 ? 1.0 / result : result;
}

XML::~XML() { qDeleteAll(m_materials); }

QStringList XML::materialList() const
{
    QStringList names;
    for (const CMaterial* m : m_materials)
        names << m->listName;
    return names;
}

CMaterial* XML::GetMaterial(const QString& name) const
{
    for (CMaterial* m : m_materials)
        if (m->listName == name)
            return m;
    return nullptr;
}

void XML::addMaterial(CMaterial* material)
{
    for (int i = 0; i < m_materials.size(); ++i)
        if (m_materials[i]->listName == material->listName) {
            delete m_materials.takeAt(i);
            break;
        }
    m_materials.append(material);
}

namespace {
int Exponent(const QString& M, const QString& L, const QString& T, const QString& UTM, const int units[3])
{
    return M.toInt() * units[0] + L.toInt() * units[1] + T.toInt() * units[2] + UTM.toInt();
}

QString Scaled(const QString& value, int exponent)
{
    return QString::number(value.toDouble() * pqPowerOfTen(exponent), 'g', 15);
}

void WriteModel(LathwerkXmlElement* material, const char* name, const QList<tagSTRUCT*>& rows, const int units[3])
{
    LathwerkXmlElement* e = material->addNestedElement(name);
    const QString type = rows.isEmpty() ? QString() : rows.first()->keyword;
    e->setAttribute("type", type.isEmpty() ? QStringLiteral("None") : type);
    for (int i = 1; i < rows.size(); ++i) {
        const tagSTRUCT* r = rows[i];
        e->setAttribute(r->keyword, Scaled(r->value, Exponent(r->M, r->L, r->T, r->UTM, units)));
    }
}
} // namespace

bool XML::writeTolvaMaterial(LathwerkXmlElement* material, const int units[3], const QString& name) const
{
    const CMaterial* m = GetMaterial(name);
    if (!m || !material)
        return false;
    material->addNestedElement("ReferenceDensity")
        ->setAttribute("value", Scaled(m->densityValue,
                                       Exponent(m->densityM, m->densityL, m->densityT, m->densityUTM, units)));
    WriteModel(material, "StrengthModel", m->strengthRows, units);
    WriteModel(material, "EquationOfState", m->eosRows, units);
    WriteModel(material, "FailureModel", m->failureRows, units);
    return true;
}

namespace {
// The child names of a stored material, in the order they are read back.
const char* const kSerialModels[3] = {"EOS", "Strength", "Failure"};
// The attributes of a stored row: keyword, value, unit and unit exponents.
const char* const kRowAttributes[7] = {"name", "value", "unit", "M", "L", "T", "UTM"};

void WriteRow(LathwerkXmlElement* e, const std::array<const QString*, 7>& texts)
{
    for (size_t i = 0; i < texts.size(); ++i)
        e->setAttribute(kRowAttributes[i], *texts[i]);
}

void ReadRow(const LathwerkXmlElement* e, const std::array<QString*, 7>& texts)
{
    for (size_t i = 0; i < texts.size(); ++i)
        *texts[i] = e->attribute(kRowAttributes[i]).value_or(QString());
}

void SerialModel(LathwerkXmlElement* material, const char* name, const QList<tagSTRUCT*>& rows)
{
    LathwerkXmlElement* e = material->addNestedElement(name);
    e->setAttribute("name", rows.isEmpty() ? QString() : rows.first()->keyword);
    for (int i = 1; i < rows.size(); ++i) {
        const tagSTRUCT* r = rows[i];
        WriteRow(e->addNestedElement("Parameter"), {&r->keyword, &r->value, &r->unit, &r->M, &r->L, &r->T, &r->UTM});
    }
}

// The model type from the child's name, then one row per parameter child.
QString UnSerialModel(const LathwerkXmlElement* e, QList<tagSTRUCT*>& rows)
{
    auto* first = new tagSTRUCT;
    first->keyword = e->attribute("name").value_or(QString());
    rows.append(first);
    for (int i = 0; i < e->nestedElementCount(); ++i) {
        auto* r = new tagSTRUCT;
        ReadRow(e->nestedElement(i), {&r->keyword, &r->value, &r->unit, &r->M, &r->L, &r->T, &r->UTM});
        rows.append(r);
    }
    return first->keyword;
}
} // namespace

void XML::SerialMaterial(QString name, LathwerkXmlElement* element) const
{
    const CMaterial* m = GetMaterial(name);
    if (!m || !element)
        return;
    LathwerkXmlElement* e = element->addNestedElement("material");
    e->setAttribute("name", name);
    WriteRow(e->addNestedElement("Density"), {&m->densityKeyword, &m->densityValue, &m->densityUnit, &m->densityM,
                                              &m->densityL, &m->densityT, &m->densityUTM});
    SerialModel(e, kSerialModels[0], m->eosRows);
    SerialModel(e, kSerialModels[1], m->strengthRows);
    SerialModel(e, kSerialModels[2], m->failureRows);
}

void XML::UnSerialMaterial(QString name, LathwerkXmlElement* element)
{
    if (!element || element->nestedElementCount() < 4)
        return;
    auto* m = new CMaterial;
    m->name = m->listName = name;
    ReadRow(element->nestedElement(0), {&m->densityKeyword, &m->densityValue, &m->densityUnit, &m->densityM,
                                        &m->densityL, &m->densityT, &m->densityUTM});
    m->eosType = UnSerialModel(element->nestedElement(1), m->eosRows);
    m->strengthType = UnSerialModel(element->nestedElement(2), m->strengthRows);
    m->failureType = UnSerialModel(element->nestedElement(3), m->failureRows);
    m->index = QString::number(m_materials.size());
    addMaterial(m);
}

// ------------------------------------------------------------ NewBuildXML
NewBuildXML::~NewBuildXML() { clear(); }

void NewBuildXML::clear()
{
    for (Model& m : m_models)
        qDeleteAll(m.rows);
    m_models.clear();
}

bool NewBuildXML::readFile(const QString& path)
{
    auto root = LathwerkXmlParser::parseFile(path);
    if (!root) {
        pqUserPrompt::critical(nullptr, "Error !",
                               "Root does not exist. Either model file could not be opened or it does not "
                               "contain valid xml");
        return false;
    }
    clear();
    for (int c = 0; c < root->nestedElementCount(); ++c) {
        const LathwerkXmlElement* category = root->nestedElement(c);
        for (int k = 0; k < category->nestedElementCount(); ++k) {
            const LathwerkXmlElement* model = category->nestedElement(k);
            Model m;
            m.category = category->name();
            m.keyword = model->attribute("keyword").value_or(QString());
            m.displayname = model->attribute("displayname").value_or(QString());
            for (int p = 0; p < model->nestedElementCount(); ++p) {
                const LathwerkXmlElement* e = model->nestedElement(p);
                auto* row = new tagSTRUCT;
                const auto get = [e](const char* a) { return e->attribute(a).value_or(QString()); };
                row->keyword = get("keyword");
                row->displayname = get("displayname");
                row->value = get("value");
                row->unit = get("unit");
                row->M = get("M");
                row->L = get("L");
                row->T = get("T");
                row->UTM = get("UTM");
                m.rows.append(row);
            }
            m_models.append(m);
        }
    }
    return true;
}

QList<tagSTRUCT*>* NewBuildXML::getCurrentParamete(const QString& category, const QString& model)
{
    for (Model& m : m_models)
        if (m.category == category && m.keyword == model)
            return &m.rows;
    return nullptr;
}

int NewBuildXML::getCurrentSpinList(const QString& category, QStringList& keywords) const
{
    for (const Model& m : m_models)
        if (m.category == category)
            keywords << m.keyword;
    return keywords.size();
}

void NewBuildXML::getCurrentTermArray(const QString& category, int* counts) const
{
    int i = 0;
    for (const Model& m : m_models)
        if (m.category == category)
            counts[i++] = m.rows.size();
}

// ----------------------------------------------------- MaterialDefinition
MaterialDefinition::MaterialDefinition(QWidget* parent) : QDialog(parent), m_list(new QListWidget(this))
{
    setWindowTitle("Material Definition");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
}

void MaterialDefinition::setXml(XML* library, XML* current)
{
    m_library = library;
    m_current = current;
}

void MaterialDefinition::updateData()
{
    m_list->clear();
    if (!m_current)
        return;
    for (const QString& name : m_current->materialList()) {
        auto* item = new QListWidgetItem(name, m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
}
