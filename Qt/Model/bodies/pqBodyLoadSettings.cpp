/*
 * Moves load values between a body form's widgets and three outside shapes: nested XML elements,
 * model-state attributes and the lists a component passes down. The constructor looks the widgets
 * up by object name and keeps plain pointers, which the other methods use without looking again,
 * so the form has to outlive those calls. Parallel name arrays tie a widget to its attribute by
 * index, and writing, reading and the marking of typed numbers share them, so an order changed in
 * one array has to change in its partner.
 */
#include "pqBodyLoadSettings.h"

#include "LathwerkXmlElement.h"
#include "pqNumberField.h"
#include "pqXMLUtil.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>

namespace {
const char* const kAccelerationFields[6] = {"axEdit", "ayEdit", "azEdit", "arxEdit", "aryEdit", "arzEdit"};
const char* const kAccelerationAttributes[6] = {"ax", "ay", "az", "arx", "ary", "arz"};
// The position in this array is also the column in the table, for writing as well as reading.
const char* const kCoefficientAttributes[7] = {"time", "cx", "cy", "cz", "crx", "cry", "crz"};
const char* const kHarmFields[9] = {"xEdit", "yEdit", "zEdit", "xEdit_2", "yEdit_2", "zEdit_2",
                                    "xEdit_3", "yEdit_3", "zEdit_3"};
const char* const kHarmRows[3] = {"Omega", "Theta", "EndTime"};
const char* const kXYZ[3] = {"x", "y", "z"};
const char* const kVelocity[3] = {"vx", "vy", "vz"};

// The widget has to match T as well as the name. Q_ASSERT_X acts only in builds with Qt
// assertions, where a lookup that finds nothing stops here and the message gives the name.
template <class T> T* Find(QWidget* form, const char* name)
{
    T* w = form->findChild<T*>(QLatin1String(name));
    Q_ASSERT_X(w, "pqBodyLoadSettings", name);
    return w;
}

QString Text(const LathwerkXmlElement* e, const char* name) { return e->attribute(name).value_or(QString()); }
} // namespace

pqBodyLoadSettings::pqBodyLoadSettings(QWidget* form, const pqBodyLoadNames& n, int columnWidth) : QObject(form)
{
    m_velocity = Find<QGroupBox>(form, n.velocityGroup);
    m_initialButton = Find<QRadioButton>(form, "radioButton");
    m_prescribedButton = Find<QRadioButton>(form, "radioButton_2");
    for (int i = 0; i < 3; ++i) {
        m_initial[i] = Find<QLineEdit>(form, n.initial[i]);
        m_prescribed[i] = Find<QLineEdit>(form, n.prescribed[i]);
    }
    m_splitBox = Find<QCheckBox>(form, "checkBox_3");
    m_split = Find<QLineEdit>(form, n.split);
    m_acceleration = Find<QGroupBox>(form, "prescribedAccelerationBox");
    for (int i = 0; i < 6; ++i)
        m_accelerationFields[i] = Find<QLineEdit>(form, kAccelerationFields[i]);
    m_table = Find<QTableWidget>(form, "parameterTable");
    m_harm = Find<QGroupBox>(form, n.harmGroup);
    for (int i = 0; i < 9; ++i)
        m_harmFields[i] = Find<QLineEdit>(form, kHarmFields[i]);
    m_constrain = Find<QCheckBox>(form, "ConstrainRigidPositionBox");
    if (columnWidth > 0)
        for (int c = 0; c < m_table->columnCount(); ++c)
            m_table->setColumnWidth(c, columnWidth);
    // The clicked signal comes from the user's action and not from setChecked, so read and pass do
    // not reach the slot through this connection.
    connect(m_velocity, &QGroupBox::clicked, this, &pqBodyLoadSettings::velocityGroupClicked);

    // Every number field is marked where it is typed, by the rule of the
    // element and attribute it is written to.
    for (int i = 0; i < 3; ++i) {
        pqNumberField::watch(m_initial[i], "InitialVelocity", kVelocity[i]);
        pqNumberField::watch(m_prescribed[i], "PrescribedVelocity", kVelocity[i]);
    }
    pqNumberField::watch(m_split, "AdaptiveSplit", "value");
    for (int i = 0; i < 6; ++i)
        pqNumberField::watch(m_accelerationFields[i], "PrescribedAcceleration", kAccelerationAttributes[i]);
    // The nine fields lie row by row. Index 5, for example, is zEdit_2: 5 / 3 = 1 gives Theta and
    // 5 % 3 = 2 gives z.
    for (int i = 0; i < 9; ++i)
        pqNumberField::watch(m_harmFields[i], kHarmRows[i / 3], kXYZ[i % 3]);
}

QList<QPair<QString, QString>> pqBodyLoadSettings::stateAttributes() const
{
    const auto flag = [](bool b) { return QString(b ? "1" : "0"); };
    return {{"InitialVelocity", flag(m_initialButton->isChecked())},
            {"InitialVelocityTerm1", m_initial[0]->text()},
            {"InitialVelocityTerm2", m_initial[1]->text()},
            {"InitialVelocityTerm3", m_initial[2]->text()},
            {"PrescribedVelocity", flag(m_prescribedButton->isChecked())},
            {"PrescribedVelocityTerm1", m_prescribed[0]->text()},
            {"PrescribedVelocityTerm2", m_prescribed[1]->text()},
            {"PrescribedVelocityTerm3", m_prescribed[2]->text()},
            {"AdaptiveSplit", flag(m_splitBox->isChecked())},
            {"AdaptiveSplitTerm", m_split->text()}};
}

void pqBodyLoadSettings::velocityGroupClicked(bool checked)
{
    // An unchecked group box disables its own children, so only the checked case needs work: the
    // row of the chosen button is made editable and the other is locked.
    if (!checked)
        return;
    const bool initial = m_initialButton->isChecked();
    for (int i = 0; i < 3; ++i) {
        m_initial[i]->setEnabled(initial);
        m_prescribed[i]->setEnabled(!initial);
    }
}

// Fills seven columns whatever the list holds: missing cells become empty items and cells past the
// seventh are ignored. The table takes ownership of each item.
void pqBodyLoadSettings::appendRow(const QStringList& cells)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    for (int c = 0; c < 7; ++c) {
        auto* item = new QTableWidgetItem(c < cells.size() ? cells[c] : QString());
        if (c == 0)
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_table->setItem(row, c, item);
    }
}

void pqBodyLoadSettings::addRow() { appendRow({"1", "0", "0", "0", "0", "0", "0"}); }

void pqBodyLoadSettings::createParameterTable()
{
    appendRow({"0", "0", "0", "0", "0", "0", "0"});
    m_table->verticalHeader()->hide();
    m_table->setShowGrid(true);
}

void pqBodyLoadSettings::write(LathwerkXmlElement* body, const QString& owner) const
{
    if (m_velocity->isChecked()) {
        QLineEdit* const* fields = nullptr;
        const char* name = nullptr;
        if (m_initialButton->isChecked()) {
            fields = m_initial;
            name = "InitialVelocity";
        } else if (m_prescribedButton->isChecked()) {
            fields = m_prescribed;
            name = "PrescribedVelocity";
        }
        // With neither button checked, name stays null and no velocity element is written; with
        // the initial button checked, the prescribed texts are not saved.
        if (name) {
            LathwerkXmlElement* v = body->addNestedElement(name);
            for (int i = 0; i < 3; ++i)
                pqNumberField::write(v, kVelocity[i], fields[i]->text(), owner);
        }
    }
    if (m_acceleration->isChecked()) {
        LathwerkXmlElement* a = body->addNestedElement("PrescribedAcceleration");
        // Empty components are left out here, unlike the velocity and harmonic terms, which go to
        // pqNumberField::write even when empty.
        for (int i = 0; i < 6; ++i)
            if (!m_accelerationFields[i]->text().isEmpty())
                pqNumberField::write(a, kAccelerationAttributes[i], m_accelerationFields[i]->text(), owner);
        for (int r = 0; r < m_table->rowCount(); ++r) {
            LathwerkXmlElement* row = a->addNestedElement("Coefficient");
            for (int c = 0; c < 7; ++c) {
                const QTableWidgetItem* item = m_table->item(r, c);
                // The item is null for a cell that was never given one, and an empty cell leaves
                // its attribute out; the row's element is written even if no cell has text.
                if (item && !item->text().isEmpty())
                    pqNumberField::write(row, kCoefficientAttributes[c], item->text(), owner);
            }
        }
    }
    if (m_harm->isChecked()) {
        LathwerkXmlElement* h = body->addNestedElement("HarmExcit");
        for (int r = 0; r < 3; ++r) {
            LathwerkXmlElement* row = h->addNestedElement(kHarmRows[r]);
            for (int k = 0; k < 3; ++k)
                pqNumberField::write(row, kXYZ[k], m_harmFields[3 * r + k]->text(), owner);
        }
    }
    if (m_splitBox->isChecked())
        pqNumberField::write(body->addNestedElement("AdaptiveSplit"), "value", m_split->text(), owner);
    if (m_constrain->isChecked())
        body->addNestedElement("ConstrainRigidPosition")->setAttribute("value", "1");
}

void pqBodyLoadSettings::read(const LathwerkXmlElement* body)
{
    if (const LathwerkXmlElement* v = pqXMLUtil::FindNestedElementByName(body, "InitialVelocity")) {
        m_velocity->setChecked(true);
        m_initialButton->setChecked(true);
        for (int i = 0; i < 3; ++i)
            m_initial[i]->setText(Text(v, kVelocity[i]));
    }
    // Runs after the initial block, so when a body has both elements, both rows are filled and the
    // prescribed button is the last one checked.
    if (const LathwerkXmlElement* v = pqXMLUtil::FindNestedElementByName(body, "PrescribedVelocity")) {
        m_velocity->setChecked(true);
        m_prescribedButton->setChecked(true);
        for (int i = 0; i < 3; ++i)
            m_prescribed[i]->setText(Text(v, kVelocity[i]));
    }
    if (const LathwerkXmlElement* s = pqXMLUtil::FindNestedElementByName(body, "AdaptiveSplit")) {
        m_splitBox->setChecked(true);
        m_split->setText(Text(s, "value"));
    }
    if (const LathwerkXmlElement* a = pqXMLUtil::FindNestedElementByName(body, "PrescribedAcceleration")) {
        m_acceleration->setChecked(true);
        for (int i = 0; i < 6; ++i)
            m_accelerationFields[i]->setText(Text(a, kAccelerationAttributes[i]));
        // Each nested element becomes a row whatever its name, added below the rows present; a
        // missing attribute gives an empty cell, which write leaves out again.
        for (int r = 0; r < a->nestedElementCount(); ++r) {
            const LathwerkXmlElement* row = a->nestedElement(r);
            QStringList cells;
            for (const char* name : kCoefficientAttributes)
                cells << Text(row, name);
            appendRow(cells);
        }
    }
    if (const LathwerkXmlElement* h = pqXMLUtil::FindNestedElementByName(body, "HarmExcit")) {
        m_harm->setChecked(true);
        // The harmonic rows are looked up by name, so their order in the file does not matter, and
        // a missing one leaves its three fields as they were.
        for (int r = 0; r < 3; ++r)
            if (const LathwerkXmlElement* row = pqXMLUtil::FindNestedElementByName(h, kHarmRows[r]))
                for (int k = 0; k < 3; ++k)
                    m_harmFields[3 * r + k]->setText(Text(row, kXYZ[k]));
    }
    if (const LathwerkXmlElement* c = pqXMLUtil::FindNestedElementByName(body, "ConstrainRigidPosition")) {
        // The solver reads "value"; files that carry only "enable" are read too.
        const std::optional<QString> value = c->attribute("value");
        // The "value" attribute wins when both are there. Only the exact text 0 clears the box:
        // "enable" set to 0 on its own unchecks it, while an element with neither attribute checks
        // it.
        const QString flag = value ? *value : c->attribute("enable").value_or(QString());
        m_constrain->setChecked(flag != QLatin1String("0"));
    }
}

void pqBodyLoadSettings::pass(const QStringList& values, const QVector<bool>& flags)
{
    // Short lists are refused before a widget is touched, so a component's settings are not taken
    // over in part. At least 8 values are needed, of which index 0, the material, is not used
    // here, and at least 4 flags.
    if (values.size() < 8 || flags.size() < 4)
        return;
    m_velocity->setChecked(flags[0]);
    m_initialButton->setChecked(flags[1]);
    for (int i = 0; i < 3; ++i)
        m_initial[i]->setText(values[1 + i]);
    m_prescribedButton->setChecked(flags[2]);
    for (int i = 0; i < 3; ++i)
        m_prescribed[i]->setText(values[4 + i]);
    m_splitBox->setChecked(flags[3]);
    m_split->setText(values[7]);
}
