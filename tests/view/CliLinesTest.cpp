// `sentrova-cli lines` and `info`: the view flags reach the line builder, the rows and counts
// are printed as documented, and every bad input ends with one line on stderr and status 2.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "capture/IxRawData.h"
#include "view/IxViewData.h"

namespace ix {
namespace {

namespace fs = std::filesystem;
using G = TIxDSVDataGenerator;
using Words = std::vector<uint16_t>;

// Runs the built sentrova-cli binary through the shell in a fresh temporary directory and checks
// what it prints against the line builder run in this process. The Cli fixture makes the directory
// in SetUp and writes capture files either as raw bytes or as 16-bit words. Run sends stdout and
// stderr to files in that directory and reads them back into a Result. ExpectedRows formats each
// TIxViewLine as "number start end count line-number", the row layout the `lines` output must
// match exactly. The tests cover how flags map to options, empty and odd-length files, the `info`
// counts, and exit statuses 2 and 1, each with a single stderr line.
struct Result {
  int status = -1;
  std::string out, err;
};

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so the array must be writable; a null result
    // fails SetUp before any test body runs.
    char tmpl[] = "/tmp/ixcliXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string File(const std::string& name, const std::string& bytes) const {
    const std::string path = (dir / name).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed to the CLI.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string File(const std::string& name, const Words& words) const {
    std::string bytes;
    // Each word is written low byte first; for example 0x0141 becomes the two bytes 0x41, 0x01.
    for (uint16_t w : words) bytes += {static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)};
    return File(name, bytes);
  }

  Result Run(const std::string& args) const {
    const std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
    // SENTROVA_BIN_DIR comes from the build; the output is redirected to files so std::system only
    // has to report the exit status.
    const std::string cmd =
        std::string(SENTROVA_BIN_DIR) + "/sentrova-cli " + args + " >" + out + " 2>" + err;
    Result r;
    const int st = std::system(cmd.c_str());
    // A child that did not exit normally, for example one killed by a signal, gets status -1,
    // which matches none of the expected statuses.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
  }
  static std::string Slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  fs::path dir;
};

// The rows the line builder makes in this process for the same words and options.
std::string ExpectedRows(const Words& words, const std::function<void(TIxViewOption&)>& setup) {
  // The store is static so the large object is made only once; Clear empties it for each call, so
  // only one caller may use it at a time.
  static TIxRawDataPlus store;
  store.Clear();
  TIxViewOption option;
  setup(option);
  TIxViewData data(store, option);
  for (uint16_t w : words) data.Add(w);
  std::string rows;
  for (int32_t i = 0; i < data.LinesCount(); ++i) {
    const TIxViewLine& l = data.Line(i);
    rows += std::to_string(i + 1) + " " + std::to_string(l.IndexStart()) + " " +
            std::to_string(l.IndexEnd()) + " " + std::to_string(l.Count()) + " " +
            std::to_string(l.CurrentLineNo()) + "\n";
  }
  return rows;
}

// Starts with a complete six-word time stamp and a channel information group for channel 0, then
// 40 data words with idle pairs and line status words mixed in.
Words MixedCapture() {
  Words w = {G::Gen_TimeStamp_y(2024), G::Gen_TimeStamp_m(1),   G::Gen_TimeStamp_d(27),
             G::Gen_TimeStamp_h(12),   G::Gen_TimeStamp_n(34),  G::Gen_TimeStamp_s(56),
             G::Gen_ChInfo1(0, 9600),  G::Gen_ChInfo2(0, 9600), G::Gen_ChInfo3(0, 8, 0, 1)};
  for (int i = 0; i < 40; ++i) {
    const int line = (i / 7) % 4;
    // Every fifth byte (i = 4, 9, 14, ...) is LF; the rest are 0x0D + i, so i = 0 gives CR and i =
    // 1 gives 0x0E, which exercises the lf, cr and code modes.
    w.push_back(static_cast<uint16_t>(((line ^ 1) << 8) | (i % 5 == 4 ? 0x0A : 0x0D + i)));
    // Fires at i = 3, 12, 21, 30 and 39, giving pairs of 4 to 40 ms on the channel of the current
    // line (line / 2).
    if (i % 9 == 3) {
      w.push_back(G::Gen_IDLE_1msec_h(line / 2, 1 + i));
      w.push_back(G::Gen_IDLE_1msec_l(line / 2, 1 + i));
    }
    // Fires at i = 5, 16, 27 and 38.
    if (i % 11 == 5) w.push_back(G::Gen_LineStatus(line / 2, i));
  }
  return w;
}

TEST_F(Cli, LinesFollowTheViewFlags) {
  const Words words = MixedCapture();
  const std::string file = File("mixed.svdat", words);
  struct Case {
    std::string flags;
    std::function<void(TIxViewOption&)> setup;
  };
  // clang-format off
  const Case cases[] = {
      {"", [](TIxViewOption&) {}},
      {"--width 8", [](TIxViewOption& o) { o.SetNewLineWidth(8); }},
      {"--newline lf --width 9", [](TIxViewOption& o) {
         o.SetNewLineMode(TNewLineMode::nlmLF);
         o.SetNewLineWidth(9);
       }},
      {"--newline cr", [](TIxViewOption& o) { o.SetNewLineMode(TNewLineMode::nlmCR); }},
      {"--newline code --code 0x10", [](TIxViewOption& o) {
         o.SetNewLineMode(TNewLineMode::nlmCode);
         // The CLI receives 0x10 in hex and the expected option gets the same value as decimal
         // "16".
         o.SetNewLineCodeString("16");
       }},
      {"--newline linechanged --hide timestamp,CHINFO", [](TIxViewOption& o) {
         o.SetNewLineMode(TNewLineMode::nlmLineChanged);
         o.SetTimeStampVisible(false);
         o.SetChInfoVisible(false);
       }},
      {"--newline idle --idle-threshold 20", [](TIxViewOption& o) {
         o.SetNewLineMode(TNewLineMode::nlmIdle);
         o.SetIdleVisibleThreshold(20);
       }},
      {"--hide ch1,linestatus", [](TIxViewOption& o) {
         o.SetChannelVisible(0, false);
         o.SetLineStatusVisible(false);
       }},
      {"--hide ch2,idle --status-bits rts --row text --mode ascii", [](TIxViewOption& o) {
         // The --status-bits, --row and --mode flags set nothing here, so the test requires that
         // they leave the rows unchanged.
         o.SetChannelVisible(1, false);
         o.SetIdleVisible(false);
       }},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Every case runs on the same file, so any difference in output comes from the flags alone.
    const Result r = Run("lines " + file + " " + c.flags);
    EXPECT_EQ(r.status, 0) << c.flags << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.flags;
    EXPECT_EQ(r.out, ExpectedRows(words, c.setup)) << c.flags;
  }
}

TEST_F(Cli, EmptyAndFiveByteFiles) {
  const std::string empty = File("empty.svdat", std::string());
  // Five bytes make two full words plus a leftover byte; the "words 2" check below shows that the
  // odd byte is not counted.
  const std::string five = File("five.svdat", std::string("\x41\x01\x43\x01\x20", 5));
  // An empty capture still has one empty current line: start 0, end -1, count 0 and no line number
  // (-1).
  EXPECT_EQ(Run("lines " + empty).out, "1 0 -1 0 -1\n");
  EXPECT_EQ(Run("lines " + five).out, "1 0 1 2 -1\n");
  // Only linechanged mode gives the line a number; here it is 0, the line of the two data words.
  EXPECT_EQ(Run("lines " + five + " --newline linechanged").out, "1 0 1 2 0\n");
  const Result info = Run("info " + empty);
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("words 0\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("lines 1\n"), std::string::npos) << info.out;
  // With no time stamp words, info prints no time stamp lines at all.
  EXPECT_EQ(info.out.find("time stamp"), std::string::npos) << info.out;
  EXPECT_NE(Run("info " + five).out.find("words 2\n"), std::string::npos);
}

TEST_F(Cli, InfoCountsEveryKindOfWord) {
  // clang-format off
  const Words words = {
      G::Gen_TimeStamp_y(24), G::Gen_TimeStamp_m(1), G::Gen_TimeStamp_d(27), G::Gen_TimeStamp_h(9),
      G::Gen_TimeStamp_n(5),  G::Gen_TimeStamp_s(7),                                        // a whole time stamp
      0x0141, 0x0141, 0x0041, 0x0341, 0x0241, 0x0241, 0x0241, 0x0541,                        // TX1 2, RX1, TX2, RX2 3, other
      0x1941, 0x0841,                                                                         // flagged TX1, RX1
      0x2000, 0x4005, 0x2800, 0x4005, 0x4001,                                                 // a pair, H and L of different channels, a lone L
      0x6825, 0x8000, 0xA838, 0xC881, 0xE101, 0xE200, 0xE203, 0xE000, 0xE900, 0xFFFF,
      G::Gen_TimeStamp_y(24), G::Gen_TimeStamp_m(1), G::Gen_TimeStamp_d(27), G::Gen_TimeStamp_h(10),
      G::Gen_TimeStamp_n(0),  G::Gen_TimeStamp_s(1),
      G::Gen_TimeStamp_s(9),                                                                  // a stray second word
  };
  // clang-format on
  const Result r = Run("info " + File("kinds.svdat", words) + " --width 8");
  ASSERT_EQ(r.status, 0) << r.err;
  // 6 + 8 + 2 + 5 + 10 + 6 + 1 = 38 words; the time-stamp total of 13 counts both complete stamps
  // and the stray second word.
  const std::string expected_counts =
      "words 38\n"
      "data TX1 3 RX1 2 TX2 1 RX2 3 other 1\n"
      "flagged data 2\n"
      "idle pairs 1\n"
      "lone idle words 3\n"
      "line status 1\n"
      "channel information 3\n"
      "time-stamp words 13\n"
      "break on 1\n"
      "break off 2\n"
      "overflow 1\n"
      "undefined 2\n";
  // Only the prefix is compared: the counts must come first and in this order, and the line and
  // column lines follow.
  EXPECT_EQ(r.out.substr(0, expected_counts.size()), expected_counts);
  const std::string lines = ExpectedRows(words, [](TIxViewOption& o) { o.SetNewLineWidth(8); });
  const int line_count = static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
  // The line count must equal the number of rows the in-process builder makes with the same width
  // of 8.
  EXPECT_NE(r.out.find("\nlines " + std::to_string(line_count) + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\ncolmax "), std::string::npos) << r.out;
  // The stray second word after the last stamp does not change the last time stamp that is
  // reported.
  EXPECT_NE(r.out.find("first time stamp 24/01/27 09:05:07\nlast time stamp 24/01/27 10:00:01\n"),
            std::string::npos)
      << r.out;
}

TEST_F(Cli, BadInputIsOneLineOnStderrAndStatus2) {
  const std::string file = File("ok.svdat", Words{0x0141});
  // Each of these is a usage error: a missing file argument, an unknown keyword, a malformed or
  // missing number, or an unknown flag.
  const std::string cases[] = {
      "lines",
      "lines " + file + " --newline wide",
      "lines " + file + " --width 12x",
      "lines " + file + " --width",
      "info " + file + " --code abc",
      "info " + file + " --idle-threshold -",
      "lines " + file + " --hide ch3",
      "lines " + file + " --status-bits RTS,XYZ",
      "lines " + file + " --row wide",
      "lines " + file + " --mode bin",
      "lines " + file + " --no-such-flag",
  };
  for (const auto& args : cases) {
    const Result r = Run(args);
    // A usage error must print nothing on stdout and exactly one newline-terminated line on
    // stderr.
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
  }
  // A capture that cannot be read is a failure of the work.
  for (const std::string& args : {"lines " + (dir / "missing.svdat").string(), "info " + dir.string()}) {
    const Result r = Run(args);
    // Status 1, unlike status 2, marks a file that could not be read: either a missing path or a
    // directory.
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
  }
  // The error line names the item that failed, so a user can tell which path or keyword was
  // rejected.
  EXPECT_NE(Run("lines " + (dir / "missing.svdat").string()).err.find("missing.svdat"), std::string::npos);
  EXPECT_NE(Run("lines " + file + " --hide ch3").err.find("ch3"), std::string::npos);
}

}  // namespace
}  // namespace ix
