#pragma once
// Combo boxes and spin boxes take the mouse wheel only once the user has
// given them focus (a click or Tab): over one without focus the wheel
// scrolls the panel under it, as a user scrolling a long form expects,
// instead of changing the value under the pointer. One guard, installed on
// the application, covers every window and dialog; it gives those widgets
// the click-or-Tab focus policy, so that the wheel itself never focuses one.
#include "lathwerk_export.h"

#include <QObject>

class QWidget;

class LATHWERK_EXPORT pqWheelGuard : public QObject
{
    Q_OBJECT
public:
    // Installs the guard on the application once (later calls do nothing)
    // and sets the policy of the widgets made before it.
    static void install();
    // True for a widget whose value the wheel changes: a combo box or a spin box.
    static bool guards(const QWidget* widget);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit pqWheelGuard(QObject* parent) : QObject(parent) {}
    static void takeClickOrTabFocus(QWidget* widget);
};
