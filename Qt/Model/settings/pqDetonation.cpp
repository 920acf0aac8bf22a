/*
 * Maintains the detonation rows and carries them to and from the input file and into the 3D view.
 * CreatePointPlane makes the rows for the button and for the reader alike, and a row enters the
 * slot behind m_current when its state is shown, which is how deletion finds it. Typed numbers are
 * copied to the preview markers by on_pushButton_2_clicked, whereas OutPutDetonation has each row
 * write its fields directly, so saving does not depend on the markers.
 */
#include "pqDetonation.h"

#include "LathwerkPreDataSetDialog.h"
#include "LathwerkXmlElement.h"
#include "pqCmodal.h"
#include "pqPointPlane.h"
#include "pqUserPrompt.h"
#include "pqVLayOut.h"
#include "ui_Detonation.h"
#include "ui_PointPlane.h"

pqDetonation::pqDetonation(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::Detonation>()), m_current(std::make_unique<pqPointPlane*>(nullptr))
{
    m_ui->setupUi(this);
    m_layout = new pqVLayOut(-1);
    m_layout->setOffsetXY(m_ui->groupBox->geometry().left() + 3, m_ui->groupBox->geometry().top() + 8);
    setLayout(m_layout);
}

pqDetonation::~pqDetonation() = default; // the layout goes with the widget

void pqDetonation::on_pushButton_clicked() { CreatePointPlane(); }

pqPointPlane* pqDetonation::CreatePointPlane()
{
    auto* row = new pqPointPlane(this);
    // Setting the slot does not make the row current. It stays collapsed and enters the slot once
    // it is toggled or its type text changes.
    row->setSelf(m_current.get());
    m_layout->addWidget(row);
    m_rows.append(row);
    row->show();
    return row;
}

void pqDetonation::removePointPlane(pqPointPlane* row)
{
    const int i = m_rows.indexOf(row);
    if (!row || i < 0)
        return;
    m_rows.removeAt(i);
    m_layout->removeWidget(row);
    // The slot is cleared only when it names this row, so dropping an unknown item during loading
    // leaves another current row in place.
    if (*m_current == row)
        *m_current = nullptr;
    delete row;
    m_layout->update();
}

void pqDetonation::on_pushButton_3_clicked()
{
    if (*m_current)
        removePointPlane(*m_current);
    *m_current = nullptr;
}

void pqDetonation::on_pushButton_2_clicked()
{
    // Both markers of a row are moved whatever its type, so after a switch between point and plane
    // the other marker already stands at its last applied values.
    for (pqPointPlane* row : m_rows) {
        row->SetCenter();
        row->SetPlanePos();
    }
    if (m_dialog && m_dialog->getDataModal())
        m_dialog->getDataModal()->updataView();
}

void pqDetonation::OutPutDetonation(LathwerkXmlElement* parent) const
{
    if (m_rows.isEmpty())
        return;
    auto detonation = std::make_unique<LathwerkXmlElement>("Detonation");
    for (const pqPointPlane* row : m_rows)
        row->OutPutDetonation(detonation.get());
    parent->addNestedElement(std::move(detonation));
}

void pqDetonation::UnSerialModelState(const LathwerkXmlElement* detonation)
{
    if (!detonation)
        return;
    for (int i = 0; i < detonation->nestedElementCount(); ++i) {
        const LathwerkXmlElement* item = detonation->nestedElement(i);
        // Rows are appended to those already in the list; nothing is cleared first.
        pqPointPlane* row = CreatePointPlane();
        Ui::PointPlane* f = row->form();
        // A number the item does not give is 0 to the solver: it reads as 0,
        // so that the job is saved as it runs (a blank field is refused).
        const auto number = [item](const char* name) { return item->attribute(name).value_or(QStringLiteral("0")); };
        const auto text = [item](const char* name) { return item->attribute(name).value_or(QString()); };
        const QString type = text("type");
        if (type == QLatin1String("point")) {
            f->comboBox->setEditText("point");
            f->lineEdit_13->setText(number("time"));
            f->lineEdit_2->setText(number("x"));
            f->lineEdit_5->setText(number("y"));
            f->lineEdit_6->setText(number("z"));
        } else if (type == QLatin1String("plane")) {
            f->comboBox->setEditText("plane");
            f->lineEdit_13->setText(number("time"));
            const int normal = text("normal").toInt();
            // A missing or non-numeric code converts to 0 and is treated as axis index 0. A code
            // outside the chooser, such as -1, leaves it without a selection and is kept in
            // readText, from which the row's OutPutDetonation writes -1 back.
            if (normal >= 0 && normal < f->comboBox_2->count()) {
                f->comboBox_2->setCurrentIndex(normal);
            } else {
                f->comboBox_2->setCurrentIndex(-1);
                f->comboBox_2->setProperty("readText", text("normal"));
            }
            f->lineEdit_12->setText(number("location"));
            f->lineEdit_8->setText(number("left"));
            f->lineEdit_10->setText(number("right"));
            f->lineEdit_9->setText(number("bottom"));
            f->lineEdit_11->setText(number("top"));
        } else {
            // A row the file does not describe would be saved as a point at
            // the origin: report the item and drop the row.
            pqUserPrompt::errorMessage(nullptr, "Error !", "Unknown detonation type: " + type + "!");
            // The row was created before its type was known, so it has to be taken out again. The
            // continue is needed because row and f now refer to a deleted widget, which the toggle
            // below would use.
            removePointPlane(row);
            continue;
        }
        // A fresh row is collapsed, so one toggle opens it with the group of the type just set and
        // makes it current. After loading, the last item of a known type is therefore the current
        // row.
        row->on_pushButton_clicked(false);
    }
}

void pqDetonation::Render(vtkRenderer* renderer)
{
    for (pqPointPlane* row : m_rows)
        row->Render(renderer);
}
