// The stopwatch's figures, on a clock the test moves by hand.
#include "diagnostics/IxProfiler.h"

#include <gtest/gtest.h>

#include <thread>

namespace ix {
namespace {

class ProfilerFigures : public ::testing::Test {
 protected:
  uint32_t now = 0;
  TIxProfiler p{[this] { return now; }};
};

TEST_F(ProfilerFigures, IntervalAndSeconds) {
  struct Case {
    uint32_t start, end;
    const char* seconds;
  };
  // clang-format off
  const Case cases[] = {
      {1000, 1000, "0.000"},     {1000, 1001, "0.001"},     {0, 999, "0.999"},      {5, 1005, "1.000"},
      {0, 61234, "61.234"},      {0xFFFFFF00u, 0x100, "0.512"},  // the tick counter wrapped
      {0, 0xFFFFFFFFu, "4294967.295"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    now = c.start;
    p.Start();
    now = c.end;
    EXPECT_EQ(p.ElapsedMiliSecond(), c.end - c.start);
    p.Stop();
    EXPECT_EQ(p.StartTick(), c.start);
    EXPECT_EQ(p.EndTick(), c.end);
    EXPECT_EQ(p.Tick(), c.end - c.start);
    EXPECT_EQ(p.Second(), c.seconds);
  }
}

TEST_F(ProfilerFigures, BytesPerSecond) {
  struct Case {
    uint32_t ms;
    int64_t bytes;
    const char* rate;
  };
  // clang-format off
  const Case cases[] = {
      {1000, 4096, "4096"},  {250, 1000, "4000"},  {3, 1, "333"},  {3, 2, "667"},  // rounded, not cut
      {0, 5, "5000"},  // no time passed: counted as one millisecond
      {1, 0, "0"},      {7, -7000, "-1000000"},
      {1, int64_t{1} << 52, "4503599627370496000"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    now = 0;
    p.Start();
    now = c.ms;
    p.Stop();
    EXPECT_EQ(p.BytesPerSec(c.bytes), c.rate);
  }
}

TEST_F(ProfilerFigures, LapsLogTheirSecondsAndStartAgain) {
  p.Start();
  now = 1500;
  p.Lap();
  now = 1750;
  EXPECT_EQ(p.ElapsedMiliSecond(), 250u);  // measured from the lap, not from the first start
  p.Lap("parse");
  now = 1750;
  p.Lap("");
  EXPECT_EQ(p.Log(), (std::vector<std::string>{"1.500", "0.250 parse", "0.000 "}));
  EXPECT_EQ(p.StartTick(), 1750u);
}

TEST(ProfilerClock, RealClockMovesForward) {
  TIxProfiler p;
  p.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  p.Stop();
  EXPECT_GE(p.Tick(), 20u);
  EXPECT_LT(p.Tick(), 5000u);
}

}  // namespace
}  // namespace ix
