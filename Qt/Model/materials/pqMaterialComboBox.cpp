/*
 * Shows a model chooser with the parameter rows of the chosen model below its header line, and
 * folds them away at a button. m_list supplies the model names and the rows; m_current and
 * m_previous only point at the rows of the shown model and of the one before. init fills the list
 * and opens the first model. After that a choice runs through currentQString and a fold through
 * on_pushButton_clicked, and modelToggled tells listeners of either.
 */
#include "pqMaterialComboBox.h"

#include "pqMaterialLineEdit.h"
#include "pqMaterialList.h"
#include "ui_pqMaterialComboBox.h"

#include <QLineEdit>

pqMaterialComboBox::pqMaterialComboBox(QWidget* parent)
    : QWidget(parent), m_ui(new Ui::pqMaterialComboBox), m_list(new pqMaterialList)
{
    m_ui->setupUi(this);
    // Wide enough for the rows below the header, units included.
    resize(432, height());
    // activated comes only from the user's choice; setCurrentIndex does not raise it, which is why
    // setCurrentMaterial calls currentQString itself.
    connect(m_ui->comboBox, QOverload<int>::of(&QComboBox::activated), this,
            [this](int) { currentQString(m_ui->comboBox->currentText()); });
    // A typed name that is not one of the models is refused.
    m_ui->comboBox->setInsertPolicy(QComboBox::NoInsert);
    connect(m_ui->comboBox->lineEdit(), &QLineEdit::editingFinished, this, &pqMaterialComboBox::refuseUnknownModel);
}

pqMaterialComboBox::~pqMaterialComboBox()
{
    // setMaterialList made the list a child of this widget. Deleting it here takes it out of the
    // children before QWidget's destructor deletes those, and also covers a list that has no
    // parent because init was never called.
    delete m_list;
    delete m_ui;
}

void pqMaterialComboBox::init(int n, const int* counts, int countLength, const QStringList& models)
{
    m_list->init(n, counts, countLength, models);
    m_previous = m_current = nullptr;
    m_previousCount = m_currentCount = 0;
    setMaterialList();
}

void pqMaterialComboBox::setMaterialList()
{
    m_ui->comboBox->clear();
    // Filling an empty combo box selects index 0, so the lookup below finds the first model;
    // without models the index stays -1.
    m_ui->comboBox->addItems(m_list->getList());
    m_list->setParent(this);
    m_list->setVisible(false);
    m_current = m_list->getMaterialLineEditPointer(m_ui->comboBox->currentIndex(), &m_currentCount);
    // Open on the first model's rows, whatever the chooser showed before: a
    // toggle would close it when it was open (or keep it open with its new
    // rows hidden when they are still empty).
    m_expanded = false;
    on_pushButton_clicked();
}

void pqMaterialComboBox::setName(const QString& name) { m_ui->label->setText(name); }
QString pqMaterialComboBox::Value() const { return m_ui->comboBox->currentText(); }

bool pqMaterialComboBox::CurrentMaterialLineEditIsEmpty() const
{
    for (int i = 0; i < m_currentCount; ++i)
        if (m_current[i]->IsEmpty())
            return true;
    return false;
}

bool pqMaterialComboBox::CurrentMaterialLineEditInRange() const
{
    for (int i = 0; i < m_currentCount; ++i)
        if (!m_current[i]->IsInRange())
            return false;
    return true;
}

void pqMaterialComboBox::SetImageFalse()
{
    for (int i = 0; i < m_currentCount; ++i)
        m_current[i]->SetImageFalse();
}

void pqMaterialComboBox::StoreValue() { m_list->StoreValue(); }
void pqMaterialComboBox::ReStoreValue() { m_list->ReStoreValue(); }

void pqMaterialComboBox::setCurrentMaterial(int index)
{
    if (index < 0 || index >= m_ui->comboBox->count())
        return;
    m_ui->comboBox->setCurrentIndex(index);
    currentQString(m_ui->comboBox->itemText(index));
}

void pqMaterialComboBox::SetValue(const QString& text)
{
    m_ui->comboBox->setCurrentIndex(m_ui->comboBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void pqMaterialComboBox::SetEditListValue(pqMaterialLineEdit** rows, int n)
{
    // Copies by position up to the shorter of the two lists; shown rows beyond it keep their
    // values.
    for (int i = 0; i < n && i < m_currentCount; ++i)
        m_current[i]->setValue(rows[i]->Value());
}

void pqMaterialComboBox::setMaterialLineEditVisible(pqMaterialLineEdit** rows, int n, bool visible)
{
    for (int i = 0; i < n; ++i)
        rows[i]->setVisible(visible);
}

int pqMaterialComboBox::setMaterialLineEditGeometry(pqMaterialLineEdit** rows, int n)
{
    // The button's rectangle in the header line, as the layout placed it.
    m_ui->layoutWidget->layout()->activate();
    const QRect button = m_ui->pushButton->geometry();
    const int left = m_ui->layoutWidget->x() + button.x();
    // With the layout at y 0 and a button at y 5 of height 25, b is 29. Two rows then go to 29 and
    // 63, and the return is 29 + 2 * 34 = 97, the height that shows both.
    const int b = m_ui->layoutWidget->y() + button.y() + button.height() - 1;
    for (int i = 0; i < n; ++i)
        rows[i]->setGeometry(left, b + i * 34, 440, 34);
    return b + n * 34;
}

void pqMaterialComboBox::fixHeight(int h)
{
    setMinimumHeight(h);
    setMaximumHeight(h);
}

void pqMaterialComboBox::on_pushButton_clicked(bool)
{
    if (m_expanded) {
        // An empty field in the shown model refuses the fold: the rows stay open and m_expanded
        // stays true.
        if (CurrentMaterialLineEditIsEmpty()) {
            emit modelToggled();
            return;
        }
        m_ui->pushButton->setText("+");
        if (m_previous)
            setMaterialLineEditVisible(m_previous, m_previousCount, false);
        if (m_current)
            setMaterialLineEditVisible(m_current, m_currentCount, false);
        m_expanded = false;
        m_ui->layoutWidget->layout()->activate();
        const QRect box = m_ui->comboBox->geometry();
        fixHeight(m_ui->layoutWidget->y() + box.y() + box.height() - 1);
    } else {
        m_ui->pushButton->setText("-");
        if (m_current)
            setMaterialLineEditVisible(m_current, m_currentCount, true);
        m_expanded = true;
        fixHeight(setMaterialLineEditGeometry(m_current, m_current ? m_currentCount : 0));
    }
    emit modelToggled();
}

void pqMaterialComboBox::currentQString(const QString&)
{
    int count = 0;
    pqMaterialLineEdit** rows = m_list->getMaterialLineEditPointer(m_ui->comboBox->currentIndex(), &count);
    // A listed model without parameters may also have null rows and count 0; it goes on, so that
    // the old rows are hidden. Only an index beyond the list stops here.
    if (!rows && count == 0 && m_ui->comboBox->currentIndex() >= m_list->modelCount())
        return;
    m_previous = m_current;
    m_previousCount = m_currentCount;
    m_current = rows;
    m_currentCount = count;
    // Hiding comes before showing for the case that the same model is chosen again: if both
    // pointers name the same rows, the reverse order would leave them hidden.
    if (m_previous)
        setMaterialLineEditVisible(m_previous, m_previousCount, false);
    if (m_current)
        setMaterialLineEditVisible(m_current, m_currentCount, true);
    const int h = setMaterialLineEditGeometry(m_current, m_current ? m_currentCount : 0);
    // While folded, the height stays that of the header line.
    if (m_expanded)
        fixHeight(h);
    emit modelToggled();
}

void pqMaterialComboBox::refuseUnknownModel()
{
    // In an editable combo box currentText is what was typed, while currentIndex still names the
    // model chosen last.
    const QString typed = m_ui->comboBox->currentText();
    if (m_ui->comboBox->findText(typed, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        return;
    // Back to the model whose rows are shown.
    const int index = m_ui->comboBox->currentIndex();
    m_ui->comboBox->setEditText(index >= 0 ? m_ui->comboBox->itemText(index) : QString());
}

QSize pqMaterialComboBox::sizeHint() const { return QSize(width(), minimumHeight() + 2); }
