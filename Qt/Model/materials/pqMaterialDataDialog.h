#pragma once
// What the material data input and modify dialogs share: the seven parts
// stacked by a pqVLayOut (name row, density row, strength, EOS and failure
// choosers, reference, button bar), the scroll area that is the visible
// window, the height rule, the key handling, filling rows from the
// definition file and building term lists from a chooser.
#include "lathwerk_export.h"
#include "tagSTRUCT.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

class NewBuildXML;
class XML;
class MaterialDefinition;
class QScrollArea;
class pqMaterialComboBox;
class pqMaterialLineEdit;
class pqMaterialReference;
class pqNewBuildApplay;
class pqVLayOut;

class LATHWERK_EXPORT pqMaterialDataDialog : public QDialog
{
    Q_OBJECT
public:
    ~pqMaterialDataDialog() override;

    void ScrollAreaShow();
    void setSelfLayOut();
    // "Strength", "EOS" or "Failure"; null for anything else.
    pqMaterialComboBox* GetTermCombox(const QString& category) const;

    QScrollArea* scrollArea() const { return m_window; }
    pqMaterialLineEdit* nameRow() const { return m_name; }
    pqMaterialLineEdit* densityRow() const { return m_density; }
    pqMaterialComboBox* strengthChooser() const { return m_strength; }
    pqMaterialComboBox* eosChooser() const { return m_eos; }
    pqMaterialComboBox* failureChooser() const { return m_failure; }
    pqMaterialReference* reference() const { return m_reference; }
    pqNewBuildApplay* buttonBar() const { return m_buttons; }
    // The job's material set the dialog acts on: when the set goes (its job
    // deleted or read again), the dialog closes with it.
    void holdSet(XML* set);
    XML* heldSet() const;

signals:
    void finished();

public slots:
    void setWidgetHeight();

private slots:
    void closeWhenSetGone();

protected:
    // nameOffset: extra left offset of the name row; size: the window's.
    pqMaterialDataDialog(int nameOffset, const QSize& windowSize);

    void keyPressEvent(QKeyEvent* event) override;

    struct Category
    {
        const char* name;  // category of the definition file
        const char* label; // the chooser's label
        pqMaterialComboBox* chooser;
    };
    // Strength, equation of state, failure: the order the dialogs fill them.
    std::vector<Category> categories() const;
    // Builds (init) or refills the three choosers from the definition. With
    // rebuild false a chooser is built only when the definition's models or
    // row counts differ from the ones it holds.
    void buildChoosers(NewBuildXML* definition, bool always);
    // Every row of every model of the category gets the definition's row.
    void setNewMaterial(NewBuildXML* definition, int n, const int* counts, const QString& category,
                        const QStringList& models, pqMaterialLineEdit*** rows);
    // The chooser's model term, then one row per current parameter row.
    static void SetRows(TermList& terms, pqMaterialComboBox* chooser);
    // Every current row has a value and lies in its range; else a message.
    bool checkParameters();
    // The name row holds a name (the input file needs one); else a message.
    bool checkName();
    // The name typed, without the blanks before and after it: "steel " is
    // the job's "steel", not a second material listed alike.
    QString enteredName() const;

    pqVLayOut* m_layout;
    QScrollArea* m_window;
    pqMaterialLineEdit* m_name;
    pqMaterialLineEdit* m_density;
    pqMaterialComboBox* m_strength;
    pqMaterialComboBox* m_eos;
    pqMaterialComboBox* m_failure;
    pqMaterialReference* m_reference;
    pqNewBuildApplay* m_buttons;
    QPointer<XML> m_set;
};
