/*
 * Implements the items of the model tree, which pass rendering, settings and output on to the
 * dialogs they point to. A body hands a call to its dialog and does nothing without one; a
 * component mostly repeats the call over its rows, and the data set does the same over its
 * components, so row order decides output order. When the input file is written, the job adds the
 * header and each data set numbers the materials over all its bodies, stores the numbers in the
 * body dialogs, and then writes its sections in a fixed sequence.
 */
#include "pqBody.h"

#include "CreateNewModel.h"
#include "LathwerkDialog.h"
#include "LathwerkPreDataSetDialog.h"
#include "LathwerkXmlElement.h"
#include "pqCmodal.h"
#include "XML.h"

#include <QScrollArea>
#include <QTextStream>

// The copy refers to the same dialog as the original, and child rows are not copied.
pqBody::pqBody(const pqBody& other)
    : QStandardItem(other), m_itemName(other.m_itemName), m_dialog(other.m_dialog), m_texts(other.m_texts)
{
}

pqBody& pqBody::operator=(const pqBody& other)
{
    QStandardItem::operator=(other);
    m_itemName = other.m_itemName;
    m_dialog = other.m_dialog;
    m_texts = other.m_texts;
    return *this;
}

pqBody* pqBody::clone() const
{
    // Takes less than the copy constructor: of the item's data only text and icon, and m_texts is
    // left out. The dialog is shared here too.
    auto* copy = new pqBody(text());
    copy->setIcon(icon());
    copy->m_itemName = m_itemName;
    copy->m_dialog = m_dialog;
    return copy;
}

void pqBody::Render(vtkRenderer* renderer)
{
    if (m_dialog)
        m_dialog->Render(renderer);
}

void pqBody::OutPutBody(LathwerkXmlElement* element)
{
    if (m_dialog)
        m_dialog->OutPutBody(element);
}

void pqBody::OutPutMaterial(LathwerkXmlElement* root, bool write)
{
    if (m_dialog)
        m_dialog->OutPutMaterial(root, write);
}

void pqBody::setMaterialList()
{
    if (m_dialog)
        m_dialog->setMaterialList();
}

void pqBody::renameMaterial(const QString& from, const QString& to)
{
    // Calls itself down the tree, so a rename started at the top reaches the dialogs at each
    // level.
    for (int i = 0; i < rowCount(); ++i)
        child(i)->renameMaterial(from, to);
    if (m_dialog)
        m_dialog->renameMaterial(from, to);
}

void pqBody::setWorkPlaneList()
{
    if (m_dialog)
        m_dialog->setWorkPlaneList();
}

void pqBody::VisibilityEnable(int state, bool component)
{
    if (m_dialog)
        m_dialog->VisibilityEnable(state, component);
}

void pqBody::SetBodyPointColor(double* rgb, bool component)
{
    if (m_dialog)
        m_dialog->SetBodyPointColor(rgb, component);
}

void pqBody::SetBodyPointSize(int size, bool component)
{
    if (m_dialog)
        m_dialog->SetBodyPointSize(size, component);
}

void pqBody::SerialModelState(LathwerkXmlElement* element)
{
    if (!m_dialog)
        return;
    // The tree text may have been edited since the dialog last got it, so it is handed over before
    // the state is written.
    m_dialog->SetItemName(text());
    m_dialog->SerialModelState(element);
}

void pqBody::UnSerialModelState(LathwerkXmlElement* element)
{
    if (!m_dialog)
        return;
    // The dialog must read its state first; only then does GetItemName return the loaded name for
    // the item to show.
    m_dialog->UnSerialModelState(element);
    setText(m_dialog->GetItemName());
    m_itemName = m_dialog->GetItemName();
}

void pqBody::SetTranslateXYZ(double x, double y, double z)
{
    if (m_dialog)
        m_dialog->SetTranslateXYZ(x, y, z);
}

void pqBody::SetRotateXYZAngle(double ax, double ay, double az, double angle)
{
    if (m_dialog)
        m_dialog->SetRotateXYZAngle(ax, ay, az, angle);
}

void pqBody::PassVandMaterial(QStringList values, QVector<bool> flags)
{
    if (m_dialog)
        m_dialog->PassVandMaterial(values, flags);
}

// ------------------------------------------------------------ pqComponent
void pqComponent::Render(vtkRenderer* renderer)
{
    for (int i = 0; i < rowCount(); ++i)
        child(i)->Render(renderer);
}

namespace {
// The writer's identity of an item: its dialog, which lives as long as the item.
QString ItemKey(const pqBody* item)
{
    // The key is the dialog's address in hexadecimal, so it identifies an item only within the
    // running program. Items without a dialog all get "0".
    return QString::number(reinterpret_cast<quintptr>(item->getBodyDlg()), 16);
}
} // namespace

void pqComponent::OutPutBody(LathwerkXmlElement* element)
{
    for (int i = 0; i < rowCount(); ++i) {
        // A row without a dialog still gets its "Body" element, holding only the key and the name.
        LathwerkXmlElement* body = element->addNestedElement("Body");
        body->setKey(ItemKey(child(i)));
        body->setAttribute("name", child(i)->text());
        child(i)->OutPutBody(body);
    }
}

void pqComponent::OutPutMaterial(LathwerkXmlElement* root, bool write)
{
    for (int i = 0; i < rowCount(); ++i)
        child(i)->OutPutMaterial(root, write);
}

void pqComponent::setMaterialList()
{
    for (int i = 0; i < rowCount(); ++i)
        child(i)->setMaterialList();
    // The component's own dialog is refreshed as well as its rows, unlike in Render or the
    // visibility, colour and size calls, which reach the rows only.
    pqBody::setMaterialList();
}

void pqComponent::setWorkPlaneList()
{
    for (int i = 0; i < rowCount(); ++i)
        child(i)->setWorkPlaneList();
    pqBody::setWorkPlaneList();
}

void pqComponent::VisibilityEnable(int state, bool component)
{
    for (int i = 0; i < rowCount(); ++i)
        child(i)->VisibilityEnable(state, component);
}

void pqComponent::SetBodyPointColor(double* rgb, bool component)
{
    for (int i = 0; i < rowCount(); ++i)
        child(i)->SetBodyPointColor(rgb, component);
}

void pqComponent::SetBodyPointSize(int size, bool component)
{
    for (int i = 0; i < rowCount(); ++i)
        child(i)->SetBodyPointSize(size, component);
}

void pqComponent::SerialModelState(LathwerkXmlElement* element)
{
    pqBody::SerialModelState(element);
    for (int i = 0; i < rowCount(); ++i) {
        // The element is named after the row's text, passed through pqXmlName, and the elements
        // follow row order.
        LathwerkXmlElement* e = element->addNestedElement(pqXmlName(child(i)->text()));
        child(i)->SerialModelState(e);
    }
}

QString pqComponent::OutPutComponentWeight()
{
    QString weight;
    // The dialog writes its weight as text into the string; without a dialog the result is empty,
    // and the caller then omits the attribute.
    if (m_dialog) {
        QTextStream stream(&weight);
        m_dialog->OutPutPrestysDataFile(stream);
    }
    return weight;
}

void pqComponent::PassVandMaterial(QStringList values, QVector<bool> flags)
{
    // The qualified call skips any override in the child, so the values go to the child's own
    // dialog and no deeper.
    for (int i = 0; i < rowCount(); ++i)
        child(i)->pqBody::PassVandMaterial(values, flags);
}

// ----------------------------------------------------------- pqPreDataSet
namespace {
// Deletes an owned dialog with its scroll area, unless it is the shared header.
void ReleaseOwnedDialog(LathwerkDialog* dialog, const pqBody* item)
{
    if (!dialog)
        return;
    // The shared header outlives the items that show it, so it is only detached, and only if it
    // still belongs to this item; another item may have taken it over.
    if (dialog == CreateNewModel::existingInstance()) {
        if (dialog->GetBody() == item)
            dialog->setBody(nullptr);
        return;
    }
    dialog->release();
}
} // namespace

pqPreDataSet::~pqPreDataSet()
{
    ReleaseOwnedDialog(m_dialog, this);
}

void pqPreDataSet::Render(vtkRenderer* renderer)
{
    pqComponent::Render(renderer);
    if (m_dialog)
        m_dialog->Render(renderer);
}

void pqPreDataSet::setMaterialList()
{
    // Leaves out the data set's own dialog, which the component version would refresh too.
    for (int i = 0; i < rowCount(); ++i)
        child(i)->setMaterialList();
}

void pqPreDataSet::setWorkPlaneList()
{
    for (int i = 0; i < rowCount(); ++i)
        child(i)->setWorkPlaneList();
}

void pqPreDataSet::UnSerialModelState(LathwerkXmlElement* element)
{
    // Unlike the body version, this leaves the item's text and m_itemName unchanged.
    if (m_dialog)
        m_dialog->UnSerialModelState(element);
}

void pqPreDataSet::OutPutBody(LathwerkXmlElement* root)
{
    for (int i = 0; i < rowCount(); ++i) {
        // The cast is unchecked: the rows of a data set must be components.
        auto* component = static_cast<pqComponent*>(child(i));
        LathwerkXmlElement* e = root->addNestedElement("Component");
        e->setKey(ItemKey(component));
        e->setAttribute("name", component->text());
        const QString weight = component->OutPutComponentWeight();
        // The weight is rewritten with six significant digits, so 0.123456789 becomes 0.123457.
        // Text that is not a number becomes 0.
        if (!weight.isEmpty())
            e->setAttribute("normal_vector_weight", QString::number(weight.toDouble(), 'g', 6));
        component->OutPutBody(e);
    }
}

void pqPreDataSet::OutPutPrestysDataFile(LathwerkXmlElement* root)
{
    pqOutputMPHelp numbering;
    numbering.SetPreDataSet(this);
    // Must come before the materials and bodies are written, since it stores the numbers in the
    // dialogs that write both.
    numbering.NumberMaterials();
    OutPutMaterial(root, true);
    // Null when the dialog is missing or of another type; then only materials and bodies are
    // written.
    auto* settings = qobject_cast<LathwerkPreDataSetDialog*>(m_dialog);
    if (settings) {
        settings->OutPutMaterialCoefficient(root);
        settings->OutPutWorkPlane(root);
    }
    OutPutBody(root);
    if (settings) {
        settings->OutPutDetonation(root);
        settings->OutPutBackGrid(root);
        settings->OutPutContact(root);
        settings->OutPutSolve(root);
        settings->OutPutResult(root);
    }
}

template <class F> void pqPreDataSet::forEachBodyDialog(F f) const
{
    // Visits bodies component by component, in row order, and passes null for a body without a
    // dialog. The position arrays below depend on this order and on those nulls being counted.
    for (int c = 0; c < rowCount(); ++c) {
        const pqBody* component = child(c);
        for (int b = 0; b < component->rowCount(); ++b)
            f(component->child(b)->getBodyDlg());
    }
}

int pqPreDataSet::BodyCount() const
{
    int n = 0;
    for (int c = 0; c < rowCount(); ++c)
        n += child(c)->rowCount();
    return n;
}

void pqPreDataSet::GetBodysId(int* out) const
{
    // The array must have room for BodyCount() ints; a body without a dialog is entered as -1.
    int i = 0;
    forEachBodyDialog([&](LathwerkDialog* d) { out[i++] = d ? d->GetMaterialIndex() : -1; });
}

void pqPreDataSet::SetBodysId(const int* in)
{
    int i = 0;
    forEachBodyDialog([&](LathwerkDialog* d) {
        if (d)
            d->SetId(in[i]);
        // Advances for a body without a dialog too, so later values still meet their own bodies.
        ++i;
    });
}

void pqPreDataSet::SetIdBools(const int* in)
{
    int i = 0;
    forEachBodyDialog([&](LathwerkDialog* d) {
        if (d)
            d->SetIdBool(in[i] != 0);
        ++i;
    });
}

// ------------------------------------------------------------------ pqJob
pqJob::~pqJob()
{
    ReleaseOwnedDialog(m_dialog, this);
    m_dialog = nullptr; // the data-set destructor that runs next must not release it again
}

XML* pqJob::materials()
{
    // Made on first use and held by the job afterwards, so later calls return the same object.
    if (!m_materials)
        m_materials = std::make_shared<XML>();
    return m_materials.get();
}

void pqJob::OutPutPrestysDataFile(LathwerkXmlElement* root)
{
    // The element is added even when the dialog is not a job header; it then stays empty.
    LathwerkXmlElement* header = root->addNestedElement("Header");
    if (auto* h = qobject_cast<CreateNewModel*>(m_dialog))
        h->OutPutHeading(header);
    for (int i = 0; i < rowCount(); ++i)
        child(i)->OutPutPrestysDataFile(root);
}

// --------------------------------------------------------- pqOutputMPHelp
void pqOutputMPHelp::NumberMaterials()
{
    m_numbers.clear();
    m_firstUse.clear();
    if (!m_dataSet)
        return;
    const int n = m_dataSet->BodyCount();
    QVector<int> positions(n), numbers(n), first(n);
    m_dataSet->GetBodysId(positions.data());
    int next = 0;
    // Gives each distinct position the next number, from 1, in order of first appearance, and
    // repeats the number for later bodies with the same position. Positions 4, 2, 4 give numbers
    // 1, 2, 1 and first-use flags 1, 1, 0. Bodies without a dialog share position -1 and so take
    // up one number together.
    for (int i = 0; i < n; ++i) {
        int earlier = -1;
        for (int j = 0; j < i; ++j)
            if (positions[j] == positions[i]) {
                earlier = j;
                break;
            }
        numbers[i] = earlier < 0 ? ++next : numbers[earlier];
        first[i] = earlier < 0 ? 1 : 0;
        // Holds one pair per body, so a shared material appears more than once.
        m_numbers.append({positions[i], numbers[i]});
    }
    m_firstUse = first;
    m_dataSet->SetBodysId(numbers.data());
    m_dataSet->SetIdBools(first.data());
}
