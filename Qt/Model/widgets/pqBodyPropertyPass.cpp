/*
 * Keeps a list of text fields with one number each and carries values between the two. After
 * add(), installFilter() must be called for focus changes to be noticed, and it covers only the
 * fields added by then. Losing the focus rereads every field, not just the one left, and then runs
 * the callback.
 */
#include "pqBodyPropertyPass.h"

#include <QEvent>
#include <QLineEdit>
#include <QLocale>
#include <cmath>

pqBodyPropertyPass::pqBodyPropertyPass() : QObject(nullptr) {}

pqBodyPropertyPass::~pqBodyPropertyPass() = default;

void pqBodyPropertyPass::add(QLineEdit* field, double value) { m_entries.push_back({field, value}); }

void pqBodyPropertyPass::installFilter()
{
    for (const Entry& e : m_entries) {
        if (e.field)
            e.field->installEventFilter(this);
    }
}

void pqBodyPropertyPass::setValue(QLineEdit* field, double value)
{
    for (Entry& e : m_entries) {
        if (e.field == field) {
            // Only the number changes; the field shows it after valueToString().
            e.value = value;
            return;
        }
    }
}

double pqBodyPropertyPass::getValueForIndex(int i) const
{
    if (i < 0 || i >= count())
        return 0.0;
    return m_entries[static_cast<size_t>(i)].value;
}

void pqBodyPropertyPass::stringToValue()
{
    for (Entry& e : m_entries)
        e.value = e.field ? toValue(e.field->text()) : 0.0;
}

void pqBodyPropertyPass::valueToString()
{
    for (const Entry& e : m_entries) {
        if (e.field)
            e.field->setText(toText(e.value));
    }
}

double pqBodyPropertyPass::getCurrentValue() const { return m_current ? toValue(m_current->text()) : 0.0; }

bool pqBodyPropertyPass::isKindofLineEdits(QLineEdit* field) const
{
    for (const Entry& e : m_entries) {
        if (e.field == field)
            return true;
    }
    return false;
}

bool pqBodyPropertyPass::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        // The current field and all numbers are updated before the callback, so it can read both.
        m_current = qobject_cast<QLineEdit*>(watched);
        stringToValue();
        if (m_callback)
            m_callback(m_user);
    }
    return QObject::eventFilter(watched, event);
}

void pqBodyPropertyPass::StringsToValues(const QStringList& texts, double* out)
{
    // The caller provides room for one double per text.
    for (int i = 0; i < texts.size(); ++i)
        out[i] = toValue(texts[i]);
}

void pqBodyPropertyPass::ValuesToStrings(const double* values, int n, QStringList& out)
{
    for (int i = 0; i < n; ++i)
        out << toText(values[i]);
}

double pqBodyPropertyPass::toValue(const QString& text)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    // " 2.5 " gives 2.5, while "inf" parses but still gives 0.
    return ok && std::isfinite(v) ? v : 0.0;
}

// Fifteen digits hide binary rounding: 0.1 + 0.2 is written as 0.3.
QString pqBodyPropertyPass::toText(double value) { return QString::number(value, 'g', 15); }
