#pragma once
// One row of the friction list: two material choosers and a coefficient,
// shown below an expand button while the row is expanded.
#include "lathwerk_export.h"

#include <QWidget>
#include <memory>

class LathwerkXmlElement;
class pqWriteMatHelper;
namespace Ui
{
class Coefficient;
}

class LATHWERK_EXPORT pqMatCoefficient : public QWidget
{
    Q_OBJECT
public:
    explicit pqMatCoefficient(QWidget* parent = nullptr);
    ~pqMatCoefficient() override;

    // The list's current-row register; every toggle reports the row to it.
    void setSelf(pqMatCoefficient** current) { m_current = current; }
    // Toggles the row as a click does; the argument does not choose the state.
    void setExpanded(bool);
    bool isExpanded() const { return m_expanded; }
    // Refills both choosers with the names (first one selected), then toggles.
    void addItems(const QStringList& names);
    // Shows the coefficient and selects both names; a name the choosers lack
    // is reported and leaves its chooser without a current item; a name
    // flagged absent leaves it so without a message.
    void setCoefficient(const QString& mat1, const QString& mat2, double value, bool noMat1 = false,
                        bool noMat2 = false);
    // Appends one "Coefficient" element; registers the two names with the
    // helper when there is one.
    void OutPutMaterialCoefficient(LathwerkXmlElement* friction, pqWriteMatHelper* helper = nullptr) const;
    QSize sizeHint() const override { return size(); }

    Ui::Coefficient* form() const { return m_ui.get(); }

private slots:
    void on_pushButton_clicked(bool);

private:
    void fixHeight(int height);

    pqMatCoefficient** m_current = nullptr;
    std::unique_ptr<Ui::Coefficient> m_ui;
    bool m_expanded = false;
};
