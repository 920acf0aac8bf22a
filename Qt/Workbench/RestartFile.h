#pragma once
// The restart dialog: the kind of restart ("None", "XQ file", "XQ and RT
// file") and the chosen state file and settings file.
#include "wayfront_export.h"

#include <QDialog>
#include <QString>

#include <functional>

namespace Ui {
class RestartFile;
}

class WAYFRONT_EXPORT RestartFile : public QDialog
{
    Q_OBJECT
public:
    explicit RestartFile(const QString& startPath, QWidget* parent = nullptr);
    ~RestartFile() override;

    QString getXQfileName() const { return m_xqFile; }
    QString getRTfileName() const { return m_rtFile; }
    // The restart kind stored by the last accept (0 before one).
    int getRestartType() const { return m_restartType; }
    Ui::RestartFile* form() const { return ui; }

    // Shows the dialog modally and returns its result. A test installs a
    // runner that fills the form and answers in its place (an empty one
    // restores exec); returns the runner installed before.
    int run();
    using Runner = std::function<int(RestartFile&)>;
    static Runner setRunner(Runner runner);

public slots:
    void on_xqFilepushButton_clicked();
    void on_rtFilepushButton_clicked();
    // 0: no Browse button; 1: the state file's; 2: both.
    void setPushButtonState(int index);
    void accept() override;

private:
    Ui::RestartFile* ui;
    QString m_startPath;
    QString m_xqFile;
    QString m_rtFile;
    int m_restartType = 0;
};
