/*
 * Runs one parameter row: the texts live in the form's widgets, while exponents, bounds, type and
 * the stored value are members. setValue() picks the picture by emptiness alone; the range test
 * follows when the value field loses the focus, which the row learns through an event filter.
 * setName() measures the keyword and places all rows under the same parent again, so a row needs
 * its parent before it is named if the columns are to line up.
 */
#include "pqMaterialLineEdit.h"

#include "ui_pqMaterialLineEdit.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>

#include <algorithm>
#include <cmath>

namespace {
// The form's geometry of the name, the picture and the value field.
constexpr int kLabelX = 40, kLabelWidth = 61, kPictureX = 110, kFieldX = 140, kFieldWidth = 211;
// Also shown for a value out of range; the tool tip then gives the bounds.
const QString kNotEntered = QStringLiteral(":/Resources/Icons/f.PNG");
const QString kEntered = QStringLiteral(":/Resources/Icons/r.PNG");
} // namespace

pqMaterialLineEdit::pqMaterialLineEdit(QWidget* parent) : QWidget(parent), m_ui(new Ui::pqMaterialLineEdit)
{
    m_ui->setupUi(this);
    m_ui->lineEdit->installEventFilter(this);
}

pqMaterialLineEdit::~pqMaterialLineEdit() { delete m_ui; }

void pqMaterialLineEdit::setName(const QString& name)
{
    m_ui->label->clear();
    m_ui->label->setText(name);
    m_ui->label->setToolTip(name);
    // A long keyword reaches into the row's empty left margin and, when that
    // is not enough, moves the picture and the value field to the right: it
    // is never cut. The rows of one group move their fields alike, so that
    // the fields stay in one column.
    const QFont font = m_ui->label->font();
    // A name 90 pixels wide needs 92, so left is 106 - 92 = 14 and nothing moves. At 120 it needs
    // 122, left stops at 2 and the shift is 122 - 104 = 18.
    const int needed = QFontMetrics(font).horizontalAdvance(name) + 2;
    const int right = kPictureX - 4;
    const int left = std::max(2, std::min(kLabelX, right - needed));
    m_shift = std::max(0, needed - (right - left));
    QList<pqMaterialLineEdit*> rows{this};
    // Hidden rows under the same parent count too, so showing them later does not move the column.
    if (QWidget* group = parentWidget())
        rows = group->findChildren<pqMaterialLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    // m_shift keeps what each row itself needs, not the shift applied, so the column can move back
    // once the longest name is replaced.
    int shift = m_shift;
    for (const pqMaterialLineEdit* row : rows)
        shift = std::max(shift, row->m_shift);
    for (pqMaterialLineEdit* row : rows)
        row->place(shift);
    if (!rows.contains(this))
        place(shift);
}

void pqMaterialLineEdit::place(int shift)
{
    const int needed = QFontMetrics(m_ui->label->font()).horizontalAdvance(m_ui->label->text()) + 2;
    const int right = kPictureX - 4;
    const int left = std::max(2, std::min(kLabelX, right - needed));
    // setGeometry() respects the maximum width, so the limit has to be raised first.
    m_ui->label->setMaximumWidth(needed > kLabelWidth ? needed : 81);
    m_ui->label->setGeometry(left, m_ui->label->y(), std::max(kLabelWidth, right + shift - left), m_ui->label->height());
    m_ui->label_2->move(kPictureX + shift, m_ui->label_2->y());
    // The field loses in width what it moves, so its right edge stays at 351: a shift of 18 gives
    // x 158 and width 193.
    m_ui->lineEdit->setGeometry(kFieldX + shift, m_ui->lineEdit->y(), kFieldWidth - shift, m_ui->lineEdit->height());
}

QString pqMaterialLineEdit::Name() const { return m_ui->label->text(); }

void pqMaterialLineEdit::setUnit(const QString& unit)
{
    m_ui->label_3->clear();
    m_ui->label_3->setText(unit);
}

QString pqMaterialLineEdit::Unit() const { return m_ui->label_3->text(); }

void pqMaterialLineEdit::setValue(const QString& value)
{
    m_ui->lineEdit->clear();
    m_ui->lineEdit->setText(value);
    setImage(value.isEmpty() ? kNotEntered : kEntered);
}

QString pqMaterialLineEdit::Value() const { return m_ui->lineEdit->text(); }
void pqMaterialLineEdit::Clear() { m_ui->lineEdit->setText(QString()); }
bool pqMaterialLineEdit::IsEmpty() const { return m_ui->lineEdit->text().isEmpty(); }
void pqMaterialLineEdit::StoreValue() { m_stored = m_ui->lineEdit->text(); }

// A row that was never stored is emptied, as m_stored starts empty.
void pqMaterialLineEdit::ReStoreValue()
{
    m_ui->lineEdit->clear();
    m_ui->lineEdit->setText(m_stored);
}

void pqMaterialLineEdit::SetImageFalse() { setImage(kNotEntered); }
QString pqMaterialLineEdit::imagePath() const { return m_ui->label_2->imagePath(); }
QSize pqMaterialLineEdit::sizeHint() const { return size(); }

// Drops the tool tip of an earlier failed range test, so a new tip must be set after this call.
void pqMaterialLineEdit::setImage(const QString& path)
{
    m_ui->label_2->setImagePath(path);
    m_ui->label_2->setToolTip(QString());
    m_ui->label_2->update();
}

// Both bounds belong to the range: with "10" and "1" as bounds, 1 and 10 pass and 10.5 fails. Rows
// of another type, or with a bound missing, always pass.
bool pqMaterialLineEdit::IsInRange() const
{
    if (m_type != QLatin1String("float") || m_bounds.size() < 2 || m_bounds[0].isEmpty() || m_bounds[1].isEmpty())
        return true;
    // Texts that are not numbers count 0.
    const double upper = m_bounds[0].toDouble();
    const double lower = m_bounds[1].toDouble();
    const double value = Value().toDouble();
    return !std::isnan(value) && lower <= value && value <= upper;
}

void pqMaterialLineEdit::TestDataType()
{
    if (IsInRange())
        return;
    setImage(kNotEntered);
    // Both bounds exist here, since IsInRange() returns true for fewer than two.
    m_ui->label_2->setToolTip(QString("%1 must lie between %2 and %3").arg(Name(), m_bounds[1], m_bounds[0]));
}

bool pqMaterialLineEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->lineEdit && event->type() == QEvent::FocusOut) {
        // The picture for entered or empty comes first, because the range test only ever changes
        // it to the failing one.
        setImage(Value().isEmpty() ? kNotEntered : kEntered);
        TestDataType();
    }
    return QWidget::eventFilter(watched, event);
}
