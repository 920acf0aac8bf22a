#include "LathwerkPreDataSetDialog.h"

#include "LathwerkXmlElement.h"
#include "pqXMLUtil.h"
#include "vtkBgGridActor.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <vtkRenderer.h>

std::unique_ptr<LathwerkXmlElement> pqCopyElement(const LathwerkXmlElement* element)
{
    auto copy = std::make_unique<LathwerkXmlElement>(element->name());
    for (int i = 0; i < element->attributeCount(); ++i)
        copy->setAttribute(element->attributeName(i), element->attributeValue(i));
    copy->setText(element->text());
    for (int i = 0; i < element->nestedElementCount(); ++i)
        copy->addNestedElement(pqCopyElement(element->nestedElement(i)));
    return copy;
}

LathwerkPreDataSetDialog::LathwerkPreDataSetDialog() : LathwerkDialog(nullptr)
{
    setWindowTitle("PreDataSet");
    auto* layout = new QVBoxLayout(this);
    groupBox_10 = new QGroupBox("Parameters", this);
    groupBox_10->setObjectName("groupBox_10");
    groupBox_10->setCheckable(true);
    groupBox_10->setChecked(false);
    auto* inner = new QVBoxLayout(groupBox_10);
    parameterTable = new QTableWidget(0, 10, groupBox_10);
    parameterTable->setObjectName("parameterTable");
    parameterTable->setHorizontalHeaderLabels(
        {"name", "r0x", "r0y", "r0z", "ex", "ey", "ez", "a11", "a21", "a31"});
    inner->addWidget(parameterTable);
    layout->addWidget(groupBox_10);
    m_gridActor = vtkBgGridActor::New();
}

LathwerkPreDataSetDialog::~LathwerkPreDataSetDialog() { m_gridActor->Delete(); }

void LathwerkPreDataSetDialog::Render(vtkRenderer* renderer)
{
    if (renderer)
        renderer->AddViewProp(m_gridActor);
}

void LathwerkPreDataSetDialog::UnSerialModelState(LathwerkXmlElement* root)
{
    if (!root)
        return;
    const struct
    {
        const char* name;
        Kept* kept;
        bool all;
    } sections[] = {{"Friction", &m_friction, false}, {"WorkPlane", &m_workPlanes, true},
                    {"Detonation", &m_detonation, false}, {"Grid", &m_grid, false},
                    {"Contact", &m_contact, false}, {"Solution", &m_solution, false},
                    {"Output", &m_output, false}};
    for (const auto& s : sections) {
        s.kept->clear();
        for (int i = 0; i < root->nestedElementCount(); ++i) {
            const LathwerkXmlElement* e = root->nestedElement(i);
            if (e->name() != QLatin1String(s.name))
                continue;
            s.kept->push_back(pqCopyElement(e));
            if (!s.all)
                break;
        }
    }
    // The grid preview follows the grid read.
    if (!m_grid.empty()) {
        const LathwerkXmlElement* cell = pqXMLUtil::FindNestedElementByName(m_grid.front().get(), "Cell");
        const auto value = [cell](const char* face) {
            const LathwerkXmlElement* e = pqXMLUtil::FindNestedElementByName(cell, face);
            return e ? e->attribute("value").value_or(QString()).toDouble() : 0.0;
        };
        m_gridActor->SetLeft(value("XMin"));
        m_gridActor->SetRight(value("XMax"));
        m_gridActor->SetFront(value("YMin"));
        m_gridActor->SetBack(value("YMax"));
        m_gridActor->SetBottom(value("ZMin"));
        m_gridActor->SetTop(value("ZMax"));
    }
}

QStringList LathwerkPreDataSetDialog::getWorkPlaneList() const
{
    QStringList list{"None"};
    if (groupBox_10->isChecked())
        for (int r = 0; r < parameterTable->rowCount(); ++r) {
            const QTableWidgetItem* item = parameterTable->item(r, 0);
            list << (item ? item->text() : QString());
        }
    return list;
}

std::vector<std::vector<float>> LathwerkPreDataSetDialog::getWorkPlanePara() const
{
    std::vector<std::vector<float>> para;
    for (int r = 0; r < parameterTable->rowCount(); ++r) {
        std::vector<float> row(9, 0.0f);
        for (int c = 1; c <= 9; ++c)
            if (const QTableWidgetItem* item = parameterTable->item(r, c))
                row[static_cast<size_t>(c - 1)] = item->text().toFloat();
        para.push_back(row);
    }
    return para;
}

void LathwerkPreDataSetDialog::writeKept(const Kept& kept, LathwerkXmlElement* root) const
{
    for (const auto& e : kept)
        root->addNestedElement(pqCopyElement(e.get()));
}

void LathwerkPreDataSetDialog::OutPutMaterialCoefficient(LathwerkXmlElement* root) { writeKept(m_friction, root); }
void LathwerkPreDataSetDialog::OutPutWorkPlane(LathwerkXmlElement* root) { writeKept(m_workPlanes, root); }
void LathwerkPreDataSetDialog::OutPutDetonation(LathwerkXmlElement* root) { writeKept(m_detonation, root); }
void LathwerkPreDataSetDialog::OutPutContact(LathwerkXmlElement* root) { writeKept(m_contact, root); }

void LathwerkPreDataSetDialog::OutPutBackGrid(LathwerkXmlElement* root)
{
    if (!m_grid.empty())
        return writeKept(m_grid, root);
    LathwerkXmlElement* grid = root->addNestedElement("Grid");
    grid->setAttribute("gimp", "0");
    LathwerkXmlElement* cell = grid->addNestedElement("Cell");
    cell->setAttribute("type", "regular");
    const char* faces[6][2] = {{"XMin", "0"}, {"XMax", "10"}, {"YMin", "0"},
                               {"YMax", "10"}, {"ZMin", "0"}, {"ZMax", "10"}};
    for (const auto& f : faces) {
        LathwerkXmlElement* e = cell->addNestedElement(f[0]);
        e->setAttribute("value", f[1]);
        e->setAttribute("boundary", "0");
    }
    LathwerkXmlElement* d = cell->addNestedElement("DCell");
    d->setAttribute("dx", "1");
    d->setAttribute("dy", "1");
    d->setAttribute("dz", "1");
}

void LathwerkPreDataSetDialog::OutPutSolve(LathwerkXmlElement* root)
{
    if (!m_solution.empty())
        return writeKept(m_solution, root);
    LathwerkXmlElement* s = root->addNestedElement("Solution");
    s->setAttribute("algorithm", "MUSL");
    s->setAttribute("near_boundary_stop", "0");
    s->setAttribute("Integration", "expl");
    LathwerkXmlElement* step = s->addNestedElement("TimeStep");
    step->setAttribute("factor", "0.9");
    step->setAttribute("const", "0");
    s->addNestedElement("EndTime")->setAttribute("value", "");
}

void LathwerkPreDataSetDialog::OutPutResult(LathwerkXmlElement* root)
{
    if (!m_output.empty())
        return writeKept(m_output, root);
    LathwerkXmlElement* o = root->addNestedElement("Output");
    LathwerkXmlElement* console = o->addNestedElement("Console");
    console->setAttribute("print_time", "");
    console->setAttribute("print_momentum", "0");
    LathwerkXmlElement* post = o->addNestedElement("PostProcessing");
    post->setAttribute("h5part", "0");
    post->setAttribute("vtk_data", "1");
    post->setAttribute("time_interval", "");
    post->setAttribute("var", "");
}
