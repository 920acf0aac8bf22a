#pragma once
// A push button that turns green when a watched widget is clicked and grey
// again when it is pressed itself.
#include "lathwerk_export.h"

#include <QPushButton>

class LATHWERK_EXPORT pqIndicatorButton : public QPushButton
{
    Q_OBJECT
public:
    static const char* NeutralStyle;
    static const char* IndicatingStyle;

    explicit pqIndicatorButton(QWidget* parent = nullptr);

    // Names the widget after its kind ("QLineEdit", "QPushButton",
    // "QCheckBox") and watches its clicks.
    void SetWidget(QWidget* widget, const QString& name);
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void SetButtonColor();

private:
    void DrawIndicator();
};
