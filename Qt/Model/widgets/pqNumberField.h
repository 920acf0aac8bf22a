#pragma once
// The one rule for the number fields the workbench writes into a job file.
// A table gives, per element and attribute, the values the checker and the
// solver take (any number, above 0, not below 0); what is a number at all is
// the solver's own rule. A field is marked where it is typed (a red frame and
// a tool tip naming the problem), and a job saved while a field breaks the
// rule is said incomplete, naming the body or section, the element and the
// attribute.
#include "lathwerk_export.h"

#include <QString>
#include <functional>

class LathwerkXmlElement;
class QLineEdit;
class QTableWidgetItem;

namespace pqNumberField {

// Who refuses a job file: the checker, the solver or both; or what the
// solver does instead: it makes no particle of a body (and refuses the job
// only when no body has a particle).
enum Refuser { Checker = 1, Solver = 2, Both = Checker | Solver, NoParticle = 4 };

struct Problem
{
    QString what;     // "is not a number", "must be above 0", ...; empty: taken
    int refusers = 0; // Refuser bits
    bool isEmpty() const { return what.isEmpty(); }
};

// What is wrong with text as the value of that element's attribute, and who
// refuses it. A blank text is written as 0 and taken where 0 is, except for
// a field that needs a number (an end time, a point's coordinate): that
// one "is blank", is written blank and is refused.
LATHWERK_EXPORT Problem problem(const QString& element, const QString& attribute, const QString& text);

// Marks the field now and after every change of its text.
LATHWERK_EXPORT void watch(QLineEdit* field, const QString& element, const QString& attribute);
// Marks the field (red frame, tool tip "<attribute> <problem>") while its
// text breaks the rule; clears the mark when it does not.
LATHWERK_EXPORT void mark(QLineEdit* field, const QString& element, const QString& attribute);
LATHWERK_EXPORT bool isMarked(const QLineEdit* field);
// The same for a table cell (a red background and the tool tip).
LATHWERK_EXPORT void markCell(QTableWidgetItem* cell, const QString& element, const QString& attribute);

// Where the notes of a save go: a sentence and who refuses what it names.
using Sink = std::function<void(const QString& sentence, int refusers)>;
// Installs a sink (an empty one: notes are dropped); returns the one before.
LATHWERK_EXPORT Sink setSink(Sink sink);
// Hands a note to the sink, if one is installed.
LATHWERK_EXPORT void note(const QString& sentence, int refusers);

// True for an attribute whose field may not be left blank.
LATHWERK_EXPORT bool needsNumber(const QString& element, const QString& attribute);

// Sets the element's attribute to the text (a blank text as 0, or left blank
// where it needs a number); a text that
// breaks the rule is noted as "<owner>: the <element> field <attribute>
// ('<text>') <problem>.".
LATHWERK_EXPORT void write(LathwerkXmlElement* element, const QString& attribute, const QString& text,
                           const QString& owner);

} // namespace pqNumberField
