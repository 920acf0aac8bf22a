#pragma once
// The button bar at the foot of the material dialogs: "Apply", "Reset",
// "Cancle". The dialogs connect the buttons; the bar does nothing itself.
#include "lathwerk_export.h"

#include <QWidget>

namespace Ui {
class NewBuildApplay;
}

class LATHWERK_EXPORT pqNewBuildApplay : public QWidget
{
    Q_OBJECT
public:
    explicit pqNewBuildApplay(QWidget* parent = nullptr);
    ~pqNewBuildApplay() override;
    QSize sizeHint() const override { return size(); }
    Ui::NewBuildApplay* form() const { return m_ui; }

private:
    Ui::NewBuildApplay* m_ui;
};
