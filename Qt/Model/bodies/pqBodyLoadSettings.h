#pragma once
// The load settings of a body dialog, bound to its form by object name: the
// "Velocity" group (initial or prescribed), "Adaptive split", the prescribed
// acceleration with its coefficient table, the harmonic excitation and the
// rigid-position constraint. It writes and reads the body's load elements
// and takes over what a component hands down to its bodies.
#include "lathwerk_export.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <QVector>

class LathwerkXmlElement;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QTableWidget;

// The object names that differ between the body forms.
struct LATHWERK_EXPORT pqBodyLoadNames
{
    const char* velocityGroup;
    const char* initial[3];
    const char* prescribed[3];
    const char* split;
    const char* harmGroup;
};

class LATHWERK_EXPORT pqBodyLoadSettings : public QObject
{
    Q_OBJECT
public:
    // Finds the widgets under form; columnWidth 0 keeps the table's default widths.
    pqBodyLoadSettings(QWidget* form, const pqBodyLoadNames& names, int columnWidth = 35);

    // Appends InitialVelocity or PrescribedVelocity, PrescribedAcceleration,
    // HarmExcit, AdaptiveSplit and ConstrainRigidPosition, each under its group
    // or box; a number that breaks its rule is noted naming the owner (the body).
    void write(LathwerkXmlElement* body, const QString& owner) const;
    // Restores from those elements; an absent element leaves its widgets alone.
    void read(const LathwerkXmlElement* body);
    // Values (material, initial vx vy vz, prescribed vx vy vz, split) and flags
    // (group, initial, prescribed, split) from a component; the material is the
    // dialog's business.
    void pass(const QStringList& values, const QVector<bool>& flags);
    // The model-state attributes of the velocity rows and the adaptive split:
    // "InitialVelocity" ("1" or "0") and its three terms, the same for
    // "PrescribedVelocity", "AdaptiveSplit" and "AdaptiveSplitTerm".
    QList<QPair<QString, QString>> stateAttributes() const;

    QTableWidget* table() const { return m_table; }
    // A row "1", "0", ... at the bottom of the table.
    void addRow();
    // A row of seven "0" cells; hides the row header and shows the grid.
    void createParameterTable();

public slots:
    // Leaves only the chosen velocity row enabled when the group is checked.
    void velocityGroupClicked(bool checked);

private:
    void appendRow(const QStringList& cells);

    QGroupBox* m_velocity = nullptr;
    QRadioButton* m_initialButton = nullptr;
    QRadioButton* m_prescribedButton = nullptr;
    QLineEdit* m_initial[3] = {};
    QLineEdit* m_prescribed[3] = {};
    QCheckBox* m_splitBox = nullptr;
    QLineEdit* m_split = nullptr;
    QGroupBox* m_acceleration = nullptr;
    QLineEdit* m_accelerationFields[6] = {};
    QTableWidget* m_table = nullptr;
    QGroupBox* m_harm = nullptr;
    QLineEdit* m_harmFields[9] = {};
    QCheckBox* m_constrain = nullptr;
};
