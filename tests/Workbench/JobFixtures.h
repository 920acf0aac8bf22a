#pragma once
// Small jobs for the job-control tests: two elastic blocks of 27 particles
// each, the first moving onto the fixed x-low face of the grid.
#include <QFile>
#include <QString>

struct JobCase
{
    // At the default speed the first body covers 100 * 2.0e-6 = 0.0002 by the end, a fifth of a
    // cell. With an endTime of 2.0e-3 it would cover 0.2, far more than the 0.01 width of the
    // grid.
    double endTime = 2.0e-6;
    double printTime = 2.5e-7;
    double outputInterval = 1.0e-6;
    // Factor on both bodies' speeds (0: at rest, for long runs that stay in the grid).
    double speed = 1.0;
};

inline QByteArray JobText(const JobCase& c = JobCase())
{
    // Each arg() fills the lowest-numbered marker left, so the calls must follow the numbers, not
    // the places in the text: %4 comes first in the text but is filled fourth.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<Orvantide>\n"
               "  <Header><Name value=\"job\"/></Header>\n"
               "  <Material name=\"steel\">\n"
               "    <ReferenceDensity value=\"7850\"/>\n"
               "    <StrengthModel type=\"IsoElastic\" Young=\"2.0e11\" Poisson=\"0.3\"/>\n"
               "  </Material>\n"
               "  <Component name=\"c\">\n"
               "    <Body name=\"a\" type=\"Block\" material=\"steel\">\n"
               "      <Geometry dp=\"0.001\" x0=\"0.001\" y0=\"0\" z0=\"0\" lx=\"0.003\" ly=\"0.003\" lz=\"0.003\"/>\n"
               "      <InitialVelocity vx=\"%4\" vy=\"0\" vz=\"0\"/>\n"
               "    </Body>\n"
               "    <Body name=\"b\" type=\"Block\" material=\"steel\">\n"
               "      <Geometry dp=\"0.001\" x0=\"0.005\" y0=\"0\" z0=\"0\" lx=\"0.003\" ly=\"0.003\" lz=\"0.003\"/>\n"
               "      <InitialVelocity vx=\"0\" vy=\"%5\" vz=\"0\"/>\n"
               "    </Body>\n"
               "  </Component>\n"
               "  <Grid gimp=\"0\" mass_cutoff=\"1.0e-12\">\n"
               "    <Cell type=\"regular\">\n"
               "      <DCell dx=\"0.001\" dy=\"0.001\" dz=\"0.001\"/>\n"
               "      <XMin value=\"0\" boundary=\"1\"/>      <XMax value=\"0.01\" boundary=\"0\"/>\n"
               "      <YMin value=\"-0.002\" boundary=\"0\"/> <YMax value=\"0.006\" boundary=\"0\"/>\n"
               "      <ZMin value=\"-0.002\" boundary=\"0\"/> <ZMax value=\"0.006\" boundary=\"0\"/>\n"
               "    </Cell>\n"
               "  </Grid>\n"
               "  <Solution algorithm=\"MUSL\" Integration=\"expl\">\n"
               "    <TimeStep factor=\"0.6\"/>\n"
               "    <EndTime value=\"%1\"/>\n"
               "  </Solution>\n"
               "  <Output>\n"
               "    <Console print_time=\"%2\"/>\n"
               "    <PostProcessing time_interval=\"%3\" tecplot=\"0\" vtk_data=\"0\" h5part=\"0\"/>\n"
               "  </Output>\n"
               "</Orvantide>\n")
        .arg(c.endTime, 0, 'g', 15)
        .arg(c.printTime, 0, 'g', 15)
        .arg(c.outputInterval, 0, 'g', 15)
        .arg(-100.0 * c.speed, 0, 'g', 15)
        .arg(10.0 * c.speed, 0, 'g', 15)
        .toUtf8();
}

inline bool WriteJob(const QString& path, const JobCase& c = JobCase())
{
    QFile f(path);
    // Truncate drops the old content, so a shorter job leaves no tail of a longer one.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(JobText(c));
    return true;
}
