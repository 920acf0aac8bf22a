#include "pqWheelGuard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>

namespace {
QPointer<pqWheelGuard>& Installed()
{
    static QPointer<pqWheelGuard> guard;
    return guard;
}
} // namespace

bool pqWheelGuard::guards(const QWidget* widget)
{
    return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

void pqWheelGuard::takeClickOrTabFocus(QWidget* widget)
{
    // Wheel focus would let the wheel focus the widget before it is asked.
    if (widget->focusPolicy() == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
}

void pqWheelGuard::install()
{
    if (Installed() || !qApp)
        return;
    auto* guard = new pqWheelGuard(qApp);
    Installed() = guard;
    qApp->installEventFilter(guard);
    for (QWidget* widget : QApplication::allWidgets())
        if (guards(widget))
            takeClickOrTabFocus(widget);
}

bool pqWheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Wheel && type != QEvent::Polish)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !guards(widget))
        return false;
    if (type == QEvent::Polish) {
        takeClickOrTabFocus(widget);
        return false;
    }
    if (widget->hasFocus())
        return false;
    // Not the widget's: the event goes on to its parents, up to the scroll
    // area that holds the panel.
    event->ignore();
    return true;
}
