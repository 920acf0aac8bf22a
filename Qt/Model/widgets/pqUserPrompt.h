#pragma once
// The one service through which the library asks the user anything: message
// and question boxes, error messages, file, folder and colour choosers. By
// default it shows the real Qt box; a test installs a handler that records the
// request and answers it, so that no test ever waits on a modal box.
#include "lathwerk_export.h"

#include <QColor>
#include <QMessageBox>
#include <QString>
#include <deque>
#include <functional>
#include <vector>

class QErrorMessage;
class QWidget;

struct LATHWERK_EXPORT pqPromptRequest
{
    enum Kind { Information, Warning, Critical, Question, ErrorMessage, OpenFile, SaveFile, Folder, Color };
    Kind kind = Information;
    QString title;
    QString text;      // the message, or nothing for choosers
    QString directory; // choosers: the starting folder
    QString filter;    // file choosers: the name filter
    QColor color;      // colour chooser: the initial colour
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QString informative; // message boxes: the informative text, if any
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

struct LATHWERK_EXPORT pqPromptAnswer
{
    QMessageBox::StandardButton button = QMessageBox::Ok;
    QString path;  // file and folder choosers; empty = cancelled
    QColor color;  // colour chooser; invalid = cancelled
};

class LATHWERK_EXPORT pqUserPrompt
{
public:
    using Handler = std::function<pqPromptAnswer(const pqPromptRequest&)>;

    static QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    static QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    static QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    static QMessageBox::StandardButton question(
        QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No);
    // A message box of that kind with an informative text and a default button.
    static QMessageBox::StandardButton message(QWidget* parent, pqPromptRequest::Kind kind, const QString& title,
                                               const QString& text, const QString& informative,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton);
    // A question box with an informative text below its text and a default button.
    static QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                                const QString& informative, QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton);
    // A QErrorMessage box with that title showing the text.
    static void errorMessage(QWidget* parent, const QString& title, const QString& text);
    static QString openFileName(QWidget* parent, const QString& title, const QString& directory,
                                const QString& filter);
    static QString saveFileName(QWidget* parent, const QString& title, const QString& directory,
                                const QString& filter);
    static QString existingDirectory(QWidget* parent, const QString& title, const QString& directory);
    static QColor color(QWidget* parent, const QString& title, const QColor& initial);

    // Installs a handler in place of the real boxes; an empty one restores them.
    // Returns the handler that was installed before.
    static Handler setHandler(Handler handler);

    static pqPromptAnswer ask(QWidget* parent, const pqPromptRequest& request);

    // The number of warnings, critical and error messages asked so far: a
    // caller compares it before and after a step to learn whether the step
    // reported a problem.
    static int problemCount();

    // Sizes an error-message box that shows its message so that the whole
    // text is seen without scrolling (up to a few hundred pixels high).
    static void fitErrorMessage(QErrorMessage* box);
};

// For tests: while it lives every request is recorded and answered with the
// next scripted answer (or a default one: Ok, no path, no colour).
class LATHWERK_EXPORT pqUserPromptRecorder
{
public:
    pqUserPromptRecorder();
    ~pqUserPromptRecorder();
    pqUserPromptRecorder(const pqUserPromptRecorder&) = delete;
    pqUserPromptRecorder& operator=(const pqUserPromptRecorder&) = delete;

    std::vector<pqPromptRequest> requests;
    std::deque<pqPromptAnswer> answers;

    void answerButton(QMessageBox::StandardButton b);
    void answerPath(const QString& path);
    void answerColor(const QColor& c);

private:
    pqUserPrompt::Handler m_previous;
};
