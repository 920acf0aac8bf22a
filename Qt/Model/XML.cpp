#include "XML.h"

#include "LathwerkXmlElement.h"
#include "pqUserPrompt.h"

#include <QListWidget>
#include <QVBoxLayout>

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
