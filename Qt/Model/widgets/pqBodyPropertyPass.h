#pragma once
// Binds text fields to numbers: one double per field, all refreshed from the
// fields' texts whenever one of them loses the focus, then a callback.
#include "lathwerk_export.h"

#include <QObject>
#include <QStringList>
#include <vector>

class QLineEdit;

class LATHWERK_EXPORT pqBodyPropertyPass : public QObject
{
    Q_OBJECT
public:
    using UpdateEvent = void (*)(void*);

    pqBodyPropertyPass();
    ~pqBodyPropertyPass() override;

    void add(QLineEdit* field, double value);
    void installFilter();
    void setUpdateEvent(UpdateEvent callback) { m_callback = callback; }
    void setVoid(void* user) { m_user = user; }
    void setValue(QLineEdit* field, double value);
    double getValueForIndex(int i) const;
    int count() const { return static_cast<int>(m_entries.size()); }
    void stringToValue();
    void valueToString();
    double getCurrentValue() const;
    QLineEdit* getCurrentLineEdit() const { return m_current; }
    bool isKindofLineEdits(QLineEdit* field) const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    static void StringsToValues(const QStringList& texts, double* out);
    static void ValuesToStrings(const double* values, int n, QStringList& out);

    // The workbench's one conversion between text and number: C locale; a
    // text that is no number, or no finite one, reads as 0. Numbers are
    // written in general notation with up to 15 significant digits.
    static double toValue(const QString& text);
    static QString toText(double value);

private:
    struct Entry
    {
        QLineEdit* field;
        double value;
    };
    std::vector<Entry> m_entries;
    QLineEdit* m_current = nullptr;
    UpdateEvent m_callback = nullptr;
    void* m_user = nullptr;
};
