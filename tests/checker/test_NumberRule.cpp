// One table of number texts through both programs: the checker with the
// shipped specification and the solver's input reader must give every text
// the same verdict, so that an input the checker passes is one the solver
// reads (and the other way round).

#include "CheckerTestUtil.h"

#include "input/ParseXMP.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

using checkertest::ReadFile;
using checkertest::ScratchFolder;
using checkertest::WriteFile;

namespace {

const std::string Source = ORVANTIDE_SOURCE_DIR;

// The checker's verdict on the file, with its message.
bool CheckerPasses(const std::string& file, std::string& message)
{
    std::ostringstream out, err;
    CScrutel checker(QString::fromStdString(Source + "/apps/checker"), file);
    checker.setStreams(out, err);
    const bool ok = checker.check();
    message = out.str() + err.str();
    return ok;
}

// The solver's reader's verdict on the file, with what it printed.
bool SolverReads(const std::string& file, std::string& message)
{
    std::ostringstream out;
    std::streambuf* coutBuf = std::cout.rdbuf(out.rdbuf());
    std::streambuf* cerrBuf = std::cerr.rdbuf(out.rdbuf());
    CParseXMP parser;
    parser.setFile(file);
    const bool ok = parser.parse();
    std::cout.rdbuf(coutBuf);
    std::cerr.rdbuf(cerrBuf);
    message = out.str();
    return ok;
}

} // namespace

TEST(NumberRule, CheckerAndSolverGiveEveryNumberTextTheSameVerdict)
{
    const struct
    {
        const char* Text;
        bool Number;
    } cases[] = {
        {"7", true},        {"-1.5e-3", true},  {"+.5", true},      {"1E+5", true},    {"1.", true},
        {"0.25", true},     {" 7 ", true},      {"2147483648", true}, {"-0", true},    {"1e308", true},
        {"1e", false},      {"1e+", false},     {"1.5e-", false},   {".", false},      {"-", false},
        {"+", false},       {"1e400", false},   {"-1e400", false},  {"1e-400", false}, {"1.5e2.5", false},
        {"e", false},       {"0x10", false},    {"inf", false},     {"nan", false},    {"1,5", false},
        {"1 2", false},     {"1e5e3", false},   {"++1", false},     {"1..2", false},   {"abc", false},
        {"", false},        {" ", false},       {"1X", false},      {"1d5", false},
    };
    const std::string model = ReadFile(Source + "/data/TestDatabase/Level-1/free_flight/free_flight.xmp");
    // A value any number suits: the gravity's x component.
    const std::string velocity = "<Gravity ax=\"0\"";
    ASSERT_NE(model.find(velocity), std::string::npos);
    const auto folder = ScratchFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.Text + "'");
        std::string text = model;
        text.replace(text.find(velocity), velocity.size(), std::string("<Gravity ax=\"") + c.Text + "\"");
        const std::string file = (folder / "case.xmp").string();
        WriteFile(file, text);
        std::string checkerSays, solverSays;
        EXPECT_EQ(CheckerPasses(file, checkerSays), c.Number) << checkerSays;
        EXPECT_EQ(SolverReads(file, solverSays), c.Number) << solverSays;
    }
}
