#pragma once
// The file choosers and message boxes of MeshpourGUI, behind one injectable
// hook: the window asks through it, tests answer through a subclass.

#include <QString>

class QWidget;

class MeshpourPrompts
{
public:
    enum class Box { Information, Warning };

    virtual ~MeshpourPrompts();
    // An existing file to open; empty when cancelled.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter);
    // A file to save to; empty when cancelled.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter);
    // A modal box without parent with an Ok button.
    virtual void message(Box kind, const QString& title, const QString& text);
};
