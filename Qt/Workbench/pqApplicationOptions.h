#pragma once
// An options page for one model: a model file (kept in the settings store
// under "pos" and made the current job when applied), a state file and a
// monitor switch. No window of the workbench shows it; a host may.
#include "wayfront_export.h"

#include <QWidget>

class Ui_pqApplicationOptions;

class WAYFRONT_EXPORT pqApplicationOptions : public QWidget
{
    Q_OBJECT
public:
    explicit pqApplicationOptions(QWidget* parent = nullptr);
    ~pqApplicationOptions() override;

    virtual void readSettings();
    virtual void applyChanges();

    Ui_pqApplicationOptions* form() const { return ui; }

signals:
    void changesAvailable();

public slots:
    void importFile();
    void rmpFile();

protected:
    virtual void writeSettings();

private:
    Ui_pqApplicationOptions* ui;
};
