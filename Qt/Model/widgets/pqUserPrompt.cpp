/*
 * Turns each convenience call into a pqPromptRequest, sends it through ask and returns the field
 * of the answer that suits the kind: button, path or colour. ask counts the problem kinds, then
 * passes the request to the installed handler or, when there is none, to a modal Qt box. The
 * handler and the count are shared by the whole process, so a handler set in one place answers
 * prompts from everywhere. pqUserPromptRecorder builds on the same switch: it installs its own
 * handler and puts the former one back when it is destroyed.
 */
#include "pqUserPrompt.h"

#include <QColorDialog>
#include <QErrorMessage>
#include <QFileDialog>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
// The static sits inside a function so that it is built at first use, whatever the order in which
// other files' statics start up.
pqUserPrompt::Handler& CurrentHandler()
{
    static pqUserPrompt::Handler handler;
    return handler;
}

// The real Qt box for one request.
pqPromptAnswer ShowReal(QWidget* parent, const pqPromptRequest& r)
{
    pqPromptAnswer a;
    const bool messageKind = r.kind == pqPromptRequest::Information || r.kind == pqPromptRequest::Warning ||
                             r.kind == pqPromptRequest::Critical || r.kind == pqPromptRequest::Question;
    // The static QMessageBox calls further down have no parameter for an informative text, so such
    // a request, or one naming a default button, needs a box built by hand.
    if (messageKind && (!r.informative.isEmpty() || r.defaultButton != QMessageBox::NoButton)) {
        // Indexed by the kind's enum value, so the order must follow the first four enumerators:
        // Critical is 2 and picks icons[2]. Reordering Kind means reordering this array.
        static const QMessageBox::Icon icons[] = {QMessageBox::Information, QMessageBox::Warning,
                                                  QMessageBox::Critical, QMessageBox::Question};
        QMessageBox box(icons[r.kind], r.title, r.text, r.buttons, parent);
        box.setInformativeText(r.informative);
        if (r.defaultButton != QMessageBox::NoButton)
            box.setDefaultButton(r.defaultButton);
        a.button = static_cast<QMessageBox::StandardButton>(box.exec());
        return a;
    }
    switch (r.kind) {
    case pqPromptRequest::Information: a.button = QMessageBox::information(parent, r.title, r.text, r.buttons); break;
    case pqPromptRequest::Warning: a.button = QMessageBox::warning(parent, r.title, r.text, r.buttons); break;
    case pqPromptRequest::Critical: a.button = QMessageBox::critical(parent, r.title, r.text, r.buttons); break;
    case pqPromptRequest::Question:
        if (r.informative.isEmpty() && r.defaultButton == QMessageBox::NoButton) {
            a.button = QMessageBox::question(parent, r.title, r.text, r.buttons);
        } else {
            QMessageBox box(QMessageBox::Question, r.title, r.text, r.buttons, parent);
            box.setInformativeText(r.informative);
            box.setDefaultButton(r.defaultButton);
            a.button = static_cast<QMessageBox::StandardButton>(box.exec());
        }
        break;
    case pqPromptRequest::ErrorMessage: {
        // Made on the heap because WA_DeleteOnClose has Qt delete it: box must not be touched once
        // exec has returned.
        auto* box = new QErrorMessage(parent);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowTitle(r.title);
        // showMessage shows the box before exec could make it modal: the
        // window would take further actions while the box waits.
        box->setWindowModality(Qt::ApplicationModal);
        box->showMessage(r.text);
        // Has to follow showMessage, which puts the text into the box; before that there would be
        // nothing to measure.
        pqUserPrompt::fitErrorMessage(box);
        box->exec();
        break;
    }
    case pqPromptRequest::OpenFile: a.path = QFileDialog::getOpenFileName(parent, r.title, r.directory, r.filter); break;
    case pqPromptRequest::SaveFile: a.path = QFileDialog::getSaveFileName(parent, r.title, r.directory, r.filter); break;
    case pqPromptRequest::Folder: a.path = QFileDialog::getExistingDirectory(parent, r.title, r.directory); break;
    case pqPromptRequest::Color: a.color = QColorDialog::getColor(r.color, parent, r.title); break;
    }
    return a;
}

pqPromptRequest Message(pqPromptRequest::Kind kind, const QString& title, const QString& text,
                        QMessageBox::StandardButtons buttons)
{
    pqPromptRequest r;
    r.kind = kind;
    r.title = title;
    r.text = text;
    r.buttons = buttons;
    return r;
}

pqPromptRequest Chooser(pqPromptRequest::Kind kind, const QString& title, const QString& directory,
                        const QString& filter)
{
    pqPromptRequest r;
    r.kind = kind;
    r.title = title;
    r.directory = directory;
    r.filter = filter;
    return r;
}
} // namespace

namespace {
// Only grows, nothing here resets it: a caller works with the difference between two readings, not
// with the value itself.
int& ProblemCount()
{
    static int count = 0;
    return count;
}
} // namespace

int pqUserPrompt::problemCount() { return ProblemCount(); }

// Measures the message by laying out a copy of its document at a fixed width, then gives the text
// edit a minimum size to match. A null box, or one without a text edit, is left as it is.
void pqUserPrompt::fitErrorMessage(QErrorMessage* box)
{
    auto* edit = box ? box->findChild<QTextEdit*>() : nullptr;
    if (!edit)
        return;
    const int width = 440;
    // The copy keeps the trial width away from the document on display. clone is given no parent,
    // so the unique_ptr is its sole owner.
    const std::unique_ptr<QTextDocument> text(edit->document()->clone());
    text->setTextWidth(width);
    const int margin = 2 * edit->frameWidth() + 4;
    // Rounded up so that the last line is not cut. With a frame width of 1 the margin is 6: a text
    // 100.3 high gives 101 + 6 = 107, while one 600 high is held at 480 and scrolls.
    const int height = std::min(static_cast<int>(std::ceil(text->size().height())) + margin, 480);
    // Room for the vertical scroll bar is added to the width, so that a bar beside a long text
    // does not narrow the lines that were measured.
    edit->setMinimumSize(width + margin + edit->verticalScrollBar()->sizeHint().width(), height);
    box->adjustSize();
}

pqPromptAnswer pqUserPrompt::ask(QWidget* parent, const pqPromptRequest& request)
{
    // Counted before the handler is chosen, so problemCount moves the same way under a recorder as
    // with real boxes. Questions and information do not count.
    if (request.kind == pqPromptRequest::Warning || request.kind == pqPromptRequest::Critical ||
        request.kind == pqPromptRequest::ErrorMessage)
        ++ProblemCount();
    // A reference to the installed handler, not a copy: a handler must not call setHandler while
    // it is running. The parent is not passed on to it.
    const Handler& h = CurrentHandler();
    return h ? h(request) : ShowReal(parent, request);
}

pqUserPrompt::Handler pqUserPrompt::setHandler(Handler handler)
{
    // A moved-from std::function has no specified content, so the slot is assigned again at once.
    Handler previous = std::move(CurrentHandler());
    CurrentHandler() = std::move(handler);
    return previous;
}

QMessageBox::StandardButton pqUserPrompt::information(QWidget* parent, const QString& title, const QString& text,
                                                      QMessageBox::StandardButtons buttons)
{
    return ask(parent, Message(pqPromptRequest::Information, title, text, buttons)).button;
}

QMessageBox::StandardButton pqUserPrompt::warning(QWidget* parent, const QString& title, const QString& text,
                                                  QMessageBox::StandardButtons buttons)
{
    return ask(parent, Message(pqPromptRequest::Warning, title, text, buttons)).button;
}

QMessageBox::StandardButton pqUserPrompt::critical(QWidget* parent, const QString& title, const QString& text,
                                                   QMessageBox::StandardButtons buttons)
{
    return ask(parent, Message(pqPromptRequest::Critical, title, text, buttons)).button;
}

QMessageBox::StandardButton pqUserPrompt::question(QWidget* parent, const QString& title, const QString& text,
                                                   QMessageBox::StandardButtons buttons)
{
    return ask(parent, Message(pqPromptRequest::Question, title, text, buttons)).button;
}

QMessageBox::StandardButton pqUserPrompt::message(QWidget* parent, pqPromptRequest::Kind kind,
                                                  const QString& title, const QString& text,
                                                  const QString& informative, QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton)
{
    pqPromptRequest r = Message(kind, title, text, buttons);
    r.informative = informative;
    r.defaultButton = defaultButton;
    return ask(parent, r).button;
}

void pqUserPrompt::errorMessage(QWidget* parent, const QString& title, const QString& text)
{
    // The answer is dropped, but under a recorder this call still uses up one scripted answer.
    ask(parent, Message(pqPromptRequest::ErrorMessage, title, text, QMessageBox::Ok));
}

QString pqUserPrompt::openFileName(QWidget* parent, const QString& title, const QString& directory,
                                   const QString& filter)
{
    return ask(parent, Chooser(pqPromptRequest::OpenFile, title, directory, filter)).path;
}

QString pqUserPrompt::saveFileName(QWidget* parent, const QString& title, const QString& directory,
                                   const QString& filter)
{
    return ask(parent, Chooser(pqPromptRequest::SaveFile, title, directory, filter)).path;
}

QString pqUserPrompt::existingDirectory(QWidget* parent, const QString& title, const QString& directory)
{
    return ask(parent, Chooser(pqPromptRequest::Folder, title, directory, QString())).path;
}

QColor pqUserPrompt::color(QWidget* parent, const QString& title, const QColor& initial)
{
    pqPromptRequest r = Chooser(pqPromptRequest::Color, title, QString(), QString());
    r.color = initial;
    return ask(parent, r).color;
}

pqUserPromptRecorder::pqUserPromptRecorder()
{
    // The handler holds this, so the recorder must stay at its address while installed; copying is
    // deleted for that reason.
    m_previous = pqUserPrompt::setHandler([this](const pqPromptRequest& r) {
        requests.push_back(r);
        if (answers.empty())
            return pqPromptAnswer();
        // Answers go out in order, whatever the request's kind: a path queued for what turns out
        // to be a question yields the default button, Ok.
        pqPromptAnswer a = answers.front();
        answers.pop_front();
        return a;
    });
}

// Nested recorders must end in the reverse order of their creation, or a handler of a destroyed
// one would be installed again.
pqUserPromptRecorder::~pqUserPromptRecorder() { pqUserPrompt::setHandler(std::move(m_previous)); }

void pqUserPromptRecorder::answerButton(QMessageBox::StandardButton b)
{
    pqPromptAnswer a;
    a.button = b;
    answers.push_back(a);
}

void pqUserPromptRecorder::answerPath(const QString& path)
{
    pqPromptAnswer a;
    a.path = path;
    answers.push_back(a);
}

void pqUserPromptRecorder::answerColor(const QColor& c)
{
    pqPromptAnswer a;
    a.color = c;
    answers.push_back(a);
}

// Same path as message with the kind fixed to Question.
QMessageBox::StandardButton pqUserPrompt::question(QWidget* parent, const QString& title, const QString& text,
                                                   const QString& informative, QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton)
{
    pqPromptRequest r = Message(pqPromptRequest::Question, title, text, buttons);
    r.informative = informative;
    r.defaultButton = defaultButton;
    return ask(parent, r).button;
}
