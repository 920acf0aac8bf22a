#pragma once
// The modal about window: heading, logo, organisation and three pages of
// rich text (introduction, team, release log).
#include "wayfront_export.h"

#include <QDialog>

class Ui_pqClientAboutDialog;

class WAYFRONT_EXPORT pqClientAboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit pqClientAboutDialog(QWidget* parent);

    Ui_pqClientAboutDialog* form() const { return ui; }

private:
    // Deleted only by its parent, as a child object.
    ~pqClientAboutDialog() override;
    Ui_pqClientAboutDialog* ui;
};
