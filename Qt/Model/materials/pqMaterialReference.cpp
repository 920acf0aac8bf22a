/*
 * Folds and unfolds the reference text by pinning the widget's minimum and maximum height to one
 * value, measured from the lower edge of the button, and then emitting modelToggled(). StoreValue
 * and ReStoreValue keep one copy of the text, so a second store overwrites the first.
 */
#include "pqMaterialReference.h"

#include "ui_pqMaterialReference.h"

pqMaterialReference::pqMaterialReference(QWidget* parent) : QWidget(parent), m_ui(new Ui::pqMaterialReference)
{
    m_ui->setupUi(this);
    m_ui->pushButton->setText("-");
    const int h = buttonBottom() + (m_ui->textBrowser->height() - 1) + 9;
    setMinimumHeight(h);
    setMaximumHeight(h);
}

pqMaterialReference::~pqMaterialReference() { delete m_ui; }

void pqMaterialReference::Clear() { m_ui->textBrowser->setText(QString()); }
void pqMaterialReference::StoreValue() { m_stored = m_ui->textBrowser->text(); }
void pqMaterialReference::ReStoreValue() { m_ui->textBrowser->setText(m_stored); }
QSize pqMaterialReference::sizeHint() const { return QSize(width(), minimumHeight()); }

int pqMaterialReference::buttonBottom() const
{
    // Runs the layout now, because the button's geometry may still be out of date before the
    // widget is shown.
    m_ui->widget->layout()->activate();
    const QRect b = m_ui->pushButton->geometry();
    // The last row inside the button: 5 + 2 + 20 - 1 = 26.
    return m_ui->widget->y() + b.y() + b.height() - 1;
}

void pqMaterialReference::on_pushButton_clicked(bool)
{
    int h;
    if (m_expanded) {
        m_ui->pushButton->setText("+");
        m_expanded = false;
        h = buttonBottom() + 3;
    } else {
        m_ui->pushButton->setText("-");
        m_expanded = true;
        h = buttonBottom() + (m_ui->textBrowser->height() - 1) + 9;
    }
    setMinimumHeight(h);
    setMaximumHeight(h);
    emit modelToggled();
}
