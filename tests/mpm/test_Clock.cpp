/*
 * Checks the clock, the start banner and the platform helpers against exact numbers and texts. The
 * clock tests run on a hand-set tick counter, 1000 ticks to the second, so elapsed times follow
 * from the test's own additions and not from real waiting. Printed text is caught by swapping a
 * stream's buffer for a local one, which has to be swapped back before the local one dies. The
 * interrupt flag, the time source and the stream buffers are process-wide, so each test that
 * changes one restores it.
 */
#include "domain/GZFile.h"
#include "mpm/Clock.h"
#include "mpm/Platform.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <csignal>
#include <cstring>
#include <iostream>
#include <new>
#include <sstream>
#include <string>

namespace {

// Drives the process clock by hand for the duration of a test.
class FakeTime : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lambda holds this fixture's address, so TearDown has to replace it before the
        // fixture is destroyed.
        ProcessClock::SetSource([this] { return now; });
    }
    void TearDown() override { ProcessClock::SetSource({}); }

    std::uint32_t now = 1000;
};

struct CaptureCout
{
    // Reads buf while initializing old, so buf must stay declared before old: members are built in
    // declaration order.
    CaptureCout() : old(std::cout.rdbuf(buf.rdbuf())) {}
    ~CaptureCout() { std::cout.rdbuf(old); }
    std::string Text() const { return buf.str(); }
    std::ostringstream buf;
    std::streambuf* old;
};

} // namespace

TEST_F(FakeTime, StopResumeAndQuery)
{
    Clock c;
    c.Start();
    now += 1500;
    c.Stop();
    c.Resume();
    EXPECT_DOUBLE_EQ(c.ElapsedTime(), 1.5);
    // The stopped mark stays: the running interval counts at the next Stop.
    now += 500;
    EXPECT_DOUBLE_EQ(c.ElapsedTime(), 1.5);
    c.Stop();
    // 1500 ticks from the first interval plus 500 from the resumed one give 2000, or 2.0 s.
    EXPECT_DOUBLE_EQ(c.ElapsedTime(), 2.0);

    Clock running;
    running.Start();
    now += 250;
    EXPECT_DOUBLE_EQ(running.ElapsedTime(), 0.25);
    EXPECT_FALSE(running.Stopped);
}

TEST_F(FakeTime, MisuseIsReportedAndCarriedOut)
{
    Clock c;
    std::string text;
    {
        CaptureCout cap;
        c.Stop();
        c.Resume();
        c.ElapsedTime();
        text = cap.Text();
    }
    EXPECT_NE(text.find("\n*** Error *** In Clock :: Stop() : Method Start() must have been called before.\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n*** Error *** In Clock :: Resume() : Method Start() must have been called before.\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n*** Error *** In Clock :: ElapsedTime() : Method Start() must have been called before.\n"),
              std::string::npos);
    // Stop without Start adds the ticks since the clock's origin.
    EXPECT_DOUBLE_EQ(c.Accumulated, 1000.0);

    Clock d;
    d.Start();
    CaptureCout cap;
    d.Resume();
    // The whole output is compared, so the spacing counts: this message has "Clock::Resume()", the
    // missing-Start one "Clock :: Resume()".
    EXPECT_EQ(cap.Text(), "\n*** Error *** In Clock::Resume() : Method Stop() must have been called before.\n");
}

TEST_F(FakeTime, SerializeWritesEightBytesAndRestores)
{
    const std::string path = ::testing::TempDir() + "clock.xq";
    Clock c;
    c.Start();
    now += 4321;
    c.Stop();
    {
        CDatabaseFile db;
        ASSERT_TRUE(db.Open(path, CGZFile::Write));
        EXPECT_TRUE(c.Serialize(db));
        EXPECT_EQ(db.BufferedLength(), 8u);
        ASSERT_TRUE(db.Close());
    }
    gzFile f = gzopen(path.c_str(), "rb");
    // Larger than the expected 8 bytes, so a file with extra data gives a higher count and fails.
    unsigned char raw[16];
    EXPECT_EQ(gzread(f, raw, sizeof raw), 8);
    gzclose(f);
    double v;
    std::memcpy(&v, raw, 8);
    // The file holds raw ticks, not seconds.
    EXPECT_EQ(v, 4321.0);

    Clock r;
    CDatabaseFile db;
    ASSERT_TRUE(db.Open(path, CGZFile::Read));
    EXPECT_TRUE(r.Unserialize(db));
    now += 100;
    // A restored clock is stopped: the 100 ticks since the restore do not count.
    EXPECT_DOUBLE_EQ(r.ElapsedTime(), 4.321);
    CaptureCout cap;
    r.Resume(); // no complaint after a restore
    now += 1000;
    r.Stop();
    EXPECT_EQ(cap.Text(), "");
    // 4321 stored ticks plus the 1000 after Resume.
    EXPECT_DOUBLE_EQ(r.ElapsedTime(), 5.321);
}

TEST(Banner, FrameLinesAre68Wide)
{
    std::ostringstream log;
    std::string console;
    {
        CaptureCout cap;
        PrintBanner(log);
        console = cap.Text();
    }
    EXPECT_EQ(console, log.str());
    std::istringstream in(log.str());
    std::string line;
    int framed = 0;
    bool sawVersion = false, sawDate = false;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        ++framed;
        // getline strips the newline, so 68 counts visible characters only.
        EXPECT_EQ(line.size(), 68u) << "'" << line << "'";
        EXPECT_EQ(line.front(), '*');
        EXPECT_EQ(line.back(), '*');
        sawVersion |= line.find("Version         : 1.1.0 ($Rev: 2167 $)") != std::string::npos;
        sawDate |= line.find("Compiled Date   : ") != std::string::npos;
    }
    EXPECT_EQ(framed, 14 + 13);
    EXPECT_TRUE(sawVersion);
    EXPECT_TRUE(sawDate);
    EXPECT_NE(log.str().find("*    Tolva - Three Dimensional Material Point Method code for      *\n"), std::string::npos);
}

TEST(Platform, MemoryQueryReadsTheOwnProcess)
{
    // Read before the peak: memory growing between the two calls can then only raise the peak.
    const std::size_t cur = Platform::CurrentResidentBytes();
    const std::size_t peak = Platform::PeakResidentBytes();
    EXPECT_GT(cur, 0u);
    EXPECT_GE(peak, cur);
}

TEST(Platform, InterruptSetsTheFlag)
{
    Platform::SetInterruptRequested(false);
    // Must precede the raise, since SIGINT's default action ends the process.
    Platform::InstallInterruptHandler();
    std::raise(SIGINT);
    EXPECT_TRUE(Platform::InterruptRequested());
    Platform::SetInterruptRequested(false);
}

TEST(Platform, OutOfMemoryHandlerPrintsAndThrows)
{
    std::ostringstream err;
    std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
    // EXPECT_THROW catches what is thrown and carries on, so the next line gives cerr its buffer
    // back even on failure.
    EXPECT_THROW(Platform::OutOfMemoryHandler(), std::bad_alloc);
    std::cerr.rdbuf(old);
    EXPECT_EQ(err.str(), "*** Error *** Memory exhausted !    Reduce the number of particles or/and grid cells.");
}
