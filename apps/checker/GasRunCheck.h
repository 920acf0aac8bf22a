#pragma once
// The gas solver's step limit as the input checker judges it: the grid box,
// cell, time step factor, end time and result interval are noted as the
// file is read, and a run of the built-in blast that would take more steps
// than the limit is refused with the solver's own text.

#include <QXmlStreamAttributes>

#include <string>

class CGasRunCheck
{
public:
    // Notes what the rule reads from one start tag (its parent's name given).
    void Note(const std::string& tag, const std::string& parent, const QXmlStreamAttributes& attributes);
    // The solver's refusal of the file read whole, or an empty text. Files
    // the gas solver refuses for other causes (bodies, a grid of another
    // kind, several grids) are left to those rules.
    std::string Refusal() const;

private:
    bool m_Requested = false;
    bool m_Gimp = false;
    bool m_Regular = true;
    unsigned m_Grids = 0;
    unsigned m_Bodies = 0;
    double m_Lo[3] = {0, 0, 0}, m_Hi[3] = {0, 0, 0}, m_Cell[3] = {0, 0, 0};
    double m_EndTime = 0.0;
    double m_Factor = 0.6;
    double m_Interval = 0.0;
};
