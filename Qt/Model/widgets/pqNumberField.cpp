#include "pqNumberField.h"

#include "LathwerkXmlElement.h"
#include "input/NumberRule.h"
#include "pqXMLUtil.h"

#include <QBrush>
#include <QEvent>
#include <QLineEdit>
#include <QTableWidgetItem>

#include <cmath>

namespace {

// What the checker and the solver refuse beyond text that is no number
// (which both refuse everywhere), measured on the programs themselves: who
// refuses a value below 0, who refuses 0, who refuses a number that is
// no integer (0: taken) and who refuses a blank field. An attribute not listed may be any number. A size
// of 0 gives a body no particle: the solver warns, and refuses the job only
// when no body has a particle.
constexpr int C = pqNumberField::Checker, S = pqNumberField::Solver, B = pqNumberField::Both,
              E = pqNumberField::NoParticle;
struct Row
{
    const char* element;
    const char* attribute;
    int belowZero;
    int zero;
    int fraction;
    // Who refuses the field left blank where no value is the right one (an
    // end time, a point's coordinate): it is written blank, as the user left
    // it, and the solver and the checker refuse the empty number. 0: a blank
    // field is written as 0, the value it stands for.
    int blank;
};
const Row kRows[] = {
    {"Geometry", "dp", B, S, 0, 0},
    {"Geometry", "dp_bottom", B, S, 0, 0},
    {"Geometry", "dp_top", B, S, 0, 0},
    {"Geometry", "lx", B, E, 0, 0},
    {"Geometry", "ly", B, E, 0, 0},
    {"Geometry", "lz", B, E, 0, 0},
    {"Geometry", "height", B, E, 0, 0},
    {"Geometry", "Outer_Radius", B, E, 0, 0},
    {"Geometry", "Bottom_Outer_Radius", B, E, 0, 0},
    {"Geometry", "Top_Outer_Radius", B, E, 0, 0},
    {"Geometry", "End_Radius", B, E, 0, 0},
    {"Geometry", "Ogive_Radius", B, E, 0, 0},
    {"Geometry", "Inner_Radius", B, 0, 0, 0},
    {"Geometry", "Bottom_Inner_Radius", B, 0, 0, 0},
    {"Geometry", "Top_Inner_Radius", B, 0, 0, 0},
    {"Body", "density", B, 0, 0, 0},
    {"EndTime", "x", C, 0, 0, 0}, // of HarmExcit
    {"EndTime", "y", C, 0, 0, 0},
    {"EndTime", "z", C, 0, 0, 0},
    {"Coefficient", "time", C, 0, 0, 0},  // of PrescribedAcceleration
    {"Coefficient", "value", B, 0, 0, 0}, // of Friction
    {"Grid", "mass_cutoff", B, 0, 0, 0},
    {"DCell", "dx", B, S, 0, 0},
    {"DCell", "dy", B, S, 0, 0},
    {"DCell", "dz", B, S, 0, 0},
    {"DynamicCell", "clear_steps", C, 0, B, 0},
    {"MovingGrid", "time_step_factor", C, 0, 0, 0},
    {"Contact", "min_distance", C, 0, 0, 0},
    {"TimeStep", "factor", B, B, 0, 0},
    {"TimeStep", "specified", C, 0, 0, 0},
    {"EndTime", "value", B, 0, 0, B},
    {"LimitVelocity", "max", C, 0, 0, 0},
    {"OpenMPSetting", "nthread", C, 0, B, 0},
    {"Console", "print_time", B, 0, 0, 0},
    {"PostProcessing", "time_interval", B, 0, 0, 0},
    {"Item", "time", B, 0, 0, B}, // of Detonation
    {"Item", "x", 0, 0, 0, B},
    {"Item", "y", 0, 0, 0, B},
    {"Item", "z", 0, 0, 0, B},
    {"Item", "location", 0, 0, 0, B},
    {"Item", "left", 0, 0, 0, B},
    {"Item", "right", 0, 0, 0, B},
    {"Item", "bottom", 0, 0, 0, B},
    {"Item", "top", 0, 0, 0, B},
    {"Point", "x", 0, 0, 0, B}, // of TimeHistory: a grid point
    {"Point", "y", 0, 0, 0, B},
    {"Point", "z", 0, 0, 0, B},
    {"Particle", "x", 0, 0, 0, B}, // of TimeHistory: a particle
    {"Particle", "y", 0, 0, 0, B},
    {"Particle", "z", 0, 0, 0, B},
};

const Row* Find(const QString& element, const QString& attribute)
{
    for (const Row& r : kRows)
        if (element == QLatin1String(r.element) && attribute == QLatin1String(r.attribute))
            return &r;
    return nullptr;
}

pqNumberField::Sink& CurrentSink()
{
    static pqNumberField::Sink sink;
    return sink;
}

const char* const kMarked = "invalidNumber";

} // namespace

namespace pqNumberField {

Problem problem(const QString& element, const QString& attribute, const QString& text)
{
    const Row* row = Find(element, attribute);
    double v = 0.0;
    const bool blank = text.trimmed().isEmpty(); // written as 0 unless it needs a number
    if (!blank && !NumberRule::Read(text.toStdString(), v))
        return {QStringLiteral("is not a number"), Both};
    if (!row)
        return {};
    if (blank && row->blank)
        return {QStringLiteral("is blank"), row->blank};
    if (v < 0.0 && row->belowZero)
        return {row->zero ? QStringLiteral("must be above 0") : QStringLiteral("must not be below 0"), row->belowZero};
    if (v == 0.0 && row->zero)
        return {blank ? QStringLiteral("is not a number") : QStringLiteral("must be above 0"), row->zero};
    if (v != std::trunc(v) && row->fraction)
        return {QStringLiteral("is not a whole number"), row->fraction};
    return {};
}

void watch(QLineEdit* field, const QString& element, const QString& attribute)
{
    // A field that is not in use (disabled, as under an unchecked group) is
    // not written: it is marked once it is enabled.
    struct Watcher : QObject
    {
        QLineEdit* field;
        QString element, attribute;
        Watcher(QLineEdit* f, const QString& e, const QString& a) : QObject(f), field(f), element(e), attribute(a) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::EnabledChange)
                mark(field, element, attribute);
            return false;
        }
    };
    field->installEventFilter(new Watcher(field, element, attribute));
    QObject::connect(field, &QLineEdit::textChanged, field,
                     [field, element, attribute] { mark(field, element, attribute); });
    mark(field, element, attribute);
}

void mark(QLineEdit* field, const QString& element, const QString& attribute)
{
    const Problem p = field->isEnabled() ? problem(element, attribute, field->text()) : Problem();
    const QString tip = p.isEmpty() ? QString() : attribute + " " + p.what;
    if (p.isEmpty() == !isMarked(field) && field->toolTip() == tip)
        return;
    field->setProperty(kMarked, !p.isEmpty());
    field->setStyleSheet(p.isEmpty() ? QString() : QStringLiteral("QLineEdit { border: 2px solid red; }"));
    field->setToolTip(tip);
}

bool isMarked(const QLineEdit* field) { return field && field->property(kMarked).toBool(); }

void markCell(QTableWidgetItem* cell, const QString& element, const QString& attribute)
{
    const Problem p = problem(element, attribute, cell->text());
    const QString tip = p.isEmpty() ? QString() : attribute + " " + p.what;
    // Setting a cell's data tells its table again: only a change is set.
    if (cell->toolTip() == tip)
        return;
    cell->setToolTip(tip);
    cell->setBackground(p.isEmpty() ? QBrush() : QBrush(QColor(255, 200, 200)));
}

Sink setSink(Sink sink)
{
    Sink previous = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return previous;
}

void note(const QString& sentence, int refusers)
{
    if (CurrentSink())
        CurrentSink()(sentence, refusers);
}

bool needsNumber(const QString& element, const QString& attribute)
{
    const Row* row = Find(element, attribute);
    return row && row->blank;
}

void write(LathwerkXmlElement* element, const QString& attribute, const QString& text, const QString& owner)
{
    const bool blankKept = text.trimmed().isEmpty() && needsNumber(element->name(), attribute);
    element->setAttribute(attribute, blankKept ? QString() : pqXMLUtil::NumberText(text));
    const Problem p = problem(element->name(), attribute, text);
    if (!p.isEmpty())
        note(owner + ": the " + element->name() + " field " + attribute + " ('" + text + "') " + p.what + ".",
             p.refusers);
}

} // namespace pqNumberField
