// The explicit step where two bodies are about to meet: a point there takes
// the sound speed of the shock of the bodies' relative speed, read at the
// nodes they reach; a node holding a sliver of a body's mass reads a velocity
// after the forces that no point has, and the step must not follow it.

#include "mpm/ProgramTestUtil.h"
#include "mpm/WriterTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace programtest;
using namespace writertest;

namespace {

// Every number after each occurrence of key in text.
std::vector<double> After(const std::string& text, const std::string& key)
{
    std::vector<double> values;
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
        values.push_back(std::strtod(text.c_str() + at + key.size(), nullptr));
    return values;
}

} // namespace

// Two elastic aluminium bars (20 x 4 x 4 mm, two points a cell along each
// axis, cells of 1 mm) meeting head on at +-1 km/s under contact type 0,
// USF, step factor 0.6, 10 us (they meet at 0.75 us and part at about 7.5
// us). Their sound speed is c = 5907 m/s, so the step of their sound speed
// and velocity is 0.6 dx / (c + v0) = 8.7e-8 s: 115 steps. The first crush
// takes the shock of their 2 km/s closing (about 9.6 km/s), a step of about
// 5.6e-8 s. Before the marks were bound to the bodies' speeds, single steps
// of 5.3e-10 s followed a node's 1.1e6 m/s and the run took 282 steps; it
// now takes at most twice the sound-speed count, no step is below a quarter
// of the sound-speed step, and the log names the speed the controlling
// point has: of the bars' order (the points of the struck faces swing to
// 2.2 v0 under USF), where it named 1.1e6 m/s.
TEST(StepOfMeetingBodies, TwoBarsMeetingKeepTheStepOfTheirSpeeds)
{
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide>
  <Header><Name value="bars"/></Header>
  <Material name="aluminium"><ReferenceDensity value="2700"/>
    <StrengthModel type="IsoElastic" Young="7.0e10" Poisson="0.3"/></Material>
  <Component name="left"><Body name="left_bar" type="Block" material="aluminium">
    <Geometry dp="0.0005" x0="0.002" y0="0" z0="0" lx="0.02" ly="0.004" lz="0.004"/>
    <InitialVelocity vx="1000" vy="0" vz="0"/></Body></Component>
  <Component name="right"><Body name="right_bar" type="Block" material="aluminium">
    <Geometry dp="0.0005" x0="0.0235" y0="0" z0="0" lx="0.02" ly="0.004" lz="0.004"/>
    <InitialVelocity vx="-1000" vy="0" vz="0"/></Body></Component>
  <Grid gimp="0" mass_cutoff="1.0e-12"><Cell type="regular"><DCell dx="0.001" dy="0.001" dz="0.001"/>
    <XMin value="0" boundary="0"/> <XMax value="0.046" boundary="0"/>
    <YMin value="-0.002" boundary="0"/> <YMax value="0.006" boundary="0"/>
    <ZMin value="-0.002" boundary="0"/> <ZMax value="0.006" boundary="0"/></Cell></Grid>
  <Contact enable="1" contact_type="0"/>
  <Solution algorithm="USF" Integration="expl"><TimeStep factor="0.6"/><EndTime value="1.0e-5"/></Solution>
  <Output><Console print_time="1.0e-10"/>
    <PostProcessing time_interval="1" tecplot="0" vtk_data="0" h5part="0" var="pres"/></Output>
</Orvantide>
)";
    ScratchDir dir;
    const std::string input = dir / "bars.xmp";
    std::ofstream(input) << text;
    const std::string console = dir / "console.txt";
    ASSERT_EQ(RunProgram({input}, console), 0) << ReadFile(console);
    const std::string out = ReadFile(console);
    const std::string log = ReadFile(dir / "bars.out");

    const double v0 = 1000.0, dx = 0.001, factor = 0.6;
    const double c = std::sqrt(7.0e10 * 0.7 / (2700.0 * 1.3 * 0.4));
    const double soundStep = factor * dx / (c + v0);
    const std::vector<double> steps = After(out, "step=");
    const std::vector<double> dts = After(out, "DT=");
    ASSERT_GE(steps.size(), 50u) << out;
    EXPECT_LE(steps.back(), 2.0 * 1.0e-5 / soundStep);
    EXPECT_GE(*std::min_element(dts.begin(), dts.end()), 0.25 * soundStep);
    const std::vector<double> speeds = After(log, "with |v| = ");
    ASSERT_GE(speeds.size(), 50u) << log;
    EXPECT_LE(*std::max_element(speeds.begin(), speeds.end()), 3.0 * v0);
}
