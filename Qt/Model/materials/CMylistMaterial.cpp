/*
 * Runs the dialog that copies chosen library materials into a job's set. The caller hands over
 * both sets with setXml, then has setList rebuild the rows; load() goes from the selected rows
 * back to library records by name, checks their units and adds a detached copy of each accepted
 * one to the job's set. The dialog owns neither set: the job's is watched through a QPointer and
 * its destroyed signal, while the library is a plain pointer that must stay valid while the dialog
 * uses it.
 */
#include "CMylistMaterial.h"

#include "MaterialDefinition.h"
#include "XML.h"
#include "pqUserPrompt.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QProxyStyle>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyleOption>
#include <QTreeView>

namespace {
// The header's sort arrow points up over rows in ascending order and down
// over rows in descending order, as users read it; the default style draws
// the opposite.
class SortArrowStyle : public QProxyStyle
{
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        // The cast gives null for an option that is not a header option, so other primitives, and
        // an arrow drawn without header data, reach the base style unchanged.
        const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
        if (element != PE_IndicatorHeaderArrow || !header) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // The option is const and belongs to the caller, so the swap is made on a copy. Qt passes
        // SortDown for an ascending column, which is drawn here as SortUp; a header without an
        // indicator keeps its value.
        QStyleOptionHeader flipped(*header);
        if (header->sortIndicator == QStyleOptionHeader::SortUp)
            flipped.sortIndicator = QStyleOptionHeader::SortDown;
        else if (header->sortIndicator == QStyleOptionHeader::SortDown)
            flipped.sortIndicator = QStyleOptionHeader::SortUp;
        QProxyStyle::drawPrimitive(element, &flipped, painter, widget);
    }
};
} // namespace

CMylistMaterial::CMylistMaterial(QWidget* parent)
    : QDialog(parent), m_tree(new QTreeView(this)), m_model(new QStandardItemModel(this)),
      m_load(new QPushButton("Load", this)), m_cancel(new QPushButton("Cancel", this))
{
    setWindowTitle("Load Material Model");
    setFixedSize(600, 400);
    m_tree->setSelectionMode(QAbstractItemView::MultiSelection);
    m_model->setHorizontalHeaderLabels({"Material Name", "Strength Model", "Equation of State", "Failure Model"});
    m_tree->setModel(m_model);
    auto* arrows = new SortArrowStyle;
    // QWidget::setStyle does not take ownership, so the dialog becomes the parent that deletes the
    // style.
    arrows->setParent(this);
    m_tree->header()->setStyle(arrows);
    m_load->setFixedWidth(70);
    m_cancel->setFixedWidth(70);
    m_load->setEnabled(false);
    m_load->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_tree, 0, 0, 1, 4);
    grid->addWidget(m_load, 1, 1);
    grid->addWidget(m_cancel, 1, 2);
    connect(m_load, &QPushButton::pressed, this, &CMylistMaterial::load);
    connect(m_cancel, &QPushButton::released, this, &CMylistMaterial::ok);
}

void CMylistMaterial::setXml(XML* library, XML* current)
{
    m_library = library;
    // Leaving early for an unchanged set keeps destroyed from being connected twice; the library
    // pointer has been updated by then.
    if (m_current == current)
        return;
    if (m_current)
        disconnect(m_current, &QObject::destroyed, this, &CMylistMaterial::closeWhenSetGone);
    m_current = current;
    if (current)
        connect(current, &QObject::destroyed, this, &CMylistMaterial::closeWhenSetGone);
}

void CMylistMaterial::closeWhenSetGone() { hide(); }

void CMylistMaterial::setLoadEnabled(bool enabled) { m_load->setEnabled(enabled); }

// Rows are appended in library order and sorted afterwards, so a row number no longer tells the
// library index; that is why load() looks records up by name. A null library leaves the list
// empty.
void CMylistMaterial::setList()
{
    m_model->removeRows(0, m_model->rowCount());
    m_tree->setSortingEnabled(false);
    for (int i = 0; m_library && i < m_library->count(); ++i) {
        const CMaterialPtr m = m_library->GetMaterialFromIndex(i);
        QList<QStandardItem*> row;
        for (const QString& text : {m->Name, m->StrengthKeyword, m->EOSKeyword, m->FailureKeyword}) {
            auto* item = new QStandardItem(text);
            item->setEditable(false);
            row << item;
        }
        row[0]->setBackground(m->Brush);
        m_model->appendRow(row);
    }
    m_tree->setModel(m_model);
    // By name, A to Z, until the user clicks a header.
    m_tree->setSortingEnabled(true);
    m_tree->sortByColumn(0, Qt::AscendingOrder);
    for (int c = 0; c < 4; ++c)
        m_tree->resizeColumnToContents(c);
}

QString CMylistMaterial::GetMaterialNameFromIndex(const QModelIndex& index) const
{
    return m_model->item(index.row(), 0) ? m_model->item(index.row(), 0)->text() : QString();
}

void CMylistMaterial::load()
{
    if (m_library && m_current && m_tree->selectionModel()) {
        for (const QModelIndex& index : m_tree->selectionModel()->selectedRows(0)) {
            const CMaterialPtr m = m_library->GetMaterial(GetMaterialNameFromIndex(index));
            if (!m)
                continue;
            // Values in another job's file units cannot be converted into
            // this job's: the material is refused, saying why.
            int units[3] = {-1, -1, -1};
            // When no job owns the set, or there is no manager, the codes stay at -1.
            if (m_manager)
                m_manager->unitCodesOf(m_current, units);
            if (const QString why = XML::unconvertible(*m, units); !why.isEmpty()) {
                pqUserPrompt::warning(nullptr, windowTitle(),
                                      why + " It is not loaded; give the job that material in its input file, in "
                                            "the job's units.");
                continue;
            }
            m->Brush = QBrush(QColor(200, 200, 200, 255), Qt::SolidPattern);
            m_model->item(index.row(), 0)->setBackground(m->Brush);
            // The job gets a copy of its own (editing it leaves the library
            // and other jobs alone), named without the blanks around the
            // library's name.
            const CMaterialPtr copy = XML::detachedCopy(*m);
            // A library name " Steel " becomes the job's key "Steel"; both name fields are set
            // because they must stay equal. Number takes the set's size before the addition, so a
            // set of 3 gives "3".
            copy->Name = copy->ListName = m->Name.trimmed();
            copy->Number = QString::number(m_current->count());
            const QString job = m_manager ? m_manager->jobNameOf(m_current) : QString();
            // The short circuit asks the question only when the job already has that name; No
            // skips this one material and the loop goes on.
            if (!m_current->GetMaterial(copy->Name) ||
                MaterialDefinition::replacesJobsMaterial(windowTitle(), job, copy->Name, "the library's"))
                m_current->addMaterial(copy);
            if (m_manager)
                m_manager->updateData();
        }
    }
    m_tree->setModel(m_model);
    hide();
}

void CMylistMaterial::ok() { hide(); }
