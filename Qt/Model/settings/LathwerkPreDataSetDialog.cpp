/*
 * Holds the settings of a job that belong to no single body (work planes, grid, contact, friction,
 * detonation, solution, output) and moves them between widgets and XML. The OutPut methods each
 * add their section to a root element, and UnSerialModelState hands the sections of a loaded file
 * to the read methods. Number fields stay text until they are written, so what was typed survives.
 * The grid fields also feed a preview actor through m_pass and updateEvent. The owning tree may be
 * absent, so its pointers are tested before use.
 */
#include "LathwerkPreDataSetDialog.h"

#include "CreateNewModel.h"
#include "LathwerkXmlElement.h"
#include "pqBody.h"
#include "pqBodyPropertyPass.h"
#include "pqCmodal.h"
#include "pqCoefficientGroup.h"
#include "pqDetonation.h"
#include "pqUserPrompt.h"
#include "pqNumberField.h"
#include "pqXMLUtil.h"
#include "ui_PreDataSetDialog.h"
#include "vtkBgGridActor.h"

#include "input/OutputVariables.h"
#include "input/ParseXMP.h"

#include <QHeaderView>
#include <QScrollArea>
#include <vtkRenderer.h>

// Deep copy by recursion: name, attributes, text, then the nested elements in order. The source
// must not be null and stays unchanged; the caller owns the result, which shares no element with
// the source.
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

namespace
{
// Name of a dynamic property on a combo box. ReadIndex stores a code there that has no item,
// IndexText returns it while nothing is selected, and a handler set up in the constructor drops it
// once an item is current.
const char* const ReadText = "readText";

// A missing attribute and an empty one both come back as an empty string. Where the difference
// matters, the read methods ask attribute() directly.
QString Text(const LathwerkXmlElement* e, const char* name) { return e->attribute(name).value_or(QString()); }

// Just the exact text 1 counts as on; a missing attribute, "true" or "01" reads as off.
bool IsOne(const LathwerkXmlElement* e, const char* name) { return Text(e, name) == QLatin1String("1"); }

QString Flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// The step factor the solver runs a file with that gives none.
QString SolverStepFactor() { return QString::number(CParseXMP::SolutionProp().TimeStepFactor); }

// A combo index read from a file: a text that is no number reads as 0; a
// number the combo has no item for selects nothing, and the writer then
// writes the text read until the user picks an item.
void ReadIndex(QComboBox* combo, const QString& text)
{
    const int i = text.toInt();
    if (i >= 0 && i < combo->count()) {
        combo->setCurrentIndex(i);
        return;
    }
    // The index is cleared before the text is stored. For a combo of four items, the text 7 leaves
    // no selection and keeps "7", which IndexText later writes back unchanged.
    combo->setCurrentIndex(-1);
    combo->setProperty(ReadText, text);
}

QString IndexText(const QComboBox* combo)
{
    return combo->currentIndex() >= 0 ? QString::number(combo->currentIndex()) : combo->property(ReadText).toString();
}

// The checked items of a variable list in list order, joined by "|".
QString CheckedItems(const QListWidget* list)
{
    QStringList words;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            words << list->item(i)->text();
    return words.join('|');
}

// Checks every item whose keyword occurs in the text, letter case ignored;
// never unchecks one.
void MatchKeywords(QListWidget* list, const QString& text)
{
    // The whole text is searched for each keyword, so the separator between words does not matter.
    // A caller that wants the text to replace the present choice has to uncheck the items first.
    for (int i = 0; i < list->count(); ++i)
        if (text.contains(list->item(i)->text(), Qt::CaseInsensitive))
            list->item(i)->setCheckState(Qt::Checked);
}

// The result variables a new job writes.
const char* const DefaultVariables = "body|epef|pres|seqv|velocity_0|velocity_1|velocity_2";

// Checks exactly the items whose keyword is one of the "|"-separated words.
void MatchVariables(QListWidget* list, const QString& text)
{
    // Compares whole words with their letter case, unlike MatchKeywords, and sets both states, so
    // no unchecking is needed beforehand.
    const QStringList words = text.split('|', Qt::SkipEmptyParts);
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(words.contains(list->item(i)->text()) ? Qt::Checked : Qt::Unchecked);
}

// The element name of a time-history row ("Point" for a grid point,
// "Particle" for a particle, or what the file had).
const int HistoryElementRole = Qt::UserRole + 1;

void SetCell(QTableWidget* table, int row, int column, const QString& text)
{
    // An existing item is kept and just gets new text, which preserves data stored on it such as
    // HistoryElementRole. A new item becomes the table's property.
    if (QTableWidgetItem* item = table->item(row, column))
        item->setText(text);
    else
        table->setItem(row, column, new QTableWidgetItem(text));
}

QString Cell(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

// Standard gravity (9.8 m/s^2) in a job's units, downwards: the length and
// time codes are the powers of ten that make a metre and a second of them
// (mm 3, cm 2, m 0; ms 3, us 6, s 0), so g is 9.8e(length - 2 time).
QString DownwardGravity(int lengthCode, int timeCode)
{
    // For mm and ms the codes 3 and 3 give 3 - 6 = -3 and so -9.8e-3 mm/ms^2; for cm and us, 2 -
    // 12 = -10 gives -9.8e-10. Metres and seconds give 0 and the plain -9.8.
    const int exponent = lengthCode - 2 * timeCode;
    return exponent == 0 ? QStringLiteral("-9.8") : QStringLiteral("-9.8e%1").arg(exponent);
}

// The position in this array is the table column, for writing and for reading alike, so a change
// of order here has to go with the form's columns and the defaults in addRow.
const char* const WorkPlaneAttributes[10] = {"name", "r0x", "r0y", "r0z", "ex", "ey", "ez", "a11", "a21", "a31"};
// Low and high face alternate, so axis n has its faces at 2n and 2n + 1; the bounds check in
// OutPutBackGrid relies on it.
const char* const Faces[6] = {"XMin", "XMax", "YMin", "YMax", "ZMin", "ZMax"};
} // namespace

// The form is set up first because everything after it reaches into its widgets. Starting values
// go in before the gravity text is remembered and before the combo handlers are connected.
LathwerkPreDataSetDialog::LathwerkPreDataSetDialog()
    : LathwerkDialog(nullptr), m_ui(std::make_unique<Ui::PreDataSetDialog>())
{
    Ui::PreDataSetDialog& ui = *m_ui;
    ui.setupUi(this);
    // These members are second names for widgets of the form; they carry no ownership.
    groupBox_10 = ui.groupBox_10;
    parameterTable = ui.parameterTable;

    ui.widget_2->setPreDataSetDialog(this);
    ui.widget->setPreDataSetDialog(this);

    // A Qt list item shows a check box only once it has a check state, so both lists get one
    // before the default variables are checked.
    InitializeListWidgetItem(Qt::Unchecked);
    InitializeListWidgetItem1(Qt::Unchecked);
    // A new job writes the variables most runs look at, and has an end time
    // and output times (about a hundred steps of a new body on the new grid).
    MatchVariables(ui.listWidget, DefaultVariables);
    ui.lineEdit->setText("0.01");
    ui.lineEdit_4->setText("0.001");
    ui.lineEdit_5->setText("0.001");

    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    m_gridActor = vtkBgGridActor::New();

    m_pass = new pqBodyPropertyPass;
    // The order is a contract with updateEvent, which fetches the values by position: 0 to 5 are
    // the bounds from XMin to ZMax and 6 to 8 the cell sizes. Note that lineEdit_17, 16 and 15 are
    // dx, dy and dz in that order.
    const std::pair<QLineEdit*, double> fields[9] = {
        {ui.lineEdit_7, 0},  {ui.lineEdit_8, 10}, {ui.lineEdit_9, 0},  {ui.lineEdit_10, 10}, {ui.lineEdit_11, 0},
        {ui.lineEdit_12, 10}, {ui.lineEdit_17, 1}, {ui.lineEdit_16, 1}, {ui.lineEdit_15, 1}};
    for (const auto& f : fields)
        m_pass->add(f.first, f.second);
    m_pass->installFilter();
    m_pass->setUpdateEvent(&LathwerkPreDataSetDialog::updateEvent);
    // The callback is static, so the dialog travels as its user pointer.
    m_pass->setVoid(this);
    m_pass->valueToString();

    // Every number field is marked where it is typed, by the rule of the
    // element and attribute it is written to.
    const struct
    {
        QLineEdit* field;
        const char* element;
        const char* attribute;
    } numbers[] = {{ui.lineEdit_14, "Grid", "mass_cutoff"},
                   {ui.lineEdit_7, "XMin", "value"},
                   {ui.lineEdit_8, "XMax", "value"},
                   {ui.lineEdit_9, "YMin", "value"},
                   {ui.lineEdit_10, "YMax", "value"},
                   {ui.lineEdit_11, "ZMin", "value"},
                   {ui.lineEdit_12, "ZMax", "value"},
                   {ui.lineEdit_17, "DCell", "dx"},
                   {ui.lineEdit_16, "DCell", "dy"},
                   {ui.lineEdit_15, "DCell", "dz"},
                   {ui.lineEdit_13, "DynamicCell", "clear_steps"},
                   {ui.timeStepEdit, "MovingGrid", "time_step_factor"},
                   {ui.xMinEdit, "MovingGrid", "x_min"},
                   {ui.xMaxEdit, "MovingGrid", "x_max"},
                   {ui.yMinEdit, "MovingGrid", "y_min"},
                   {ui.yMaxEdit, "MovingGrid", "y_max"},
                   {ui.zMinEdit, "MovingGrid", "z_min"},
                   {ui.zMaxEdit, "MovingGrid", "z_max"},
                   {ui.minDistanceEidt, "Contact", "min_distance"},
                   {ui.lineEdit_2, "TimeStep", "factor"},
                   {ui.lineEdit_20, "TimeStep", "specified"},
                   {ui.lineEdit, "EndTime", "value"},
                   {ui.lineEdit_21, "LimitVelocity", "max"},
                   {ui.erodeLineEdit, "Volume", "erode"},
                   {ui.volumeMinEdit, "Volume", "min"},
                   {ui.volumeMaxEdit, "Volume", "max"},
                   {ui.nthreadLineEdit, "OpenMPSetting", "nthread"},
                   {ui.energyFraction, "EnergyFraction", "value"},
                   {ui.lineEdit_3, "Gravity", "ax"},
                   {ui.lineEdit_18, "Gravity", "ay"},
                   {ui.lineEdit_19, "Gravity", "az"},
                   {ui.dynamicRelax, "DynamicRelax", "damping"},
                   {ui.lineEdit_4, "Console", "print_time"},
                   {ui.lineEdit_5, "PostProcessing", "time_interval"}};
    // The element and attribute names in the table match those the OutPut methods write the fields
    // to. Moving a field to another attribute means changing both places, or the mark in the field
    // follows a different rule from the one for its attribute.
    for (const auto& n : numbers)
        pqNumberField::watch(n.field, n.element, n.attribute);

    connect(ui.addButton, &QPushButton::clicked, this, &LathwerkPreDataSetDialog::addRow);
    connect(ui.deleteButton, &QPushButton::clicked, this, &LathwerkPreDataSetDialog::deleteRow);
    connect(ui.workPlaneApplyButton, &QPushButton::clicked, this, &LathwerkPreDataSetDialog::setting);
    // clicked comes from the user alone; setChecked does not emit it. That is why readWorkPlanes
    // refreshes the bodies itself after checking the box.
    connect(ui.groupBox_10, &QGroupBox::clicked, this, &LathwerkPreDataSetDialog::setting);
    // The connection is direct within one thread, so the row is gone by the time the emit in
    // deleteRow returns.
    connect(this, &LathwerkPreDataSetDialog::rowIndex, ui.parameterTable, &QTableWidget::removeRow);

    createParameterTable();

    // Starts as the form's own text, so the first offer recognises the field as untouched and may
    // replace it.
    m_offeredGravity = ui.lineEdit_19->text();
    // toggled also fires when readSolution checks the box from a file, not just on a click.
    connect(ui.groupBox_12, &QGroupBox::toggled, this, [this](bool on) {
        if (on)
            offerGravity();
    });

    connect(ui.addButton_2, &QPushButton::clicked, this, &LathwerkPreDataSetDialog::addRow_2);
    connect(ui.deleteButton_2, &QPushButton::clicked, this, &LathwerkPreDataSetDialog::deleteRow_2);
    connect(this, &LathwerkPreDataSetDialog::rowIndex_2, ui.parameterTable_2, &QTableWidget::removeRow);
    for (int c = 0; c < ui.parameterTable_2->columnCount(); ++c)
        ui.parameterTable_2->setColumnWidth(c, 70);
    // Each cell of a time-history point is marked as a number field is.
    connect(ui.parameterTable_2, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* cell) {
        static const char* const xyz[3] = {"x", "y", "z"};
        // The element name is stored on column 0 for the whole row, so an edit of y or z looks
        // there too. A row without a stored name counts as a Point.
        const QTableWidgetItem* first = m_ui->parameterTable_2->item(cell->row(), 0);
        const QString kind = first ? first->data(HistoryElementRole).toString() : QString();
        if (cell->column() >= 0 && cell->column() < 3)
            pqNumberField::markCell(cell, kind.isEmpty() ? QStringLiteral("Point") : kind, xyz[cell->column()]);
    });

    // A code kept from a file is dropped once the user picks an item.
    for (QComboBox* combo : {ui.comboBox, ui.comboBox_2, ui.comboBox_3, ui.comboBox_4, ui.comboBox_5, ui.comboBox_6,
                             ui.comboBox_7, ui.volumeBox, ui.decompositionComboBox, ui.distaceTypeBox})
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), combo, [combo](int i) {
            // The change to -1 made by ReadIndex must leave the kept text alone. The list above
            // has to name each combo that is filled through ReadIndex, or a stale code would stay
            // on it after a choice.
            if (i >= 0)
                combo->setProperty(ReadText, QVariant());
        });
}

// The actor is reference counted: this gives up the dialog's reference, and a renderer that was
// given the actor keeps its own. The pass is plainly owned and deleted.
LathwerkPreDataSetDialog::~LathwerkPreDataSetDialog()
{
    delete m_pass;
    m_gridActor->Delete();
}

void LathwerkPreDataSetDialog::paintEvent(QPaintEvent* event)
{
    m_ui->label_21->setImagePath(":/Resources/Icons/grid.PNG");
    LathwerkDialog::paintEvent(event);
}

// Puts the grid preview into the renderer and lets the detonation widget add its own props.
// Without a renderer nothing happens.
void LathwerkPreDataSetDialog::Render(vtkRenderer* renderer)
{
    if (!renderer)
        return;
    renderer->AddViewProp(m_gridActor);
    m_ui->widget->Render(renderer);
}

void LathwerkPreDataSetDialog::setMaterialList() { m_ui->widget_2->updateMaterialList(); }
void LathwerkPreDataSetDialog::renameMaterial(const QString& from, const QString& to)
{
    m_ui->widget_2->renameMaterial(from, to);
}

// Copies the nine grid values from the pass to the preview actor. The user pointer must be the
// dialog given to setVoid. The actor calls the x bounds back and front, y left and right, z bottom
// and top. Without a tree the actor still takes the values and just the view update is left out;
// UnSerialModelState also calls this directly.
void LathwerkPreDataSetDialog::updateEvent(void* user)
{
    auto* dialog = static_cast<LathwerkPreDataSetDialog*>(user);
    const pqBodyPropertyPass* pass = dialog->m_pass;
    vtkBgGridActor* actor = dialog->m_gridActor;
    actor->SetBack(pass->getValueForIndex(0));
    actor->SetFront(pass->getValueForIndex(1));
    actor->SetLeft(pass->getValueForIndex(2));
    actor->SetRight(pass->getValueForIndex(3));
    actor->SetBottom(pass->getValueForIndex(4));
    actor->SetTop(pass->getValueForIndex(5));
    actor->SetCellSizeX(pass->getValueForIndex(6));
    actor->SetCellSizeY(pass->getValueForIndex(7));
    actor->SetCellSizeZ(pass->getValueForIndex(8));
    if (dialog->m_modal)
        dialog->m_modal->updataView();
}

// ---------------------------------------------------------------------------
// Work planes

void LathwerkPreDataSetDialog::createParameterTable()
{
    QTableWidget* table = m_ui->parameterTable;
    table->setColumnWidth(0, 70);
    for (int c = 1; c < 10; ++c)
        table->setColumnWidth(c, 25);
    table->verticalHeader()->hide();
    table->setShowGrid(true);
}

// Lets the selected body rebuild its list of work planes after a change here. Other bodies are not
// told, and with no tree, an empty tree or no selection there is nothing to do.
void LathwerkPreDataSetDialog::refreshWorkPlanes()
{
    if (!m_modal || !m_modal->HasChildren())
        return;
    if (pqBody* item = m_modal->GetCurrentSelectBody())
        item->setWorkPlaneList();
}

void LathwerkPreDataSetDialog::addRow()
{
    QTableWidget* table = m_ui->parameterTable;
    const int n = table->rowCount();
    table->insertRow(n);
    // The defaults follow WorkPlaneAttributes: r0 is (0, 0, 0), e is (0, 0, 1) and a is (1, 0, 0).
    // With two rows in the table the new one is called WorkPlane3.
    const QString values[10] = {"WorkPlane" + QString::number(n + 1), "0", "0", "0", "0", "0", "1", "1", "0", "0"};
    for (int c = 0; c < 10; ++c)
        table->setItem(n, c, new QTableWidgetItem(values[c]));
    refreshWorkPlanes();
}

void LathwerkPreDataSetDialog::deleteRow()
{
    // With no current row the index is -1, which removeRow ignores. The refresh has to follow the
    // removal so that the list no longer holds the deleted name.
    emit rowIndex(m_ui->parameterTable->currentRow());
    refreshWorkPlanes();
}

void LathwerkPreDataSetDialog::setting() { refreshWorkPlanes(); }

QStringList LathwerkPreDataSetDialog::getWorkPlaneList() const
{
    // "None" takes place 0, so table row r is entry r + 1 here, while getWorkPlanePara has it at
    // r. With the group off just "None" is offered.
    QStringList list{"None"};
    if (m_ui->groupBox_10->isChecked())
        for (int r = 0; r < m_ui->parameterTable->rowCount(); ++r)
            list << Cell(m_ui->parameterTable, r, 0);
    return list;
}

std::vector<std::vector<float>> LathwerkPreDataSetDialog::getWorkPlanePara() const
{
    std::vector<std::vector<float>> para;
    for (int r = 0; r < m_ui->parameterTable->rowCount(); ++r) {
        // Table columns 1 to 9 become entries 0 to 8, in the order r0, e, a. Unlike the name list,
        // this does not look at whether the group is checked.
        std::vector<float> row(9, 0.0f);
        for (int c = 1; c <= 9; ++c)
            row[static_cast<size_t>(c - 1)] =
                static_cast<float>(pqBodyPropertyPass::toValue(Cell(m_ui->parameterTable, r, c)));
        para.push_back(row);
    }
    return para;
}

void LathwerkPreDataSetDialog::OutPutWorkPlane(LathwerkXmlElement* root)
{
    // With the group off no plane is written, though the rows stay in the table for when it is
    // turned on again.
    if (!m_ui->groupBox_10->isChecked())
        return;
    for (int r = 0; r < m_ui->parameterTable->rowCount(); ++r) {
        LathwerkXmlElement* plane = root->addNestedElement("WorkPlane");
        plane->setAttribute(WorkPlaneAttributes[0], Cell(m_ui->parameterTable, r, 0));
        for (int c = 1; c < 10; ++c)
            pqNumberField::write(plane, WorkPlaneAttributes[c], Cell(m_ui->parameterTable, r, c),
                                 "WorkPlane " + Cell(m_ui->parameterTable, r, 0));
    }
}

void LathwerkPreDataSetDialog::readWorkPlanes(const LathwerkXmlElement* root)
{
    for (int i = 0; i < root->nestedElementCount(); ++i) {
        const LathwerkXmlElement* e = root->nestedElement(i);
        if (e->name() != QLatin1String("WorkPlane"))
            continue;
        m_ui->groupBox_10->setChecked(true);
        // addRow appends, so planes read are added after those already there, and its default
        // texts are then overwritten in all ten columns. An attribute the file lacks leaves an
        // empty cell, not the default.
        addRow();
        const int row = m_ui->parameterTable->rowCount() - 1;
        for (int c = 0; c < 10; ++c)
            SetCell(m_ui->parameterTable, row, c, Text(e, WorkPlaneAttributes[c]));
        // addRow has refreshed the bodies already, but with the provisional name; this passes on
        // the name from the file.
        refreshWorkPlanes();
    }
}

// ---------------------------------------------------------------------------
// Grid

namespace
{
// Pairs a face's position field with its boundary combo. Writer and reader both list the six in
// the order of Faces.
struct FaceRow
{
    QLineEdit* value;
    QComboBox* boundary;
};
} // namespace

void LathwerkPreDataSetDialog::OutPutBackGrid(LathwerkXmlElement* root)
{
    const Ui::PreDataSetDialog& ui = *m_ui;
    LathwerkXmlElement* grid = root->addNestedElement("Grid");
    // Leaving the attribute out is how the switched-off cutoff is stored; readGrid unchecks the
    // box when it is missing.
    if (ui.checkBox_12->isChecked())
        pqNumberField::write(grid, "mass_cutoff", ui.lineEdit_14->text(), "Grid");
    grid->setAttribute("gimp", Flag(ui.checkBox->isChecked()));

    LathwerkXmlElement* cell = grid->addNestedElement("Cell");
    cell->setAttribute("type", "regular");
    const FaceRow faces[6] = {{ui.lineEdit_7, ui.comboBox},    {ui.lineEdit_8, ui.comboBox_2},
                              {ui.lineEdit_9, ui.comboBox_3},  {ui.lineEdit_10, ui.comboBox_4},
                              {ui.lineEdit_11, ui.comboBox_5}, {ui.lineEdit_12, ui.comboBox_6}};
    for (int i = 0; i < 6; ++i) {
        LathwerkXmlElement* face = cell->addNestedElement(Faces[i]);
        pqNumberField::write(face, "value", faces[i].value->text(), "Grid");
        // The boundary is stored as the combo's item number, so reordering the items in the form
        // would change the meaning of saved files.
        face->setAttribute("boundary", IndexText(faces[i].boundary));
    }
    // The solver refuses a grid whose low bound on an axis is above its high one.
    for (int axis = 0; axis < 3; ++axis) {
        // Bounds are compared only when both texts pass as numbers, since a bad one has no value
        // to compare. Low 10 with high 0 is noted; equal bounds pass. The XMin and XMax rules
        // serve for the three axes alike. The note does not stop the writing.
        const QString low = faces[2 * axis].value->text(), high = faces[2 * axis + 1].value->text();
        if (!pqNumberField::problem("XMin", "value", low).isEmpty() ||
            !pqNumberField::problem("XMax", "value", high).isEmpty())
            continue;
        if (pqBodyPropertyPass::toValue(low) > pqBodyPropertyPass::toValue(high))
            pqNumberField::note(QString("Grid: the ") + Faces[2 * axis] + " value (" + low + ") is above the " +
                                    Faces[2 * axis + 1] + " value (" + high + ").",
                                pqNumberField::Solver);
    }
    LathwerkXmlElement* d = cell->addNestedElement("DCell");
    pqNumberField::write(d, "dx", ui.lineEdit_17->text(), "Grid");
    pqNumberField::write(d, "dy", ui.lineEdit_16->text(), "Grid");
    pqNumberField::write(d, "dz", ui.lineEdit_15->text(), "Grid");

    // DynamicCell and MovingGrid exist in the file only while their groups are on, so the fields
    // of a switched-off group are not saved.
    if (ui.groupBox_18->isChecked()) {
        LathwerkXmlElement* dynamic = grid->addNestedElement("DynamicCell");
        dynamic->setAttribute("enable", "1");
        pqNumberField::write(dynamic, "clear_steps", ui.lineEdit_13->text(), "Grid");
    }
    if (ui.groupBox_19->isChecked()) {
        LathwerkXmlElement* moving = grid->addNestedElement("MovingGrid");
        moving->setAttribute("enable", "1");
        moving->setAttribute("consider_failure_particle", Flag(ui.checkBox_2->isChecked()));
        pqNumberField::write(moving, "time_step_factor", ui.timeStepEdit->text(), "Grid");
        pqNumberField::write(moving, "x_min", ui.xMinEdit->text(), "Grid");
        pqNumberField::write(moving, "x_max", ui.xMaxEdit->text(), "Grid");
        pqNumberField::write(moving, "y_min", ui.yMinEdit->text(), "Grid");
        pqNumberField::write(moving, "y_max", ui.yMaxEdit->text(), "Grid");
        pqNumberField::write(moving, "z_min", ui.zMinEdit->text(), "Grid");
        pqNumberField::write(moving, "z_max", ui.zMaxEdit->text(), "Grid");
    }
}

void LathwerkPreDataSetDialog::readGrid(const LathwerkXmlElement* grid)
{
    Ui::PreDataSetDialog& ui = *m_ui;
    ui.checkBox->setChecked(IsOne(grid, "gimp"));
    if (const auto cutoff = grid->attribute("mass_cutoff")) {
        ui.checkBox_12->setChecked(true);
        ui.lineEdit_14->setText(*cutoff);
    } else {
        ui.checkBox_12->setChecked(false);
    }
    // A missing Cell, face or DCell leaves those fields as a new dialog has them.
    if (const LathwerkXmlElement* cell = pqXMLUtil::FindNestedElementByName(grid, "Cell")) {
        const FaceRow faces[6] = {{ui.lineEdit_7, ui.comboBox},    {ui.lineEdit_8, ui.comboBox_2},
                                  {ui.lineEdit_9, ui.comboBox_3},  {ui.lineEdit_10, ui.comboBox_4},
                                  {ui.lineEdit_11, ui.comboBox_5}, {ui.lineEdit_12, ui.comboBox_6}};
        for (int i = 0; i < 6; ++i)
            if (const LathwerkXmlElement* face = pqXMLUtil::FindNestedElementByName(cell, Faces[i])) {
                // A face that is present sets both widgets: without a value attribute the field
                // becomes empty, and without a boundary attribute the combo goes to item 0.
                faces[i].value->setText(Text(face, "value"));
                ReadIndex(faces[i].boundary, Text(face, "boundary"));
            }
        if (const LathwerkXmlElement* d = pqXMLUtil::FindNestedElementByName(cell, "DCell")) {
            ui.lineEdit_17->setText(Text(d, "dx"));
            ui.lineEdit_16->setText(Text(d, "dy"));
            ui.lineEdit_15->setText(Text(d, "dz"));
        }
    }
    // The element's presence turns the group on here; its enable attribute is not consulted.
    // Without the element the group keeps its state.
    if (const LathwerkXmlElement* moving = pqXMLUtil::FindNestedElementByName(grid, "MovingGrid")) {
        ui.groupBox_19->setChecked(true);
        ui.checkBox_2->setChecked(IsOne(moving, "consider_failure_particle"));
        ui.timeStepEdit->setText(Text(moving, "time_step_factor"));
        ui.xMinEdit->setText(Text(moving, "x_min"));
        ui.xMaxEdit->setText(Text(moving, "x_max"));
        ui.yMinEdit->setText(Text(moving, "y_min"));
        ui.yMaxEdit->setText(Text(moving, "y_max"));
        ui.zMinEdit->setText(Text(moving, "z_min"));
        ui.zMaxEdit->setText(Text(moving, "z_max"));
    }
    if (const LathwerkXmlElement* dynamic = pqXMLUtil::FindNestedElementByName(grid, "DynamicCell")) {
        // Here the enable attribute decides, so a file with enable 0 leaves the group off and
        // still fills in the step count.
        ui.groupBox_18->setChecked(Text(dynamic, "enable").toInt() != 0);
        ui.lineEdit_13->setText(Text(dynamic, "clear_steps"));
    }
}

// ---------------------------------------------------------------------------
// Contact and friction

void LathwerkPreDataSetDialog::OutPutContact(LathwerkXmlElement* root)
{
    // Writes the contact section, or nothing at all with the group off; readContact in turn takes
    // the presence of the element as on.
    const Ui::PreDataSetDialog& ui = *m_ui;
    if (!ui.groupBox_9->isChecked())
        return;
    LathwerkXmlElement* contact = root->addNestedElement("Contact");
    contact->setAttribute("enable", "1");
    contact->setAttribute("failure_to_component", Flag(ui.checkBox_8->isChecked()));
    contact->setAttribute("normal_vector_excluding_failure_particle", Flag(ui.checkBox_9->isChecked()));
    contact->setAttribute("auto_normal_vector_weight", Flag(ui.checkBox_6->isChecked()));
    const QString distance = IndexText(ui.distaceTypeBox);
    contact->setAttribute("distance_type", distance);
    // Item 0 has no distance to give. An unknown code kept from a file has index -1, so its
    // distance is written too, which matches readContact taking the distance for any non-zero
    // code.
    if (ui.distaceTypeBox->currentIndex() != 0)
        pqNumberField::write(contact, "min_distance", ui.minDistanceEidt->text(), "Contact");
    contact->setAttribute("contact_time_step", Flag(ui.checkBox_4->isChecked()));
}

void LathwerkPreDataSetDialog::readContact(const LathwerkXmlElement* contact)
{
    Ui::PreDataSetDialog& ui = *m_ui;
    ui.groupBox_9->setChecked(true);
    const std::pair<const char*, QCheckBox*> flags[3] = {{"failure_to_component", ui.checkBox_8},
                                                        {"normal_vector_excluding_failure_particle", ui.checkBox_9},
                                                        {"auto_normal_vector_weight", ui.checkBox_6}};
    for (const auto& f : flags) {
        // Three outcomes: a missing attribute unchecks the box, 1 checks it, and any other text
        // leaves it as it was.
        const auto value = contact->attribute(f.first);
        if (!value)
            f.second->setChecked(false);
        else if (*value == QLatin1String("1"))
            f.second->setChecked(true);
    }
    const QString distance = Text(contact, "distance_type");
    ReadIndex(ui.distaceTypeBox, distance);
    // For code 0, or a text that is no number, the field keeps its present text.
    if (distance.toInt() != 0)
        ui.minDistanceEidt->setText(Text(contact, "min_distance"));
    ui.checkBox_4->setChecked(IsOne(contact, "contact_time_step"));
}

void LathwerkPreDataSetDialog::OutPutMaterialCoefficient(LathwerkXmlElement* root)
{
    if (m_ui->groupBox_11->isChecked())
        m_ui->widget_2->OutPutMaterialCoefficient(root);
}

void LathwerkPreDataSetDialog::readFriction(const LathwerkXmlElement* friction)
{
    m_ui->groupBox_11->setChecked(true);
    for (int i = 0; i < friction->nestedElementCount(); ++i) {
        const LathwerkXmlElement* e = friction->nestedElement(i);
        if (e->name() != QLatin1String("Coefficient"))
            continue;
        // Each Coefficient element adds one entry to those already there; children with other
        // names are passed over.
        const double value = pqBodyPropertyPass::toValue(Text(e, "value"));
        const auto mat2 = e->attribute("mat2");
        const auto mat1 = e->attribute("mat1");
        // A missing name leaves its chooser without a current item, unreported.
        m_ui->widget_2->newCoefficient(mat1.value_or(QString()), mat2.value_or(QString()), value, !mat1, !mat2);
    }
}

// ---------------------------------------------------------------------------
// Detonation

void LathwerkPreDataSetDialog::OutPutDetonation(LathwerkXmlElement* root) { m_ui->widget->OutPutDetonation(root); }

// ---------------------------------------------------------------------------
// Solution

void LathwerkPreDataSetDialog::OutPutSolve(LathwerkXmlElement* root)
{
    const Ui::PreDataSetDialog& ui = *m_ui;
    LathwerkXmlElement* s = root->addNestedElement("Solution");
    // USF and USL are tested by their buttons and MUSL is what remains, so MUSL is also written if
    // neither of the two is checked.
    s->setAttribute("algorithm", ui.radioButton->isChecked()     ? "USF"
                                 : ui.radioButton_2->isChecked() ? "USL"
                                                                 : "MUSL");
    s->setAttribute("near_boundary_stop", Flag(ui.checkBox_20->isChecked()));
    s->setAttribute("Integration", ui.timeIntegrationBox->currentIndex() == 0 ? "expl" : "impl");

    LathwerkXmlElement* step = s->addNestedElement("TimeStep");
    pqNumberField::write(step, "factor", ui.lineEdit_2->text(), "Solution");
    step->setAttribute("const", Flag(ui.checkBox_3->isChecked()));
    // The box has no attribute of its own: readSolution checks it when specified is present and
    // unchecks it when it is missing.
    if (ui.checkBox_13->isChecked())
        pqNumberField::write(step, "specified", ui.lineEdit_20->text(), "Solution");
    pqNumberField::write(s->addNestedElement("EndTime"), "value", ui.lineEdit->text(), "Solution");

    if (ui.checkBox_14->isChecked())
        pqNumberField::write(s->addNestedElement("LimitVelocity"), "max", ui.lineEdit_21->text(), "Solution");
    if (ui.groupBox_6->isChecked()) {
        // The element stands for the group, and each of its three limits is written only if its
        // own box is checked, so the file tells an unused limit from one set to 0.
        LathwerkXmlElement* v = s->addNestedElement("Volume");
        v->setAttribute("update_type", IndexText(ui.volumeBox));
        if (ui.checkBox_19->isChecked())
            pqNumberField::write(v, "erode", ui.erodeLineEdit->text(), "Solution");
        if (ui.checkBox_21->isChecked())
            pqNumberField::write(v, "min", ui.volumeMinEdit->text(), "Solution");
        if (ui.checkBox_22->isChecked())
            pqNumberField::write(v, "max", ui.volumeMaxEdit->text(), "Solution");
    }
    if (ui.openMPgroupBox->isChecked()) {
        LathwerkXmlElement* omp = s->addNestedElement("OpenMPSetting");
        pqNumberField::write(omp, "nthread", ui.nthreadLineEdit->text(), "Solution");
        omp->setAttribute("directionofdecomposition", IndexText(ui.decompositionComboBox));
    }
    if (ui.warningBox->isChecked()) {
        QString type;
        if (ui.ieBox->isChecked())
            type += "ie|";
        if (ui.volBox->isChecked())
            type += "vol|";
        if (ui.gridBox->isChecked())
            type += "grid|";
        // Each checked word adds a trailing bar and this drops the last one: ie and grid give
        // "ie|grid|" and then "ie|grid". With no word checked, chopping the empty string leaves it
        // empty.
        type.chop(1);
        LathwerkXmlElement* warn = s->addNestedElement("Warn");
        warn->setAttribute("type", type);
        warn->setAttribute("level", IndexText(ui.comboBox_7));
    }
    if (ui.checkBox_15->isChecked())
        pqNumberField::write(s->addNestedElement("EnergyFraction"), "value", ui.energyFraction->text(), "Solution");
    if (ui.groupBox_12->isChecked()) {
        LathwerkXmlElement* g = s->addNestedElement("Gravity");
        pqNumberField::write(g, "ax", ui.lineEdit_3->text(), "Solution");
        pqNumberField::write(g, "ay", ui.lineEdit_18->text(), "Solution");
        pqNumberField::write(g, "az", ui.lineEdit_19->text(), "Solution");
    }
    if (ui.checkBox_18->isChecked())
        pqNumberField::write(s->addNestedElement("DynamicRelax"), "damping", ui.dynamicRelax->text(), "Solution");
}

// Fills in gravity in the job's units when the group is turned on, provided the user has not typed
// a vector. It needs the job's header for the unit codes and leaves the fields alone if none can
// be found.
void LathwerkPreDataSetDialog::offerGravity()
{
    Ui::PreDataSetDialog& ui = *m_ui;
    // The header of the job that holds this dialog; the current job's when
    // the dialog is in no tree yet.
    const CreateNewModel* header = nullptr;
    // Climbs to the item without a parent, which must be a pqBody, and takes its dialog as the
    // header. If that dialog is of another type the cast gives null, the loop ends there and the
    // tree is asked instead.
    for (QStandardItem* item = GetBody(); item && !header; item = item->parent())
        if (!item->parent())
            header = qobject_cast<const CreateNewModel*>(static_cast<pqBody*>(item)->getBodyDlg());
    pqCmodal* modal = m_modal ? m_modal : m_cmodal;
    if (!header && modal)
        header = modal->getCurrentHeader();
    if (!header)
        return;
    // The texts are compared, not the values, so even 0.0 in ax counts as typed. If -9.8e-3 was
    // offered and the job then changes to metres and seconds, turning the group on again puts in
    // -9.8; a field changed to -5 stays.
    if (ui.lineEdit_3->text() != QLatin1String("0") || ui.lineEdit_18->text() != QLatin1String("0") ||
        ui.lineEdit_19->text() != m_offeredGravity)
        return;
    int codes[3] = {0, 0, 0};
    header->GetTransParamete(codes);
    // Entry 1 is the length code and entry 2 the time code. The offer is remembered so that the
    // next call can tell it from a typed value.
    m_offeredGravity = DownwardGravity(codes[1], codes[2]);
    ui.lineEdit_19->setText(m_offeredGravity);
}

void LathwerkPreDataSetDialog::readSolution(const LathwerkXmlElement* s)
{
    Ui::PreDataSetDialog& ui = *m_ui;
    // A missing algorithm selects USL, while an unknown name leaves the present button checked.
    // The order of the tests does not matter, as the names are compared whole.
    const auto algorithm = s->attribute("algorithm");
    if (algorithm == QStringLiteral("MUSL"))
        ui.radioButton_3->setChecked(true);
    else if (algorithm == QStringLiteral("USF"))
        ui.radioButton->setChecked(true);
    else if (!algorithm || algorithm == QStringLiteral("USL"))
        ui.radioButton_2->setChecked(true);
    ui.checkBox_20->setChecked(IsOne(s, "near_boundary_stop"));
    // The solver runs the implicit scheme for any value beginning "impl".
    ui.timeIntegrationBox->setCurrentIndex(Text(s, "Integration").startsWith(QLatin1String("impl")) ? 1 : 0);

    // A missing TimeStep or EndTime leaves its fields as a new dialog has them.
    if (const LathwerkXmlElement* step = pqXMLUtil::FindNestedElementByName(s, "TimeStep")) {
        // An element without a factor gets the solver's own, since that is what the run would use;
        // an empty field would hide it.
        ui.lineEdit_2->setText(step->attribute("factor").value_or(SolverStepFactor()));
        ui.checkBox_3->setChecked(IsOne(step, "const"));
        if (const auto specified = step->attribute("specified")) {
            ui.checkBox_13->setChecked(true);
            ui.lineEdit_20->setText(*specified);
        } else {
            ui.checkBox_13->setChecked(false);
        }
    }
    if (const LathwerkXmlElement* end = pqXMLUtil::FindNestedElementByName(s, "EndTime"))
        ui.lineEdit->setText(Text(end, "value"));
    // From here on, most optional elements work by presence: found, they check their box and fill
    // the fields; missing, they leave both as they were.
    if (const LathwerkXmlElement* e = pqXMLUtil::FindNestedElementByName(s, "LimitVelocity")) {
        ui.checkBox_14->setChecked(true);
        ui.lineEdit_21->setText(Text(e, "max"));
    }
    if (const LathwerkXmlElement* e = pqXMLUtil::FindNestedElementByName(s, "Volume")) {
        ui.groupBox_6->setChecked(true);
        ReadIndex(ui.volumeBox, Text(e, "update_type"));
        const std::tuple<const char*, QCheckBox*, QLineEdit*> parts[3] = {
            {"erode", ui.checkBox_19, ui.erodeLineEdit},
            {"min", ui.checkBox_21, ui.volumeMinEdit},
            {"max", ui.checkBox_22, ui.volumeMaxEdit}};
        for (const auto& [name, box, field] : parts) {
            const auto value = e->attribute(name);
            // The attribute's presence is the state of the box. When it is missing, the field
            // keeps its text for a later use.
            box->setChecked(value.has_value());
            if (value)
                field->setText(*value);
        }
    }
    if (const LathwerkXmlElement* e = pqXMLUtil::FindNestedElementByName(s, "OpenMPSetting")) {
        ui.openMPgroupBox->setChecked(true);
        ui.nthreadLineEdit->setText(Text(e, "nthread"));
        ReadIndex(ui.decompositionComboBox, Text(e, "directionofdecomposition"));
    } else {
        // A file without this element turns the group off, whereas a missing Volume or Warn leaves
        // its group unchanged.
        ui.openMPgroupBox->setChecked(false);
    }
    if (const LathwerkXmlElement* e = pqXMLUtil::FindNestedElementByName(s, "Warn")) {
        ui.warningBox->setChecked(true);
        ReadIndex(ui.comboBox_7, Text(e, "level"));
        const QString type = Text(e, "type");
        // The type text is searched for each word, so order and separator do not matter; none of
        // the three words occurs inside another.
        ui.ieBox->setChecked(type.contains("ie", Qt::CaseInsensitive));
        ui.volBox->setChecked(type.contains("vol", Qt::CaseInsensitive));
        ui.gridBox->setChecked(type.contains("grid", Qt::CaseInsensitive));
    }
    if (const LathwerkXmlElement* e = pqXMLUtil::FindNestedElementByName(s, "EnergyFraction")) {
        ui.checkBox_15->setChecked(true);
        ui.energyFraction->setText(Text(e, "value"));
    }
    if (const LathwerkXmlElement* e = pqXMLUtil::FindNestedElementByName(s, "Gravity")) {
        // Checking the box can run offerGravity through the toggled signal, which may write az.
        // The components from the file are therefore set afterwards and win.
        ui.groupBox_12->setChecked(true);
        ui.lineEdit_3->setText(Text(e, "ax"));
        ui.lineEdit_18->setText(Text(e, "ay"));
        ui.lineEdit_19->setText(Text(e, "az"));
    }
    if (const LathwerkXmlElement* e = pqXMLUtil::FindNestedElementByName(s, "DynamicRelax")) {
        ui.checkBox_18->setChecked(true);
        ui.dynamicRelax->setText(Text(e, "damping"));
    }
}

// ---------------------------------------------------------------------------
// Output

void LathwerkPreDataSetDialog::InitializeListWidgetItem(Qt::CheckState state)
{
    // Sets the items of the output variable list to one state. The constructor and readOutput use
    // it as a blank start before checking single variables.
    for (int i = 0; i < m_ui->listWidget->count(); ++i)
        m_ui->listWidget->item(i)->setCheckState(state);
}

// Does the same for listWidget_2, the variables of the time history.
void LathwerkPreDataSetDialog::InitializeListWidgetItem1(Qt::CheckState state)
{
    for (int i = 0; i < m_ui->listWidget_2->count(); ++i)
        m_ui->listWidget_2->item(i)->setCheckState(state);
}

// Qt connects this slot by its name when the form is set up, so it depends on the button being
// called radioButton_4. Turning "all" on checks every output variable, and turning it off unchecks
// them all, so single choices made before are lost.
void LathwerkPreDataSetDialog::on_radioButton_4_toggled(bool on)
{
    InitializeListWidgetItem(on ? Qt::Checked : Qt::Unchecked);
}

void LathwerkPreDataSetDialog::addRow_2()
{
    // A new point is where the user puts it: its cells start blank, marked
    // until they are filled.
    QTableWidget* table = m_ui->parameterTable_2;
    // No element name is stored on the row, so it is marked and written as a Point. Rows from a
    // file get their name in readOutput right after this call.
    const int n = table->rowCount();
    table->insertRow(n);
    static const char* const xyz[3] = {"x", "y", "z"};
    for (int c = 0; c < 3; ++c) {
        auto* cell = new QTableWidgetItem(QString());
        table->setItem(n, c, cell);
        pqNumberField::markCell(cell, QStringLiteral("Point"), xyz[c]);
    }
}

// Removes the row through the signal connected in the constructor; with no current row the index
// is -1 and nothing is removed.
void LathwerkPreDataSetDialog::deleteRow_2() { emit rowIndex_2(m_ui->parameterTable_2->currentRow()); }

void LathwerkPreDataSetDialog::OutPutResult(LathwerkXmlElement* root)
{
    const Ui::PreDataSetDialog& ui = *m_ui;
    LathwerkXmlElement* o = root->addNestedElement("Output");
    LathwerkXmlElement* console = o->addNestedElement("Console");
    pqNumberField::write(console, "print_time", ui.lineEdit_4->text(), "Output");
    console->setAttribute("print_momentum", Flag(ui.checkBox_7->isChecked()));
    if (ui.groupBox_16->isChecked()) {
        LathwerkXmlElement* stats = o->addNestedElement("Statistics");
        // Written as 1 or left out, not as 0; readOutput takes a missing attribute as off.
        if (ui.checkBox_16->isChecked())
            stats->setAttribute("memory", "1");
        if (ui.checkBox_17->isChecked())
            stats->setAttribute("cell_occupy", "1");
    }
    if (ui.groupBox_17->isChecked()) {
        LathwerkXmlElement* history = o->addNestedElement("TimeHistory");
        const QString var = CheckedItems(ui.listWidget_2);
        history->setAttribute("var", var);
        // The solver and the checker refuse a time history without a
        // variable: the save fails, saying so, and the tab keeps its points.
        pqCmodal* modal = m_modal ? m_modal : m_cmodal;
        // The message is held back while a snapshot is written, without a tree to report the
        // failure to, and when a failure is already recorded, so one save does not raise a second
        // box. The elements are still built in each case.
        if (var.isEmpty() && !pqCmodal::writingSnapshot() && modal && !modal->sideFileHasFailed()) {
            pqUserPrompt::errorMessage(nullptr, "Error !",
                                       "Time history output is on but no variable of it is checked: check a variable "
                                       "or turn the time history off !");
            modal->sideFileFailed();
        }
        for (int r = 0; r < ui.parameterTable_2->rowCount(); ++r) {
            // Writes back the element name the row was read with, so a Particle from a file does
            // not turn into a Point.
            const QTableWidgetItem* first = ui.parameterTable_2->item(r, 0);
            const QString kind = first ? first->data(HistoryElementRole).toString() : QString();
            LathwerkXmlElement* point = history->addNestedElement(kind.isEmpty() ? QStringLiteral("Point") : kind);
            pqNumberField::write(point, "x", Cell(ui.parameterTable_2, r, 0), "Output");
            pqNumberField::write(point, "y", Cell(ui.parameterTable_2, r, 1), "Output");
            pqNumberField::write(point, "z", Cell(ui.parameterTable_2, r, 2), "Output");
        }
    }
    LathwerkXmlElement* post = o->addNestedElement("PostProcessing");
    post->setAttribute("h5part", Flag(ui.checkBox_10->isChecked()));
    post->setAttribute("vtk_data", Flag(ui.checkBox_11->isChecked()));
    // The interval is written only if at least one of the two result formats is on.
    if (ui.checkBox_10->isChecked() || ui.checkBox_11->isChecked())
        pqNumberField::write(post, "time_interval", ui.lineEdit_5->text(), "Output");
    // With the button on, the single word "all" stands for the list, so the file does not depend
    // on which items the form holds.
    const QString var = ui.radioButton_4->isChecked() ? QStringLiteral("all") : CheckedItems(ui.listWidget);
    post->setAttribute("var", var);
    // The solver and the checker refuse more output variables than the
    // result files hold (the material number counted, as it is always
    // written): the save fails, saying so, and the checks stay.
    std::vector<std::string> keywords;
    for (const QString& word : var.split('|', Qt::SkipEmptyParts))
        keywords.push_back(word.toStdString());
    const unsigned selected = OutputSelection::Count(keywords);
    pqCmodal* modal = m_modal ? m_modal : m_cmodal;
    // Exactly Max variables pass. As above, a failure already recorded, such as an empty time
    // history, keeps this message from following the first.
    if (selected > OutputSelection::Max && !pqCmodal::writingSnapshot() && modal && !modal->sideFileHasFailed()) {
        pqUserPrompt::errorMessage(nullptr, "Error !",
                                   QString("%1 output variables are selected, with the material number that is always "
                                           "written; the result files hold at most %2: uncheck some !")
                                       .arg(selected)
                                       .arg(OutputSelection::Max));
        modal->sideFileFailed();
    }
}

void LathwerkPreDataSetDialog::readOutput(const LathwerkXmlElement* o)
{
    Ui::PreDataSetDialog& ui = *m_ui;
    if (const LathwerkXmlElement* console = pqXMLUtil::FindNestedElementByName(o, "Console")) {
        ui.lineEdit_4->setText(Text(console, "print_time"));
        ui.checkBox_7->setChecked(IsOne(console, "print_momentum"));
    }
    if (const LathwerkXmlElement* stats = pqXMLUtil::FindNestedElementByName(o, "Statistics")) {
        ui.groupBox_16->setChecked(true);
        ui.checkBox_16->setChecked(IsOne(stats, "memory"));
        ui.checkBox_17->setChecked(IsOne(stats, "cell_occupy"));
    }
    if (const LathwerkXmlElement* history = pqXMLUtil::FindNestedElementByName(o, "TimeHistory")) {
        ui.groupBox_17->setChecked(true);
        // This only adds checks; the list starts unchecked in the constructor, so on a new dialog
        // the result is the file's choice.
        MatchKeywords(ui.listWidget_2, Text(history, "var"));
        for (int i = 0; i < history->nestedElementCount(); ++i) {
            const LathwerkXmlElement* point = history->nestedElement(i);
            addRow_2();
            const int row = ui.parameterTable_2->rowCount() - 1;
            // A coordinate the file does not give is 0 to the solver.
            const auto coordinate = [point](const char* name) {
                return point->attribute(name).value_or(QStringLiteral("0"));
            };
            SetCell(ui.parameterTable_2, row, 0, coordinate("x"));
            // The name goes on the first cell before y and z are set, because each change of a
            // cell marks it by the name stored there. Storing it also signals a change of the
            // first cell, so x is marked again under the right name.
            ui.parameterTable_2->item(row, 0)->setData(HistoryElementRole, point->name());
            SetCell(ui.parameterTable_2, row, 1, coordinate("y"));
            SetCell(ui.parameterTable_2, row, 2, coordinate("z"));
        }
    }
    if (const LathwerkXmlElement* post = pqXMLUtil::FindNestedElementByName(o, "PostProcessing")) {
        ui.checkBox_10->setChecked(IsOne(post, "h5part"));
        ui.checkBox_11->setChecked(IsOne(post, "vtk_data"));
        ui.lineEdit_5->setText(Text(post, "time_interval"));
        // Three cases: "all" checks the button, whose slot then checks the items; a given list,
        // even an empty one, replaces the defaults; a missing attribute keeps them.
        const QString var = Text(post, "var");
        if (var == QLatin1String("all")) {
            ui.radioButton_4->setChecked(true);
        } else if (post->attribute("var")) {
            // The file's list replaces a new job's.
            InitializeListWidgetItem(Qt::Unchecked);
            MatchKeywords(ui.listWidget, var);
        }
    }
}

// ---------------------------------------------------------------------------
// Reading a loaded file

void LathwerkPreDataSetDialog::UnSerialModelState(LathwerkXmlElement* root)
{
    // Spreads a loaded root over the read methods. A missing section leaves its widgets alone,
    // apart from the step factor and the detonation part, so the outcome also depends on the
    // dialog's state before; work planes and history points are appended. A null root changes
    // nothing.
    if (!root)
        return;
    readWorkPlanes(root);
    // Called in any case, with null when the file has no Detonation element, so the widget has to
    // accept that.
    m_ui->widget->UnSerialModelState(pqXMLUtil::FindNestedElementByName(root, "Detonation"));
    if (const LathwerkXmlElement* e = pqXMLUtil::FindNestedElementByName(root, "Grid")) {
        readGrid(e);
        // The preview draws the grid read, as it does after a field is left.
        m_pass->stringToValue();
        // The values have to be taken from the field texts first; called the other way round, the
        // actor would get the values from before the load.
        updateEvent(this);
    }
    if (const LathwerkXmlElement* e = pqXMLUtil::FindNestedElementByName(root, "Friction"))
        readFriction(e);
    if (const LathwerkXmlElement* e = pqXMLUtil::FindNestedElementByName(root, "Contact"))
        readContact(e);
    // A job read keeps the step factor it runs with: a file that gives none
    // runs with the solver's, not with a new job's.
    m_ui->lineEdit_2->setText(SolverStepFactor());
    // Runs after the solver's factor has been put in, so that a factor in the file replaces it.
    if (const LathwerkXmlElement* e = pqXMLUtil::FindNestedElementByName(root, "Solution"))
        readSolution(e);
    if (const LathwerkXmlElement* e = pqXMLUtil::FindNestedElementByName(root, "Output"))
        readOutput(e);
}
