#include "input/ParseXMP.h"

#include "input/CaptureStreams.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace
{
// ORVANTIDE_SOURCE_DIR has to be defined by the build. The path ends in a slash, so file names are
// simply appended to it.
const std::string Fixtures = std::string(ORVANTIDE_SOURCE_DIR) + "/tests/input/fixtures/";

// A folder of its own for each test that writes files.
std::string ScratchFolder()
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string folder = testing::TempDir() + "parsexmp_" + info->test_suite_name() + "_" + info->name();
    // The result is not looked at: a folder left from an earlier run serves as well, since
    // WriteFile replaces the content of a file that already exists.
    mkdir(folder.c_str(), 0755);
    return folder + "/";
}

// The stream closes when the function returns, so the parser finds the complete text. Binary mode
// keeps the line ends as given.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// Parses the given document (the root element is added around it) from a
// file in this test's scratch folder; the messages are kept in capture.
struct Parsed
{
    // Held through a pointer, so returning a Parsed moves the pointer and leaves the parser in its
    // place. The references to its records that tests keep stay valid as long as the Parsed lives.
    std::unique_ptr<CParseXMP> parser = std::make_unique<CParseXMP>();
    bool ok = false;
    std::string out;
    std::string err;
    // Makes p->Bodies reach the parser's records while p.ok, p.out and p.err are the outcome of
    // the run.
    CParseXMP* operator->() { return parser.get(); }
};

Parsed ParseDocument(const std::string& inner)
{
    const std::string path = ScratchFolder() + "job.xmp";
    WriteFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide>\n" + inner + "\n</Orvantide>\n");
    Parsed parsed;
    CaptureStreams capture;
    parsed->setFile(path);
    parsed.ok = parsed->parse();
    // The texts are copied out here because the capture is destroyed on return, and its buffers go
    // with it.
    parsed.out = capture.Out();
    parsed.err = capture.Err();
    return parsed;
}

// Wraps body children into one component with one body of the given type.
std::string OneBody(const std::string& children, const std::string& type = "Block",
                    const std::string& attributes = "")
{
    return "<Component><Body name=\"b\" type=\"" + type + "\" material=\"m\"" + attributes + ">" +
           children + "</Body></Component>";
}

using Map = std::map<std::string, double>;
}  // namespace

TEST(ParseXMP, ExampleJobParsesIntoItsRecords)
{
    CParseXMP p;
    CaptureStreams capture;
    p.setFile(Fixtures + "block_wall.xmp");
    // On failure both streams are printed, since the parser may have put its message on either of
    // them. The two checks that follow demand that a good file prints nothing at all.
    ASSERT_TRUE(p.parse()) << capture.Out() << capture.Err();
    EXPECT_EQ(capture.Out(), "");
    EXPECT_EQ(capture.Err(), "");

    EXPECT_EQ(p.JobName, "block_wall");
    EXPECT_EQ(p.ComponentNum, 1);
    // Entry 0 is a placeholder of -16000 and the components follow from entry 1, so the one-based
    // component number can be used as index directly. The 0 here belongs to the job's single
    // component.
    EXPECT_EQ(p.NormalVectorWeight, (std::vector<int>{-16000, 0}));
    EXPECT_EQ(p.ComponentName, (std::vector<std::string>{"projectile"}));
    // The index stores one-based positions: number 1 is Materials[0]. Code that goes from a name
    // to its record has to subtract one.
    EXPECT_EQ(p.MaterialIndex, (std::map<std::string, int>{{"steel", 1}}));
    EXPECT_TRUE(p.GridIndex.empty());
    EXPECT_EQ(p.MasterGrid, 0);
    EXPECT_TRUE(p.Contact.empty());
    // The record exists only if the file has an FEMSetting element, so the pointer must be checked
    // before use.
    EXPECT_EQ(p.FEMSet, nullptr);

    ASSERT_EQ(p.Bodies.size(), 1u);
    const CParseXMP::BodyProp& body = p.Bodies[0];
    EXPECT_EQ(body.ComponentId, 1u);
    EXPECT_EQ(body.Name, "block1");
    EXPECT_EQ(body.Type, "Block");
    EXPECT_EQ(body.Material, "steel");
    EXPECT_EQ(body.ElementType, "Particle0");
    EXPECT_EQ(body.nbGaussPoint, 1);
    EXPECT_EQ(body.Geometry.size(), 7u);
    EXPECT_DOUBLE_EQ(body.Geometry.at("dp"), 0.0005);
    EXPECT_DOUBLE_EQ(body.Geometry.at("x0"), 0.002);
    EXPECT_DOUBLE_EQ(body.InitialVelocity.at("vx"), -200);
    EXPECT_TRUE(body.PointFile.empty());
    EXPECT_TRUE(body.Points.empty());

    ASSERT_EQ(p.Materials.size(), 1u);
    const CParseXMP::MaterialProp& steel = p.Materials[0];
    EXPECT_EQ(steel.name, "steel");
    EXPECT_DOUBLE_EQ(steel.ReferenceDensity, 7850);
    EXPECT_EQ(steel.StrengthModel, "JohnsonCook");
    EXPECT_EQ(steel.StrengthParameters.size(), 11u);
    EXPECT_DOUBLE_EQ(steel.StrengthParameters.at("Yield0"), 7.92e8);
    EXPECT_EQ(steel.EquationOfState, "Gruneisen");
    EXPECT_EQ(steel.EOSParameters.size(), 4u);
    EXPECT_DOUBLE_EQ(steel.EOSParameters.at("C0"), 4569);
    EXPECT_TRUE(steel.FailureModels.empty());

    ASSERT_EQ(p.Grids.size(), 1u);
    const CParseXMP::GridProp& grid = p.Grids[0];
    EXPECT_EQ(grid.CellType, "regular");
    // Seven entries: DCell for the cell size and one for each of the six faces. Each entry is a
    // map of its own from attribute name to number, which is why a lookup below takes two steps.
    EXPECT_EQ(grid.Cells.size(), 7u);
    EXPECT_DOUBLE_EQ(grid.Cells.at("DCell").at("dx"), 0.001);
    EXPECT_DOUBLE_EQ(grid.Cells.at("XMax").at("value"), 0.03);
    EXPECT_DOUBLE_EQ(grid.Cells.at("XMin").at("boundary"), 1);
    EXPECT_DOUBLE_EQ(grid.mass_cutoff, 1e-12);
    EXPECT_FALSE(grid.gimp);
    EXPECT_EQ(grid.clear_steps, 10);

    EXPECT_EQ(p.Solution.algorithm, "MUSL");
    EXPECT_EQ(p.Solution.Integration, "expl");
    EXPECT_DOUBLE_EQ(p.Solution.TimeStepFactor, 0.6);
    EXPECT_DOUBLE_EQ(p.Solution.EndTime, 5e-5);

    EXPECT_DOUBLE_EQ(p.Output.print_time, 1e-6);
    EXPECT_DOUBLE_EQ(p.Output.time_interval, 5e-6);
    EXPECT_TRUE(p.Output.tecplot);
    EXPECT_FALSE(p.Output.h5part);
    EXPECT_EQ(p.Output.vtk_data, 0);
    EXPECT_EQ(p.Output.var, (std::vector<std::string>{"pres", "seqv", "engk"}));
    EXPECT_DOUBLE_EQ(p.Output.RestartTimeInterval, 2.5e-5);
    EXPECT_EQ(p.Output.StaFragSize, 5);
}

TEST(ParseXMP, FileWithoutSettingsKeepsTheDefaults)
{
    // The root element stays empty, so every value checked here comes from the parser's own
    // defaults and a change of a default shows up in this test.
    Parsed p = ParseDocument("");
    ASSERT_TRUE(p.ok) << p.out << p.err;
    const CParseXMP::SolutionProp& s = p->Solution;
    EXPECT_EQ(s.algorithm, "MUSL");
    EXPECT_EQ(s.Integration, "expl");
    EXPECT_DOUBLE_EQ(s.TimeStepFactor, 0.6);
    // The time alone cannot tell an absent element from a given 0; EndTimeMissing carries that
    // difference.
    EXPECT_EQ(s.EndTime, 0);
    // No end time given: the run refuses the file at its set-up.
    EXPECT_TRUE(s.EndTimeMissing);
    EXPECT_DOUBLE_EQ(s.newton_eps, 1e-4);
    EXPECT_DOUBLE_EQ(s.cg_eps, 1e-3);
    EXPECT_DOUBLE_EQ(s.h, 1e-5);
    EXPECT_TRUE(s.Precondition);
    EXPECT_DOUBLE_EQ(s.beta, 0.25);
    EXPECT_DOUBLE_EQ(s.gamma, 0.5);
    EXPECT_FALSE(s.TimeStepConst);
    EXPECT_FALSE(s.UseMPMSolver);
    EXPECT_EQ(s.OpenMPThreads, 1);
    EXPECT_EQ(s.OpenMPDirection, 0);

    // Output elements that are absent: defined "not given" values.
    EXPECT_EQ(p->Output.print_time, 0);
    EXPECT_EQ(p->Output.time_interval, 0);
    // Restart intervals below zero are refused when given, so -1 cannot come from a file and is
    // free to mean "no Restart element". The console and post-processing intervals use 0 for the
    // same purpose.
    EXPECT_EQ(p->Output.RestartTimeInterval, -1.0);
    EXPECT_EQ(p->Output.StaFragSize, 5);
    EXPECT_EQ(p->ComponentNum, 0);
    EXPECT_EQ(p->NormalVectorWeight, (std::vector<int>{-16000}));
    EXPECT_EQ(p->FEMSet, nullptr);
}

// Elements here leave out some of their attributes on purpose, so the test covers two things at
// once: given values are stored, and the neighbours that are not given keep their defaults.
TEST(ParseXMP, SolutionChildren)
{
    Parsed p = ParseDocument(
        "<Solution algorithm=\"USL\" Integration=\"impl\" near_boundary_stop=\"1\" OverlapGrid=\"1.0\" RequestFDM=\"1\">"
        "<TimeStep const=\"1\" specified=\"1e-7\" TimeStepByCp=\"1\"/>"
        "<Implicit newton_eps=\"1e-6\" Precondition=\"0\" beta=\"0.3\"/>"
        "<Volume update_type=\"3\" erode=\"0.1\" min=\"0.2\" max=\"5\"/>"
        "<Warn type=\"ie||vol\" level=\"2\"/><Warn type=\"mass\"/>"
        "<Gravity ay=\"-9.81\" type=\"x\"/><DynamicRelax damping=\"0.05\"/>"
        "<LimitVelocity max=\"250\"/><EnergyFraction value=\"0.2\"/>"
        "<FEMSetting FEMContact=\"2\"><Hourglass q=\"0.1\"/><Unknown a=\"1\"/></FEMSetting>"
        "<ContactAlgorithm value=\"3\"/><BanerjeeWay value=\"1\"/>"
        "<OpenMPSetting nthread=\"4\" directionofdecomposition=\"2\"/>"
        "<EndTime value=\"0.001\"/></Solution>");
    ASSERT_TRUE(p.ok) << p.out << p.err;
    const CParseXMP::SolutionProp& s = p->Solution;
    EXPECT_EQ(s.algorithm, "USL");
    EXPECT_EQ(s.Integration, "impl");
    EXPECT_TRUE(s.near_boundary_stop);
    EXPECT_TRUE(s.OverlapGrid);  // a whole number written "1.0" is 1
    EXPECT_TRUE(s.RequestFDM);
    EXPECT_TRUE(s.TimeStepConst);
    // The TimeStep element has no factor attribute, so 0.6 stays, although const and specified of
    // the same element were taken.
    EXPECT_DOUBLE_EQ(s.TimeStepFactor, 0.6);
    EXPECT_DOUBLE_EQ(s.TimeStepSpecified, 1e-7);
    EXPECT_TRUE(s.TimeStepByCp);
    EXPECT_DOUBLE_EQ(s.newton_eps, 1e-6);
    EXPECT_DOUBLE_EQ(s.cg_eps, 1e-3);
    EXPECT_FALSE(s.Precondition);
    EXPECT_DOUBLE_EQ(s.beta, 0.3);
    EXPECT_EQ(s.VolumeUpdateType, 3);
    EXPECT_DOUBLE_EQ(s.VolumeMax, 5);
    // The text "ie||vol" is split at the bars and the empty piece between them is dropped. Warn
    // may be repeated: the second element adds "mass" to the list instead of replacing it.
    EXPECT_EQ(s.WarnType, (std::vector<std::string>{"ie", "vol", "mass"}));
    // The second Warn has no level and leaves the 2 of the first one alone.
    EXPECT_EQ(s.WarnLevel, 2);
    // The map holds numbers only; the text attribute type="x" is left out and raises no error.
    EXPECT_EQ(s.Gravity, (Map{{"ay", -9.81}}));
    EXPECT_EQ(s.DynamicRelax, (Map{{"damping", 0.05}}));
    EXPECT_EQ(s.LimitVelocity, 250);
    EXPECT_DOUBLE_EQ(s.EnergyFraction, 0.2);
    EXPECT_EQ(s.ContactAlgorithm, 3);
    EXPECT_TRUE(s.BanerjeeWay);
    EXPECT_EQ(s.OpenMPThreads, 4);
    EXPECT_EQ(s.OpenMPDirection, 2);
    EXPECT_DOUBLE_EQ(s.EndTime, 0.001);
    EXPECT_FALSE(s.EndTimeMissing);
    ASSERT_NE(p->FEMSet, nullptr);
    // CoupleFEM_MPM is not given and stays 0, while FEMContact is taken from the file.
    EXPECT_EQ(p->FEMSet->CoupleFEM_MPM, 0u);
    EXPECT_EQ(p->FEMSet->FEMContact, 2u);
    EXPECT_TRUE(p->FEMSet->RigidWall.empty());
    // The child named Unknown is passed over without an error. FEMSetting is more lenient here
    // than Solution itself, where an unknown child ends the parse.
    EXPECT_EQ(p->FEMSet->Hourglass, (Map{{"q", 0.1}}));
}

TEST(ParseXMP, OutputChildren)
{
    // Both components stand before Output, so their names are known when the coms list of the time
    // history is turned into numbers.
    Parsed p = ParseDocument(
        "<Component name=\"target\"/><Component name=\"projectile\"/>"
        "<Output><Console print_time=\"2e-6\" print_momentum=\"1\"/>"
        "<PostProcessing time_interval=\"1e-5\" vtk_data=\"2\" StaFragSize=\"3\" OutGridData=\"4\""
        " StaFragTimeInterval=\"1e-4\" var=\"pres\"/>"
        "<TimeHistory var=\"pres|engk\" coms=\"projectile|target|none\">"
        "<Point x=\"1\"/><Particle id=\"7\"/><Point x=\"2\"/></TimeHistory>"
        "<TimeHistory var=\"velocity_0\"/>"
        "<Statistics memory=\"1\"/><GridLineResults y=\"0.5\"/><BoundaryForce Output=\"1\"/>"
        "</Output>");
    ASSERT_TRUE(p.ok) << p.out << p.err;
    const CParseXMP::OutputProp& o = p->Output;
    EXPECT_DOUBLE_EQ(o.print_time, 2e-6);
    EXPECT_TRUE(o.print_momentum);
    EXPECT_EQ(o.vtk_data, 2);
    EXPECT_EQ(o.StaFragSize, 3);
    EXPECT_EQ(o.OutGridData, 4);
    EXPECT_DOUBLE_EQ(o.StaFragTimeInterval, 1e-4);
    // PostProcessing alone does not set a restart interval; without a Restart element the "not
    // given" value stays.
    EXPECT_DOUBLE_EQ(o.RestartTimeInterval, -1.0);
    ASSERT_EQ(o.TimeHistories.size(), 2u);
    const CParseXMP::TimeHistoryProp& th = o.TimeHistories[0];
    EXPECT_EQ(th.var, (std::vector<std::string>{"pres", "engk"}));
    // Names become one-based component numbers in the order of the coms text, not of the file:
    // projectile is the second component and target the first, which gives {2, 1}. The name "none"
    // matches no component and adds nothing.
    EXPECT_EQ(th.Components, (std::vector<unsigned int>{2, 1}));
    // Point and Particle rows may be mixed; each kind goes to its own list and keeps its file
    // order there.
    EXPECT_EQ(th.Points, (std::vector<Map>{{{"x", 1}}, {{"x", 2}}}));
    EXPECT_EQ(th.Particles, (std::vector<Map>{{{"id", 7}}}));
    // TimeHistory may occur several times, and each element makes a record of its own.
    EXPECT_EQ(o.TimeHistories[1].var, (std::vector<std::string>{"velocity_0"}));
    EXPECT_TRUE(o.memory);
    EXPECT_FALSE(o.cell_occupy);
    EXPECT_EQ(o.GridLineResults, (Map{{"y", 0.5}}));
    EXPECT_TRUE(o.BoundaryForce);
}

TEST(ParseXMP, GridRecords)
{
    Parsed p = ParseDocument(
        "<Grid><Cell type=\"regular\"><DCell dx=\"1\"/><XMin value=\"0\"/><XMax value=\"1\"/>"
        "<YMin value=\"0\"/><YMax value=\"1\"/><ZMin value=\"0\"/><ZMax value=\"1\"/></Cell>"
        "<MovingGrid vx=\"1\"/><DynamicCell enable=\"1\" clear_steps=\"20\"/></Grid>"
        "<Grid mass_cutoff=\"0\" gimp=\"1\"><DynamicCell clear_steps=\"0\"/></Grid>"
        "<Grid><DynamicCell enable=\"1\"/></Grid>"
        "<Contact enable=\"1\"/>");
    ASSERT_TRUE(p.ok) << p.out << p.err;
    ASSERT_EQ(p->Grids.size(), 3u);
    // The seven entries of Cell plus one for MovingGrid, which is a child of Grid but is stored in
    // the same map.
    EXPECT_EQ(p->Grids[0].Cells.size(), 8u);
    EXPECT_EQ(p->Grids[0].Cells.at("MovingGrid"), (Map{{"vx", 1}}));
    EXPECT_TRUE(p->Grids[0].DynamicCellEnable);
    // The three grids cover the three cases of clear_steps: 20 is given, 0 is given and kept as 0,
    // and the last grid has no such attribute and gets the default of 10.
    EXPECT_EQ(p->Grids[0].clear_steps, 20);
    EXPECT_EQ(p->Grids[1].clear_steps, 0);
    EXPECT_EQ(p->Grids[2].clear_steps, 10);
    // An absent mass_cutoff keeps the grid's own threshold; 0 is kept as given.
    EXPECT_EQ(p->Grids[0].mass_cutoff, std::ldexp(1.0, -52));
    EXPECT_EQ(p->Grids[1].mass_cutoff, 0.0);
    EXPECT_TRUE(p->Grids[1].gimp);
}

TEST(ParseXMP, MultigridAssignsGridsToBodiesAndFindsTheMaster)
{
    // The component that names the grid "fine" comes before the Grid elements, so the name cannot
    // be looked up while the component is being read; the body carries it as text.
    Parsed p = ParseDocument(
        "<Component GridName=\"fine\"><Body name=\"a\" type=\"Block\" material=\"m\"/></Component>"
        "<Component><Body name=\"b\" type=\"Block\" material=\"m\"/></Component>"
        "<Contact enable=\"1\"/><Contact contact_type=\"2\" enable=\"1\"/>"
        "<Grid name=\"coarse\"><Cell type=\"regular\"/></Grid>"
        "<Grid name=\"fine\" SetMaster=\"1\"><Cell type=\"regular\"/></Grid>");
    ASSERT_TRUE(p.ok) << p.out << p.err;
    // The grid with SetMaster="1" is the second in the file, and its one-based position is stored.
    // A MasterGrid of 0 therefore means that there is no master.
    EXPECT_EQ(p->MasterGrid, 2);
    EXPECT_EQ(p->GridIndex, (std::map<std::string, int>{{"coarse", 1}, {"fine", 2}}));
    // The grid is named on the component and handed down to its body. A component that names none
    // leaves the body's name empty.
    EXPECT_EQ(p->Bodies[0].GridName, "fine");
    EXPECT_EQ(p->Bodies[1].GridName, "");
    // Both Contact elements end up in one map: the first brings enable, the second adds
    // contact_type. Unlike grids, they do not make separate records.
    EXPECT_EQ(p->Contact, (Map{{"enable", 1}, {"contact_type", 2}}));

    // One grid: no index, no master, no grid names, SetMaster not checked.
    Parsed one = ParseDocument("<Component GridName=\"g\"><Body name=\"a\" type=\"Block\" material=\"m\"/>"
                               "</Component><Grid name=\"g\" SetMaster=\"1\"/>");
    ASSERT_TRUE(one.ok) << one.out;
    EXPECT_TRUE(one->GridIndex.empty());
    EXPECT_EQ(one->MasterGrid, 0);
    EXPECT_EQ(one->Bodies[0].GridName, "");
}

TEST(ParseXMP, FrictionDetonationWorkPlaneAndMaterials)
{
    Parsed p = ParseDocument(
        "<Friction><Coefficient value=\"0.1\" mat1=\"a\" mat2=\"b\"/>"
        "<Coefficient value=\"0.2\" mat1=\"b\" mat2=\"c\"/></Friction>"
        "<Detonation><Item type=\"point\" x=\"1\" y=\"2\" z=\"3\" time=\"0\"/></Detonation>"
        "<WorkPlane name=\"wp\" r0x=\"1\" ex=\"0.5\" a31=\"2\"/>"
        "<WorkPlane></WorkPlane>"
        "<Material name=\"m\"><StrengthModel type=\"IsoElastic\" Young=\"2e11\" Poisson=\"0.3\""
        " file=\"x\"/><FailureModel type=\"PlaStrain\" value=\"0.3\"/><FailureModel type=\"none\"/>"
        "<RandomFailure enable=\"1\" m=\"9\"/></Material>"
        "<Material name=\"m2\"/><Material name=\"empty\"></Material>");
    ASSERT_TRUE(p.ok) << p.out << p.err;
    ASSERT_EQ(p->Frictions.size(), 2u);
    EXPECT_DOUBLE_EQ(p->Frictions[1].value, 0.2);
    EXPECT_EQ(p->Frictions[1].mat1, "b");
    EXPECT_EQ(p->Frictions[1].mat2, "c");
    ASSERT_EQ(p->Detonations.size(), 1u);
    EXPECT_EQ(p->Detonations[0].type, "point");
    // The type attribute is stored on its own, so the map holds just the numeric attributes, among
    // them a time of 0 that was given.
    EXPECT_EQ(p->Detonations[0].Parameters, (Map{{"x", 1}, {"y", 2}, {"z", 3}, {"time", 0}}));

    // A work plane starts with all nine entries at zero, and the given attributes overwrite
    // theirs. Readers of the map can thus rely on every key being there.
    const Map zeros = {{"r0x", 0}, {"r0y", 0}, {"r0z", 0}, {"ex", 0}, {"ey", 0},
                       {"ez", 0},  {"a11", 0}, {"a21", 0}, {"a31", 0}};
    // A plane without a name is stored under the empty key.
    EXPECT_EQ(p->WorkPlanes.at(""), zeros);
    Map wp = zeros;
    wp["r0x"] = 1;
    wp["ex"] = 0.5;
    wp["a31"] = 2;
    EXPECT_EQ(p->WorkPlanes.at("wp"), wp);

    ASSERT_EQ(p->Materials.size(), 3u);
    const CParseXMP::MaterialProp& m = p->Materials[0];
    // The attributes type and file of the strength model are texts and do not enter the parameter
    // map; neither of them is refused as a bad number.
    EXPECT_EQ(m.StrengthParameters, (Map{{"Poisson", 0.3}, {"Young", 2e11}}));
    EXPECT_EQ(m.FailureModels, (std::vector<std::string>{"PlaStrain", "none"}));
    // The names and the parameters of failure models are parallel lists. The model "none" has no
    // parameters but still adds an empty map, because without it the maps of later models would
    // move to the wrong name.
    EXPECT_EQ(m.FailureParameters, (std::vector<Map>{{{"value", 0.3}}, {}}));
    EXPECT_EQ(m.RandomFailure, (Map{{"enable", 1}, {"m", 9}}));
    // A material without children is a valid record with an empty model name and density 0, and it
    // takes its number like the others.
    EXPECT_EQ(p->Materials[2].StrengthModel, "");
    EXPECT_EQ(p->Materials[2].ReferenceDensity, 0);
    EXPECT_EQ(p->MaterialIndex, (std::map<std::string, int>{{"m", 1}, {"m2", 2}, {"empty", 3}}));
}

TEST(ParseXMP, ComponentsAndBodyAttributes)
{
    // The first body gives just name, type and material and shows the defaults; the last one sets
    // nearly every attribute and child, so both ends of a body record are covered by one document.
    Parsed p = ParseDocument(
        "<Header><Version value=\"2\"/><Name value=\"job\"/></Header>"
        "<Component name=\"a\" normal_vector_weight=\"3\"><Body name=\"min\" type=\"Block\" material=\"m\"/>"
        "</Component><Component/>"
        "<Component name=\"c\"><Body name=\"all\" type=\"Sphere\" material=\"m\" workPlane=\"wp\""
        " ForBoolBody=\"1\" BoolType=\"cut\" BoolBodyA=\"x\" BoolBodyB=\"y\" density=\"2700\""
        " deactive=\"1\" ElementType=\"Particle1\" nbGaussPoint=\"8\">"
        "<AdaptiveSplit value=\"0.5\"/><ConstrainRigidPosition value=\"1\"/>"
        "<PrescribedVelocity vx=\"3\"/><PlaneConstrian enable=\"1\" orientation_x=\"0\""
        " orientation_y=\"0\" orientation_z=\"1\"/><LocalBoundaryCond a=\"1\"/><LocalBoundaryCond a=\"2\"/>"
        "<TransitionBox xmin=\"-1\"/><BodyContrl Deactive=\"0\" NoOutput=\"1\"/>"
        "<HarmExcit><A x=\"1\"/><Omega x=\"2\"/><Theta x=\"3\"/><EndTime x=\"4\"/></HarmExcit>"
        "<PrescribedAcceleration ax=\"1\"><Coefficient time=\"0\" cx=\"1\"/>"
        "<Coefficient time=\"1\" cx=\"2\"/></PrescribedAcceleration>"
        "<InitialVelocity vz=\"5\"/></Body></Component>");
    ASSERT_TRUE(p.ok) << p.out << p.err;
    EXPECT_EQ(p->JobName, "job");
    EXPECT_EQ(p->ComponentNum, 3);
    // The placeholder in entry 0, then the weight 3 of the first component and 0 for the two that
    // give none.
    EXPECT_EQ(p->NormalVectorWeight, (std::vector<int>{-16000, 3, 0, 0}));
    // The second component has no name. It is counted in ComponentNum but adds nothing to this
    // list, so a position in the list is not a component number: "c" is the second name but the
    // third component.
    EXPECT_EQ(p->ComponentName, (std::vector<std::string>{"a", "c"}));
    ASSERT_EQ(p->Bodies.size(), 2u);

    const CParseXMP::BodyProp& min = p->Bodies[0];
    EXPECT_EQ(min.ComponentId, 1u);
    EXPECT_EQ(min.ElementType, "Particle0");
    EXPECT_EQ(min.nbGaussPoint, 1);
    EXPECT_EQ(min.Density, 0);
    EXPECT_EQ(min.CountFragDp, 0);
    EXPECT_FALSE(min.Deactive || min.NoOutput || min.ForBoolBody || min.HasPrescribedVelocity ||
                 min.ConstrainRigidPosition || min.PlaneConstrian || min.ElementBody);
    EXPECT_TRUE(min.Geometry.empty() && min.BoundaryConditions.empty() && min.HarmExcit.empty());

    const CParseXMP::BodyProp& all = p->Bodies[1];
    // The empty component in between has used up number 2.
    EXPECT_EQ(all.ComponentId, 3u);
    EXPECT_EQ(all.WorkPlane, "wp");
    EXPECT_TRUE(all.ForBoolBody);
    EXPECT_EQ(all.BoolType, "cut");
    EXPECT_EQ(all.BoolBodyA, "x");
    EXPECT_EQ(all.BoolBodyB, "y");
    EXPECT_DOUBLE_EQ(all.Density, 2700);
    EXPECT_FALSE(all.Deactive);  // BodyContrl, read later, wins
    EXPECT_TRUE(all.NoOutput);
    EXPECT_EQ(all.ElementType, "Particle1");
    EXPECT_EQ(all.nbGaussPoint, 8);
    EXPECT_DOUBLE_EQ(all.AdaptiveSplit, 0.5);
    EXPECT_TRUE(all.ConstrainRigidPosition);
    EXPECT_TRUE(all.HasPrescribedVelocity);
    EXPECT_EQ(all.PrescribedVelocity, (Map{{"vx", 3}}));
    EXPECT_TRUE(all.PlaneConstrian);
    EXPECT_EQ(all.PlaneConstrianOrientation,
              (Map{{"orientation_x", 0}, {"orientation_y", 0}, {"orientation_z", 1}}));
    // Each LocalBoundaryCond element adds a map of its own; they are not merged as Contact
    // elements are.
    EXPECT_EQ(all.LocalBoundaryCond, (std::vector<Map>{{{"a", 1}}, {{"a", 2}}}));
    EXPECT_EQ(all.TransitionBox, (Map{{"xmin", -1}}));
    // One entry for each of A, Omega, Theta and EndTime, keyed by the element's name.
    EXPECT_EQ(all.HarmExcit.size(), 4u);
    EXPECT_EQ(all.HarmExcit.at("Theta"), (Map{{"x", 3}}));
    EXPECT_EQ(all.PrescribedAcceleration, (Map{{"ax", 1}}));
    // Attributes of the PrescribedAcceleration element go to one map, its Coefficient rows to this
    // list in file order.
    EXPECT_EQ(all.AccelerationCoefficient,
              (std::vector<Map>{{{"time", 0}, {"cx", 1}}, {{"time", 1}, {"cx", 2}}}));
    // Reading goes on after the PrescribedAcceleration element.
    EXPECT_EQ(all.InitialVelocity, (Map{{"vz", 5}}));
}

TEST(ParseXMP, GeometryByBodyKind)
{
    // The same Geometry element is read differently for each body type: as rows of points, as
    // points with elements, or as plain numbers. Every body here carries something that its type
    // does not keep, so the test shows what is dropped as well as what is stored.
    Parsed p = ParseDocument(
        "<Component>"
        "<Body name=\"pts\" type=\"Point\" material=\"m\"><Geometry dp=\"1\">"
        "<Point x=\"1\"/><Particle x=\"9\"/><Point x=\"2\"/></Geometry>"
        "<Geometry><Point x=\"3\"/></Geometry></Body>"
        "<Body name=\"shell\" type=\"PointForShell\" material=\"m\"><Geometry thick=\"0.1\">"
        "<Point x=\"1\"/><Element n1=\"1\"/></Geometry></Body>"
        "<Body name=\"bar\" type=\"PointForBar\" material=\"m\"><Geometry area=\"2\">"
        "<Point x=\"1\"/><Element n1=\"1\"/><Element n1=\"2\"/></Geometry></Body>"
        "<Body name=\"block\" type=\"Block\" material=\"m\"><Geometry lx=\"1\" file=\"ignored.txt\"/>"
        "</Body>"
        "</Component>");
    ASSERT_TRUE(p.ok) << p.out << p.err;
    ASSERT_EQ(p->Bodies.size(), 4u);
    const CParseXMP::BodyProp& pts = p->Bodies[0];
    // Rows add up over both Geometry elements of the body, 1 and 2 from the first and 3 from the
    // second. The Particle row with x = 9 is skipped.
    EXPECT_EQ(pts.Points, (std::vector<Map>{{{"x", 1}}, {{"x", 2}}, {{"x", 3}}}));
    // The attribute dp is not stored for this body type.
    EXPECT_TRUE(pts.Geometry.empty());
    EXPECT_FALSE(pts.ElementBody);

    const CParseXMP::BodyProp& shell = p->Bodies[1];
    EXPECT_TRUE(shell.ElementBody);
    // A PointForShell body keeps its Geometry attributes, here the thickness, next to its points
    // and elements.
    EXPECT_EQ(shell.Geometry, (Map{{"thick", 0.1}}));
    EXPECT_EQ(shell.Points.size(), 1u);
    EXPECT_EQ(shell.Elements.size(), 1u);

    const CParseXMP::BodyProp& bar = p->Bodies[2];
    EXPECT_TRUE(bar.ElementBody);
    // A PointForBar body reads points and elements too, but its area attribute is not kept.
    EXPECT_TRUE(bar.Geometry.empty());
    EXPECT_EQ(bar.Points.size(), 1u);
    EXPECT_EQ(bar.Elements.size(), 2u);

    const CParseXMP::BodyProp& block = p->Bodies[3];
    EXPECT_EQ(block.Geometry, (Map{{"lx", 1}}));
    // For a Block the file attribute is neither taken as a point file nor refused as a bad number;
    // lx beside it is stored as usual.
    EXPECT_EQ(block.PointFile, "");
}

TEST(ParseXMP, BoundaryConditionsAndLoadCurves)
{
    // The four conditions cover a curve made of points, a constant, a harmonic and a point curve
    // that has no points.
    Parsed p = ParseDocument(OneBody(
        "<BoundaryCondition type=\"Velocity\" Direction=\"2\"><Member i=\"5\"/><Member i=\"7\"/>"
        "<Box xmin=\"0\" xmax=\"1\" ymin=\"0\" ymax=\"1\" zmin=\"0\" zmax=\"1\"/>"
        "<LoadCurve type=\"Point\" EndTime=\"5\"><Point t=\"0\" f=\"0\"/><Point t=\"1\" f=\"100\"/>"
        "<Point t=\"2\" f=\"0\"/></LoadCurve></BoundaryCondition>"
        "<BoundaryCondition type=\"Fixed\" Direction=\"3\"><Box xmin=\"0\" xmax=\"1\" ymin=\"2\""
        " ymax=\"3\" zmin=\"4\" zmax=\"5\"/><Member i=\"1\"/>"
        "<LoadCurve type=\"Constant\" EndTime=\"0.001\" Magnitude=\"10\"/></BoundaryCondition>"
        "<BoundaryCondition type=\"Force\" Direction=\"1\">"
        "<LoadCurve type=\"Harmonic\" Magnitude=\"2\" omega=\"3\" theta=\"4\"></LoadCurve>"
        "</BoundaryCondition>"
        "<BoundaryCondition type=\"Force\" Direction=\"1\"><LoadCurve type=\"Point\" EndTime=\"7\"/>"
        "</BoundaryCondition>"));
    ASSERT_TRUE(p.ok) << p.out << p.err;
    const auto& conditions = p->Bodies.at(0).BoundaryConditions;
    ASSERT_EQ(conditions.size(), 4u);

    EXPECT_EQ(conditions[0].Type, "Velocity");
    EXPECT_EQ(conditions[0].Direction, 2);
    // A condition selects its points by member numbers or by a box, not by both. In this one the
    // Member rows come first and the later Box is left out; in the next one the Box comes first
    // and the later Member is left out.
    EXPECT_EQ(conditions[0].Member, (std::vector<int>{5, 7}));
    EXPECT_FALSE(conditions[0].IsBox);
    EXPECT_TRUE(conditions[0].Box.empty());
    EXPECT_EQ(conditions[0].LoadCurve.Type, "Point");
    EXPECT_EQ(conditions[0].LoadCurve.CurvePoints.size(), 3u);
    // The attribute says 5, but the last curve point lies at t = 2 and that value is stored. The
    // end time of a curve with points follows from the points.
    EXPECT_EQ(conditions[0].LoadCurve.Parameter, (Map{{"EndTime", 2}}));

    EXPECT_EQ(conditions[1].Direction, 0);  // not read for this kind
    EXPECT_TRUE(conditions[1].IsBox);
    EXPECT_TRUE(conditions[1].Member.empty());
    EXPECT_EQ(conditions[1].Box,
              (Map{{"xmin", 0}, {"xmax", 1}, {"ymin", 2}, {"ymax", 3}, {"zmin", 4}, {"zmax", 5}}));
    EXPECT_EQ(conditions[1].LoadCurve.Parameter, (Map{{"EndTime", 0.001}, {"Magnitude", 10}}));
    EXPECT_TRUE(conditions[1].LoadCurve.CurvePoints.empty());

    EXPECT_EQ(conditions[2].LoadCurve.Parameter, (Map{{"Magnitude", 2}, {"omega", 3}, {"theta", 4}}));
    // Without any point there is nothing to derive the end from, so the attribute's 7 stays.
    EXPECT_EQ(conditions[3].LoadCurve.Parameter, (Map{{"EndTime", 7}}));
}

TEST(ParseXMP, PointFileNamesComeFromThisJobsFolder)
{
    const std::string folder = ScratchFolder();
    // The four bodies cover a bare file name, an absolute path, a path that starts with two
    // backslashes and a name with a drive letter. Just the first should get the job's folder put
    // in front; the others must come through unchanged.
    const std::string document =
        "<Orvantide><Component><Body name=\"b\" type=\"Point\" material=\"m\">"
        "<Geometry file=\"pts.txt\"/></Body>"
        "<Body name=\"abs\" type=\"Point\" material=\"m\"><Geometry file=\"/data/pts.txt\"/></Body>"
        "<Body name=\"back\" type=\"PointForFEM\" material=\"m\"><Geometry file=\"\\\\srv\\pts.txt\" dp=\"2\"/></Body>"
        "<Body name=\"drive\" type=\"Point\" material=\"m\"><Geometry file=\"D:pts.txt\"/></Body>"
        "</Component></Orvantide>";
    // File names the way a job finds them: with "/" folders, with "\" folders
    // (a plain file name on this system) and a bare name in the current folder.
    const struct
    {
        std::string input;
        std::string pointFile;
    } cases[] = {
        {folder + "a.xmp", folder + "pts.txt"},
        {"C:\\jobs\\a.xmp", "C:\\jobs\\pts.txt"},
        {"a.xmp", "pts.txt"},
    };
    // Two of the cases use names without a leading "/", which are looked up in the current folder.
    // The test moves into its scratch folder for them and goes back at the end, because the
    // current folder is shared by the whole process.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    for (const auto& c : cases) {
        // A name that begins with "/" is written as it is, any other into the scratch folder,
        // where the parser will look for it. On this system the backslashes of "C:\jobs\a.xmp" are
        // ordinary characters of a file name.
        WriteFile(c.input[0] == '/' ? c.input : folder + c.input, document);
        CParseXMP p;
        CaptureStreams capture;
        p.setFile(c.input);
        ASSERT_TRUE(p.parse()) << c.input << capture.Out() << capture.Err();
        ASSERT_EQ(p.Bodies.size(), 4u);
        // The folder is the part of the input name up to its last "/" or "\". So "C:\jobs\a.xmp"
        // gives "C:\jobs\pts.txt", while "a.xmp" has no folder part and leaves "pts.txt" alone.
        EXPECT_EQ(p.Bodies[0].PointFile, c.pointFile) << c.input;
        EXPECT_EQ(p.Bodies[1].PointFile, "/data/pts.txt");
        EXPECT_EQ(p.Bodies[2].PointFile, "\\\\srv\\pts.txt");
        EXPECT_EQ(p.Bodies[2].Geometry, (Map{{"dp", 2}}));
        EXPECT_EQ(p.Bodies[3].PointFile, "D:pts.txt");
        // The parser records just the name of the point file. None of the named files exists in
        // the scratch folder, and the parse succeeds all the same.
        EXPECT_TRUE(p.Bodies[0].Points.empty());
    }
    ASSERT_EQ(chdir(cwd), 0);
}

TEST(ParseXMP, LargePointListReadsEveryRow)
{
    std::string rows;
    const int n = 20000;
    // The longest row, with x = 19999, takes 37 characters including its line break, so 40 per row
    // is enough and the text is never moved while it grows.
    rows.reserve(static_cast<std::size_t>(n) * 40);
    for (int i = 0; i < n; ++i)
        rows += "<Point x=\"" + std::to_string(i) + "\" y=\"1\" z=\"2\" m=\"3\"/>\n";
    Parsed p = ParseDocument(OneBody("<Geometry>" + rows + "</Geometry>", "Point"));
    ASSERT_TRUE(p.ok) << p.out << p.err;
    ASSERT_EQ(p->Bodies.at(0).Points.size(), static_cast<std::size_t>(n));
    // Checking the last row as well as the count shows that the rows kept their order up to the
    // end.
    EXPECT_EQ(p->Bodies[0].Points.back().at("x"), n - 1);
}

// Every bad file fails with its one message, exactly once, on its stream.
TEST(ParseXMP, BadFilesFailWithTheirMessage)
{
    // Names the stream on which a message is expected. Unknown elements and settings that do not
    // fit together go to standard output; XML errors and missing or empty attributes go to
    // standard error.
    enum Stream { Out, Err };
    const struct
    {
        const char* file;
        Stream stream;
        // Compared letter for letter, so the spelling and the trailing spaces of the parser's
        // messages are part of the check. A change of wording there has to be repeated here.
        std::string text;
    } cases[] = {
        // the frame
        {"missing.xmp", Err, "Error: File " + Fixtures + "bad/missing.xmp does not exist !"},
        {"directory.xmp", Err, "Error: Cannot open the input file"},
        {"not_root.xmp", Err, "Can't find Orvantide element."},
        {"unknown_section.xmp", Out, "Can't find the Orvantide parameter Foo."},
        {"master_without_contact.xmp", Out, "Please enable contact when using multigrid computation"},
        {"master_no_enable.xmp", Out, "Please enable contact when using multigrid computation"},
        {"two_masters.xmp", Out, "Can't define two master grids in the same input file"},
        {"frag_two_bodies.xmp", Out,
         "The statistics of fragments can only be generated from single body! "},
        {"frag_no_interval.xmp", Out,
         "The time interval (StaFragTimeInterval) must be set to output the statistics of fragments! "},
        {"malformed.xmp", Err, "Opening and ending tag mismatch."},
        {"malformed_in_section.xmp", Err, "Opening and ending tag mismatch."},
        {"truncated.xmp", Err, "Premature end of document."},
        {"body_missing_material.xmp", Err, "Body must have 'material' attribute in line 4."},
        {"material_empty_name.xmp", Err, "Material must have not empty 'name' attribute in line 4."},
        {"header_name_without_value.xmp", Err, "Name mush have value in line 4."},
        {"component_empty_gridname.xmp", Err,
         "Component must have not empty 'GridName' attribute in line 3."},
        // components and bodies
        {"component_unknown_child.xmp", Out, "Can't find the Component parameter Foo."},
        {"body_unknown_child.xmp", Out, "Can't find the Body parameter Foo."},
        {"points_unknown_row.xmp", Out, "Can't find the Points parameter Foo."},
        {"elements_unknown_row.xmp", Out, "Can't find the Elements parameter Foo."},
        {"harmexcit_unknown_child.xmp", Out, "Can't find the HarmExcit parameter Foo."},
        {"prescribed_acceleration_unknown_child.xmp", Out,
         "Can't find the PrescribedAcceleration parameter Foo."},
        {"adaptive_split_without_value.xmp", Err, "AdaptiveSplit mush have value in line 5."},
        {"constrain_rigid_position_empty.xmp", Err,
         "ConstrainRigidPosition mush have value in line 5."},
        {"plane_constrain_missing_orientation.xmp", Err,
         "PlaneConstrian must have 'orientation_z' attribute in line 5."},
        {"geometry_empty_file.xmp", Err, "Geometry must have not empty 'file' attribute in line 5."},
        // boundary conditions and load curves
        {"bc_unknown_child.xmp", Out, "Can't find the BoundaryCondition parameter Foo."},
        {"bc_missing_direction.xmp", Err,
         "BoundaryCondition must have 'Direction' attribute in line 5."},
        {"loadcurve_unknown_row.xmp", Out, "Can't find the command Foo for load curve input."},
        {"loadcurve_missing_magnitude.xmp", Err, "LoadCurve must have 'Magnitude' attribute in line 6."},
        {"box_missing_bound.xmp", Err, "Box must have 'zmax' attribute in line 6."},
        // solution, output, grid, friction, detonation, material
        {"solution_unknown_child.xmp", Out, "Can't find the solution parameter Foo."},
        {"endtime_without_value.xmp", Err, "EndTime must have 'value' attribute in line 4."},
        {"output_unknown_child.xmp", Out, "Can't find the Output parameter Foo."},
        {"postprocessing_without_interval.xmp", Err,
         "PostProcessing must have 'time_interval' attribute in line 4."},
        {"timehistory_unknown_child.xmp", Out, "Can't find the Points parameter Foo."},
        {"grid_unknown_child.xmp", Out, "Can't find the Grid parameter Foo."},
        {"cell_without_type.xmp", Err, "Cell must have 'type' attribute in line 4."},
        {"friction_unknown_child.xmp", Out, "Can't find the Friction parameter Foo."},
        {"friction_missing_mat2.xmp", Err, "Coefficient must have 'mat2' attribute in line 4."},
        {"detonation_point.xmp", Out, "Can't find the Detonation parameter Point."},
        {"detonation_item_without_type.xmp", Err, "Item must have 'type' attribute in line 4."},
        {"material_density.xmp", Out, "Can't find the Material parameter Density."},
        {"reference_density_empty.xmp", Err,
         "ReferenceDensity must have not empty 'value' attribute in line 4."},
    };
    for (const auto& c : cases) {
        // Parser and capture are new in every round, so neither records nor text of one bad file
        // can reach the next.
        CParseXMP p;
        CaptureStreams capture;
        p.setFile(Fixtures + "bad/" + c.file);
        const bool ok = p.parse();
        EXPECT_FALSE(ok) << c.file;
        // The parser ends its message with one line break. Since the whole text of the stream is
        // compared, a repeated message or an additional one fails the test, and the line after the
        // comparison demands that the other stream stays empty.
        const std::string expected = c.text + "\n";
        EXPECT_EQ(c.stream == Out ? capture.Out() : capture.Err(), expected) << c.file;
        EXPECT_EQ(c.stream == Out ? capture.Err() : capture.Out(), "") << c.file;
    }
}

// A parse that fails part-way keeps what was read before the failure.
TEST(ParseXMP, FailedBodyIsDroppedEarlierBodiesStay)
{
    Parsed p = ParseDocument("<Component><Body name=\"a\" type=\"Block\" material=\"m\"/>"
                             "<Body name=\"b\" type=\"Block\" material=\"m\"><Foo/></Body></Component>");
    EXPECT_FALSE(p.ok);
    // The first body is complete and stays. The second fails on its child Foo, so a body must
    // enter the list only after its children have been read.
    ASSERT_EQ(p->Bodies.size(), 1u);
    EXPECT_EQ(p->Bodies[0].Name, "a");
    // The component was still open when its body failed, so it is not counted, although Bodies
    // already holds a record from it. After a failed parse the two need not agree.
    EXPECT_EQ(p->ComponentNum, 0);
}

// Covers values that are present but cannot be used: texts, numbers out of range, codes outside
// their list, negative times, unknown variable names and repeated definitions. A refused -1
// matters most for unsigned targets: CoupleFEM_MPM accepts 0 to 4294967295, and a plain conversion
// of -1 to 32 bits would land on exactly that upper bound.
TEST(ParseXMP, NumbersSwitchesAndCodesAreCheckedWhereTheyAreRead)
{
    const struct
    {
        const char* document;
        // True if the content of an attribute was refused. Repeated elements and a material
        // defined twice are errors of structure: they make the parse fail too, but ValueError
        // stays false.
        bool valueError;
        // The offending value is quoted at the end in many of the messages. The quote is not
        // always the text of the file: a restart interval of -1e-6 comes back as '-1e-06'. A whole
        // number that is too large, such as 1e10 for normal_vector_weight, is reported as not an
        // integer.
        std::string message;
    } cases[] = {
        // A text, an empty value or an overflowing integer is no longer 0.
        {"<Solution><LimitVelocity max=\"abc\"/></Solution>", true,
         "*** Input Error *** LimitVelocity max is not a finite number: 'abc'"},
        {"<Contact enable=\"on\"/>", true, "*** Input Error *** Contact enable is not a finite number: 'on'"},
        {"<Contact enable=\"-1\"/>", true, "*** Input Error *** Contact enable must be one of 0, 1: '-1'"},
        {"<Contact enable=\"1\" ContactType=\"-1\"/>", true,
         "*** Input Error *** Contact ContactType must be between 0 and 255: '-1'"},
        {"<Solution><Warn level=\"99999999999999999999\"/></Solution>", true,
         "*** Input Error *** Warn level is not an integer: '99999999999999999999'"},
        {"<Solution><Warn level=\"2.5\"/></Solution>", true, "*** Input Error *** Warn level is not an integer: '2.5'"},
        {"<Solution><Warn level=\"-1\"/></Solution>", true,
         "*** Input Error *** Warn level must be between 0 and 65535: '-1'"},
        {"<Solution><FEMSetting CoupleFEM_MPM=\"-1\"/></Solution>", true,
         "*** Input Error *** FEMSetting CoupleFEM_MPM must be between 0 and 4294967295: '-1'"},
        {"<Component normal_vector_weight=\"1e10\"/>", true,
         "*** Input Error *** Component normal_vector_weight is not an integer: '1e10'"},
        // Switches are 0 or 1.
        {"<Solution RequestFDM=\"1e30\"/>", true, "*** Input Error *** Solution RequestFDM is not an integer: '1e30'"},
        {"<Solution RequestFDM=\"2\"/>", true, "*** Input Error *** Solution RequestFDM must be one of 0, 1: '2'"},
        {"<Solution><BanerjeeWay value=\"true\"/></Solution>", true,
         "*** Input Error *** BanerjeeWay value is not a finite number: 'true'"},
        {"<Component><Body name=\"b\" type=\"Block\" material=\"m\"><ConstrainRigidPosition value=\"yes\"/>"
         "</Body></Component>",
         true, "*** Input Error *** ConstrainRigidPosition value is not a finite number: 'yes'"},
        // Codes outside their lists.
        {"<Solution><Volume update_type=\"5\"/></Solution>", true,
         "*** Input Error *** Volume update_type must be one of 0, 1, 2, 3, 4: '5'"},
        {"<Output><GridLineResults normal=\"-1\"/></Output>", true,
         "*** Input Error *** GridLineResults normal must be one of 0, 1, 2: '-1'"},
        {"<Output><ProfileLineResults normal=\"2.5\"/></Output>", true,
         "*** Input Error *** ProfileLineResults normal must be one of 0, 1, 2: '2.5'"},
        // The step factor: explicit solvers above 1 are unstable.
        {"<Solution><TimeStep factor=\"1.5\"/></Solution>", true,
         "*** Input Error *** TimeStep factor must be at most 1 for an explicit solver: '1.5'"},
        {"<Solution Integration=\"implicit\"><TimeStep factor=\"150\"/></Solution>", true,
         "*** Input Error *** TimeStep factor must be at most 100 for the implicit solver: '150'"},
        // An Integration text of neither solver.
        {"<Solution Integration=\"Implicit\"><TimeStep factor=\"5\"/></Solution>", true,
         "*** Input Error *** Solution Integration must be a text beginning with expl (explicit) or impl (implicit): "
         "'Implicit'"},
        {"<Solution Integration=\"\"/>", true,
         "*** Input Error *** Solution Integration must be a text beginning with expl (explicit) or impl (implicit): ''"},
        // Elements that hold one value.
        {"<Header><Name value=\"a\"/></Header><Header><Name value=\"b\"/></Header>", false,
         "*** Input Error *** Header has more than one Name element (line 3)"},
        {"<Material name=\"m\"><ReferenceDensity value=\"1\"/><ReferenceDensity value=\"2\"/></Material>", false,
         "*** Input Error *** Material m has more than one ReferenceDensity element (line 3)"},
        {"<Material name=\"m\"><EquationOfState type=\"Gruneisen\"/><EquationOfState type=\"JWL\"/></Material>",
         false, "*** Input Error *** Material m has more than one EquationOfState element (line 3)"},
        {"<Material name=\"m\"/><Material name=\"m\"/>", false, "*** Input Error *** Material m is defined twice (line 3)"},
        // Times, coefficients and names that no run can take.
        {"<Output><Console print_time=\"-1\"/></Output>", true,
         "*** Input Error *** Console print_time must not be negative: '-1'"},
        {"<Output><Restart time_interval=\"-1e-6\"/></Output>", true,
         "*** Input Error *** Restart time_interval must not be negative: '-1e-06'"},
        {"<Friction><Coefficient value=\"-0.5\" mat1=\"a\" mat2=\"b\"/></Friction>", true,
         "*** Input Error *** Friction Coefficient value must not be negative: '-0.5'"},
        {"<Detonation><Item type=\"plane\" time=\"-2\"/></Detonation>", true,
         "*** Input Error *** Detonation Item time must not be negative: '-2'"},
        {"<Output><PostProcessing time_interval=\"1\" var=\"pres|SEQV\"/></Output>", true,
         "*** Input Error *** PostProcessing var names no output variable: 'SEQV' (line 3); the name is 'seqv'"},
        {"<Output><TimeHistory var=\"vx\"/></Output>", true,
         "*** Input Error *** TimeHistory var names no output variable: 'vx' (line 3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        Parsed p = ParseDocument(c.document);
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p->ValueError, c.valueError);
        // Both streams are searched together, and a part of the text is enough. This test is about
        // the wording, not about the stream or the number of messages, which
        // BadFilesFailWithTheirMessage checks.
        EXPECT_NE((p.out + p.err).find(c.message), std::string::npos) << p.out << p.err;
    }
    // The step factor of the implicit solver may exceed 1; 1 is the explicit bound.
    Parsed implicit = ParseDocument("<Solution Integration=\"implicit\"><TimeStep factor=\"5\"/></Solution>");
    EXPECT_TRUE(implicit.ok) << implicit.out;
    // No Integration is given, so the explicit default applies. Exactly 1 is still accepted, where
    // the table above has 1.5 refused; the implicit solver takes 5 here and refuses 150.
    Parsed explicitOne = ParseDocument("<Solution><TimeStep factor=\"1\"/></Solution>");
    EXPECT_TRUE(explicitOne.ok) << explicitOne.out;
}

TEST(ParseXMP, EmptyNumbersAreRefusedNamingElementAttributeAndLine)
{
    // The empty value stands on the third line of the file.
    const struct
    {
        // A label for the failure trace, not used in any comparison.
        const char* kind;
        std::string document;
        // Holds the element and the attribute; the loop adds the common beginning and end of the
        // message.
        std::string message;
    } cases[] = {
        {"body velocity", OneBody("<InitialVelocity vx=\"\" vy=\"0\" vz=\"0\"/>"), "InitialVelocity vx"},
        {"body size", OneBody("<Geometry dp=\"0.001\" Outer_Radius=\"\" height=\"0.01\"/>", "Cylinder"),
         "Geometry Outer_Radius"},
        {"body density", OneBody("", "Block", " density=\"\""), "Body density"},
        {"prescribed velocity", OneBody("<PrescribedVelocity vx=\"1\" vy=\"\"/>"), "PrescribedVelocity vy"},
        {"load curve point", OneBody("<BoundaryCondition type=\"Force\" Direction=\"1\"><LoadCurve type=\"Point\">"
                                     "<Point t=\"0\" f=\"\"/></LoadCurve></BoundaryCondition>"),
         "Point f"},
        {"grid face", "<Grid><Cell type=\"regular\"><YMin value=\"\" boundary=\"1\"/></Cell></Grid>", "YMin value"},
        {"grid attribute", "<Grid mass_cutoff=\"\"><Cell type=\"regular\"/></Grid>", "Grid mass_cutoff"},
        {"moving grid", "<Grid><MovingGrid enable=\"1\" x_min=\"\"/></Grid>", "MovingGrid x_min"},
        {"strength constant", "<Material name=\"m\"><StrengthModel type=\"IsoElastic\" Young=\"\"/></Material>",
         "StrengthModel Young"},
        {"equation of state", "<Material name=\"m\"><EquationOfState type=\"Gruneisen\" C0=\"\"/></Material>",
         "EquationOfState C0"},
        {"failure model", "<Material name=\"m\"><FailureModel type=\"PlaStrain\" value=\"\"/></Material>",
         "FailureModel value"},
        {"solution switch", "<Solution near_boundary_stop=\"\"/>", "Solution near_boundary_stop"},
        {"time step", "<Solution><TimeStep factor=\"\"/></Solution>", "TimeStep factor"},
        {"gravity", "<Solution><Gravity az=\"\"/></Solution>", "Gravity az"},
        {"rigid wall", "<Solution><FEMSetting><RigidWall RigidnDir=\"\"/></FEMSetting></Solution>",
         "RigidWall RigidnDir"},
        {"contact", "<Contact enable=\"1\" min_distance=\"\"/>", "Contact min_distance"},
        {"output line", "<Output><GridLineResults normal=\"0\" x=\"\"/></Output>", "GridLineResults x"},
        {"time history point", "<Output><TimeHistory var=\"pres\"><Point x=\"0\" y=\"\" z=\"0\"/></TimeHistory></Output>",
         "Point y"},
        {"detonation", "<Detonation><Item type=\"point\" time=\"0\" x=\"1\" y=\"2\" z=\"\"/></Detonation>", "Item z"},
        {"work plane", "<WorkPlane name=\"w\" r0x=\"\"/>", "WorkPlane r0x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Parsed p = ParseDocument(c.document);
        EXPECT_FALSE(p.ok);
        EXPECT_TRUE(p->ValueError);
        EXPECT_NE(p.out.find("*** Input Error *** " + c.message + " has no value: it must be a number (line 3)\n"),
                  std::string::npos)
            << p.out << p.err;
    }
    // The line is the element's own.
    Parsed later = ParseDocument("<Solution>\n<TimeStep factor=\"0.5\"/>\n<Gravity ax=\"0\" az=\"\"/>\n</Solution>");
    EXPECT_FALSE(later.ok);
    EXPECT_NE(later.out.find("*** Input Error *** Gravity az has no value: it must be a number (line 5)\n"),
              std::string::npos)
        << later.out;
}

TEST(ParseXMP, ElementsThatMayOccurOnceAreRefusedWhenRepeated)
{
    // Each element, twice under one parent: the document around the pair,
    // the pair's element (first as given, then again on the next line) and
    // the parent the message names.
    const std::string cell = "<Grid><Cell type=\"regular\">";
    const struct
    {
        std::string before;
        std::string element;
        std::string after;
        // The parent as the message writes it. Materials and bodies are named together with their
        // own name, "Material m" and "Body b", while the other parents appear by element name
        // alone, even if they have attributes.
        std::string parent;
    } cases[] = {
        {"<Grid>", "<Cell type=\"regular\"/>", "</Grid>", "Grid"},
        {"<Grid>", "<DynamicCell enable=\"1\"/>", "</Grid>", "Grid"},
        {cell, "<DCell dx=\"1\" dy=\"1\" dz=\"1\"/>", "</Cell></Grid>", "Cell"},
        {cell, "<XMin value=\"0\" boundary=\"0\"/>", "</Cell></Grid>", "Cell"},
        {cell, "<XMax value=\"1\" boundary=\"0\"/>", "</Cell></Grid>", "Cell"},
        {cell, "<YMin value=\"0\" boundary=\"0\"/>", "</Cell></Grid>", "Cell"},
        {cell, "<YMax value=\"1\" boundary=\"0\"/>", "</Cell></Grid>", "Cell"},
        {cell, "<ZMin value=\"0\" boundary=\"0\"/>", "</Cell></Grid>", "Cell"},
        {cell, "<ZMax value=\"1\" boundary=\"0\"/>", "</Cell></Grid>", "Cell"},
        {"<Solution>", "<TimeStep factor=\"0.5\"/>", "</Solution>", "Solution"},
        {"<Solution>", "<EndTime value=\"1e-5\"/>", "</Solution>", "Solution"},
        {"<Solution>", "<Implicit newton_eps=\"1e-4\"/>", "</Solution>", "Solution"},
        {"<Solution>", "<LimitVelocity max=\"100\"/>", "</Solution>", "Solution"},
        {"<Solution>", "<Volume update_type=\"0\"/>", "</Solution>", "Solution"},
        {"<Solution>", "<EnergyFraction value=\"0.1\"/>", "</Solution>", "Solution"},
        {"<Solution>", "<FEMSetting CoupleFEM_MPM=\"0\"/>", "</Solution>", "Solution"},
        // The finite element step holds one rigid wall.
        {"<Solution><FEMSetting>", "<RigidWall RigidnDir=\"1\" RigidCoor=\"0\"/>", "</FEMSetting></Solution>",
         "FEMSetting"},
        {"<Solution>", "<ContactAlgorithm value=\"1\"/>", "</Solution>", "Solution"},
        {"<Solution>", "<BanerjeeWay value=\"1\"/>", "</Solution>", "Solution"},
        {"<Solution>", "<OpenMPSetting nthread=\"1\"/>", "</Solution>", "Solution"},
        {"<Output>", "<Console print_time=\"1e-6\"/>", "</Output>", "Output"},
        {"<Output>", "<PostProcessing time_interval=\"1e-6\"/>", "</Output>", "Output"},
        {"<Output>", "<Restart time_interval=\"1e-6\"/>", "</Output>", "Output"},
        {"<Output>", "<Statistics memory=\"1\"/>", "</Output>", "Output"},
        {"<Output>", "<BoundaryForce Output=\"1\"/>", "</Output>", "Output"},
        {"<Header>", "<Unit length=\"mm\"/>", "</Header>", "Header"},
        {"<Header>", "<Heading value=\"a\"/>", "</Header>", "Header"},
        {"<Header>", "<Description value=\"a\"/>", "</Header>", "Header"},
        {"<Material name=\"m\">", "<ReferenceDensity value=\"1\"/>", "</Material>", "Material m"},
        {"<Material name=\"m\">", "<StrengthModel type=\"Rigid\"/>", "</Material>", "Material m"},
        {"<Component><Body name=\"b\" type=\"Block\" material=\"m\">", "<AdaptiveSplit value=\"1\"/>",
         "</Body></Component>", "Body b"},
        {"<Component><Body name=\"b\" type=\"Block\" material=\"m\">", "<ConstrainRigidPosition value=\"1\"/>",
         "</Body></Component>", "Body b"},
        {"<Component><Body name=\"b\" type=\"Block\" material=\"m\">",
         "<PlaneConstrian enable=\"1\" orientation_x=\"0\" orientation_y=\"0\" orientation_z=\"1\"/>",
         "</Body></Component>", "Body b"},
        {"<Component><Body name=\"b\" type=\"Block\" material=\"m\">", "<BodyContrl NoOutput=\"1\"/>",
         "</Body></Component>", "Body b"},
        {"<Component><Body name=\"b\" type=\"Block\" material=\"m\"><BoundaryCondition type=\"Fixed\">",
         "<Box xmin=\"0\" xmax=\"1\" ymin=\"0\" ymax=\"1\" zmin=\"0\" zmax=\"1\"/>",
         "</BoundaryCondition></Body></Component>", "BoundaryCondition"},
        {"<Component><Body name=\"b\" type=\"Block\" material=\"m\"><BoundaryCondition type=\"Force\" Direction=\"1\">",
         "<LoadCurve type=\"Constant\" Magnitude=\"1\"/>", "</BoundaryCondition></Body></Component>",
         "BoundaryCondition"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        // Cuts the element name out of the text. In "<TimeStep factor=..." the first space is at
        // position 9, so 8 characters from position 1 give "TimeStep". The slash and the bracket
        // are in the search set so that an element without attributes would work too.
        const std::string name = c.element.substr(1, c.element.find_first_of(" />") - 1);
        // Once is read.
        Parsed single = ParseDocument(c.before + c.element + c.after);
        // Just the absence of the repeat message is checked, not the success of the parse, so a
        // document that is refused for another reason would not fail here.
        EXPECT_EQ(single.out.find("more than one"), std::string::npos) << single.out << single.err;
        Parsed twice = ParseDocument(c.before + c.element + "\n" + c.element + c.after);
        EXPECT_FALSE(twice.ok);
        EXPECT_NE((twice.out + twice.err)
                      .find("*** Input Error *** " + c.parent + " has more than one " + name + " element (line 4)"),
                  std::string::npos)
            << twice.out << twice.err;
    }
    // Once in each of two parents is once.
    Parsed grids = ParseDocument("<Grid name=\"a\"><Cell type=\"regular\"><DCell dx=\"1\" dy=\"1\" dz=\"1\"/></Cell>"
                                 "</Grid><Grid name=\"b\"><Cell type=\"regular\"><DCell dx=\"2\" dy=\"2\" dz=\"2\"/>"
                                 "</Cell></Grid>");
    EXPECT_TRUE(grids.ok) << grids.out << grids.err;
}
