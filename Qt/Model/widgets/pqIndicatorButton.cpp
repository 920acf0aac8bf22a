/*
 * Turns green when a watched widget is pressed with the mouse, and back to its neutral colour when
 * the button itself is pressed.
 */
#include "pqIndicatorButton.h"

#include <QEvent>

const char* pqIndicatorButton::NeutralStyle = "QPushButton{background-color:rgb(244,246,244);}";
const char* pqIndicatorButton::IndicatingStyle = "QPushButton{background-color:rgb(161, 213, 135);}";

pqIndicatorButton::pqIndicatorButton(QWidget* parent) : QPushButton(parent)
{
    connect(this, &QPushButton::pressed, this, &pqIndicatorButton::SetButtonColor);
    setStyleSheet(QLatin1String(NeutralStyle));
}

void pqIndicatorButton::SetWidget(QWidget* widget, const QString& name)
{
    if (!widget)
        return;
    // This replaces the widget's object name, which the filter compares with its three accepted
    // names; under any other name a press changes nothing.
    widget->setObjectName(name);
    widget->installEventFilter(this);
}

bool pqIndicatorButton::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const QString name = watched->objectName();
        if (name == QLatin1String("QPushButton") || name == QLatin1String("QLineEdit") ||
            name == QLatin1String("QCheckBox"))
            DrawIndicator();
    }
    // The press is passed on, so the watched widget still reacts to it.
    return QPushButton::eventFilter(watched, event);
}

void pqIndicatorButton::SetButtonColor() { setStyleSheet(QLatin1String(NeutralStyle)); }

void pqIndicatorButton::DrawIndicator() { setStyleSheet(QLatin1String(IndicatingStyle)); }
