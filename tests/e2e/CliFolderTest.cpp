// sentrova-cli info and search given a long-record folder: one line per file with its time
// range, the gap where the recording paused, hits across every file (one cut by a rotation)
// with file, index and time, and what was left out said on standard error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture/IxRawData.h"
#include "support/RunProgram.h"

namespace ix {
namespace {

using ix::testing::RunProgram;
namespace fs = std::filesystem;
using G = TIxDSVDataGenerator;
using Words = std::vector<uint16_t>;

Words Stamp(int h, int n, int s) {
  return {G::Gen_TimeStamp_y(26), G::Gen_TimeStamp_m(12), G::Gen_TimeStamp_d(13),
          G::Gen_TimeStamp_h(h),  G::Gen_TimeStamp_n(n),  G::Gen_TimeStamp_s(s)};
}
Words Text(int line, const std::string& text) {
  Words w;
  for (char c : text) w.push_back(G::Gen_DATA(line, false, false, static_cast<uint8_t>(c)));
  return w;
}
Words Idle(int ch, int ms) { return {G::Gen_IDLE_1msec_h(ch, ms), G::Gen_IDLE_1msec_l(ch, ms)}; }
Words Cat(std::initializer_list<Words> parts) {
  Words w;
  for (const auto& p : parts) w.insert(w.end(), p.begin(), p.end());
  return w;
}

class CliFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("sentrova-cli-folder-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The device's answer "ERR" is cut by the rotation between the first two files; the
    // recording paused for an hour before the third.
    Write("2026-12-13_09_00_00_000.SVDAT", Cat({Stamp(9, 0, 0), Text(0, "AT"), Idle(0, 250), Text(1, "OK"),
                                                Stamp(9, 0, 1), Text(0, "AT"), Idle(0, 1500), Text(1, "E")}));
    Write("2026-12-13_09_00_01_500.SVDAT", Cat({Text(1, "RR"), Stamp(9, 0, 2), Text(0, "ATZ")}));
    Write("2026-12-13_10_00_00_000.SVDAT", Cat({Stamp(10, 0, 0), Idle(1, 20), Text(3, "ERR")}), true);
    Write("readme.txt", {0x0141});
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const std::string& name, const Words& words, bool cut = false) {
    std::ofstream out(dir_ / name, std::ios::binary);
    for (uint16_t w : words) out.put(static_cast<char>(w & 0xFF)).put(static_cast<char>(w >> 8));
    if (cut) out.put('\x45');
  }
  fs::path dir_;
};

TEST_F(CliFolder, InfoListsTheFilesTheTotalsAndTheGap) {
  const auto r = RunProgram("sentrova-cli", {"info", dir_.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "2026-12-13_09_00_00_000.SVDAT  first 26/12/13 09:00:00  last 26/12/13 09:00:01  words 23  "
            "ends cleanly\n"
            "2026-12-13_09_00_01_500.SVDAT  first 26/12/13 09:00:02  last 26/12/13 09:00:02  words 11  "
            "ends cleanly\n"
            "2026-12-13_10_00_00_000.SVDAT  first 26/12/13 10:00:00  last 26/12/13 10:00:00  words 11  "
            "ends in the middle of a word\n"
            "files 3  words 45  bytes 91\n"
            "gap 3598 s  between 2026-12-13_09_00_01_500.SVDAT (26/12/13 09:00:02) and "
            "2026-12-13_10_00_00_000.SVDAT (26/12/13 10:00:00)\n");
  EXPECT_NE(r.err.find("skipped readme.txt: not a long-record capture file"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("2026-12-13_10_00_00_000.SVDAT ends in the middle of a word"), std::string::npos)
      << r.err;
}

TEST_F(CliFolder, SearchFindsAcrossTheFilesWithFileIndexAndTime) {
  const struct {
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      // The second ERR starts in the first file (index 22) and ends in the second; its time
      // is the stamp before it plus CH1's idle time since (1.5 s).
      {{"--text", "ERR"},
       "2026-12-13_09_00_00_000.SVDAT 22 2026-12-13 09:00:02.500000\n"
       "2026-12-13_10_00_00_000.SVDAT 8 2026-12-13 10:00:00.020000\n"
       "hits: 2\n"},
      {{"--hex", "41 54"},
       "2026-12-13_09_00_00_000.SVDAT 6 2026-12-13 09:00:00.000000\n"
       "2026-12-13_09_00_00_000.SVDAT 18 2026-12-13 09:00:01.000000\n"
       "2026-12-13_09_00_01_500.SVDAT 8 2026-12-13 09:00:02.000000\n"
       "hits: 3\n"},
      // A time-stamp hit has the time before that stamp: the clock is read at a hit's first word.
      {{"--timestamp", "13 10"}, "2026-12-13_10_00_00_000.SVDAT 2 2026-12-13 09:00:02.000000\nhits: 1\n"},
      {{"--text", "XYZ"}, "hits: 0\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"search", dir_.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(args[2] + " " + args[3]);
    const auto r = RunProgram("sentrova-cli", args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

// The words between two times, across the files, exported with what places them: the CSV
// rows are the runs whose time lies between the two, with the times the stamps and idle
// times before them give.
TEST_F(CliFolder, ExportTakesTheWordsBetweenTwoTimes) {
  // OK at 0.25 s, AT after the stamp of 09:00:01, ERR at 2.5 s across the rotation and ATZ
  // after the stamp of 09:00:02 (lines as the fixture's raw line numbers name them).
  const struct {
    const char* from;
    const char* to;
    std::vector<std::string> rows;
  } cases[] = {
      {"2026-12-13 09:00:00.100",
       "2026-12-13T09:00:02.6",
       {"TX1 4F 4B", "RX1 41 54", "TX1 45 52 52", "RX1 41 54 5A"}},
      {"2026-12-13 09:00:00", "2026-12-13 09:00:01.5", {"RX1 41 54", "TX1 4F 4B", "RX1 41 54"}},
      {"2026-12-13 09:00:01", "2026-12-13 09:00:01", {"RX1 41 54"}},
  };
  for (const auto& c : cases) {
    const std::string out = (dir_ / "stretch.csv").string();
    const auto r =
        RunProgram("sentrova-cli", {"export", dir_.string(), "--from", c.from, "--to", c.to, "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(out);
    std::string line;
    std::vector<std::string> rows;
    for (std::getline(in, line); std::getline(in, line);) {
      std::vector<std::string> cells;
      std::stringstream ss(line);
      for (std::string cell; std::getline(ss, cell, ',');) cells.push_back(cell);
      if (cells.size() > 4) rows.push_back(cells[2] + " " + cells[4]);
    }
    EXPECT_EQ(rows, c.rows) << c.from << " .. " << c.to;
  }
}

TEST_F(CliFolder, ExportOfAFolderNeedsBothTimes) {
  const struct {
    std::vector<std::string> args;
    const char* named;
  } cases[] = {
      {{"--from", "2026-12-13 09:00:00"}, "--from and --to"},
      {{"--from", "2026-12-13 9:00", "--to", "2026-12-13 10:00:00"}, "--from"},
      {{"--from", "2026-12-13 10:00:00", "--to", "2026-12-13 09:00:00"}, "before --from"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"export", dir_.string(), "-o", (dir_ / "x.csv").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunProgram("sentrova-cli", args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
  }
  const auto r = RunProgram("sentrova-cli", {"export", dir_.string(), "--from", "2026-12-14 00:00:00", "--to",
                                             "2026-12-14 01:00:00", "-o", (dir_ / "x.csv").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("nothing was recorded"), std::string::npos) << r.err;
}

TEST_F(CliFolder, AFolderThatCannotBeReadIsAnError) {
  const auto r = RunProgram("sentrova-cli", {"info", (dir_ / "missing").string()});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("missing"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace ix
