// sentrova-cli search: the search thread's scan over an opened capture, hits as view-store
// indexes, with the view flags deciding which words are in the view.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/IxRawData.h"
#include "support/RunProgram.h"

namespace ix {
namespace {

using ix::testing::RunProgram;
namespace fs = std::filesystem;
using G = TIxDSVDataGenerator;

class CliSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("sentrova-cli-search-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    capture_ = (dir_ / "search.svdat").string();
    // The trailing numbers are the positions in the store; two numbers on one line belong to the
    // two words written there.
    const std::vector<uint16_t> words = {
        G::Gen_DATA(0, false, false, 0x41),  // 0
        G::Gen_IDLE_1msec_h(0, 5),
        G::Gen_IDLE_1msec_l(0, 5),           // 1, 2
        G::Gen_DATA(2, false, false, 0x42),  // 3: CH2
        G::Gen_DATA(0, false, false, 0x43),  // 4
        G::Gen_TimeStamp_y(24),
        G::Gen_TimeStamp_m(5),  // 5, 6
        G::Gen_DATA(1, false, false, 0x41),
        G::Gen_DATA(1, false, false, 0x42),  // 7, 8
    };
    std::ofstream out(capture_, std::ios::binary);
    for (uint16_t w : words) out.put(static_cast<char>(w & 0xFF)).put(static_cast<char>(w >> 8));
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string capture_;
};

TEST_F(CliSearch, PrintsEveryHitAsViewStoreIndexesAndTheCount) {
  const struct {
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {{"--text", "AB"}, "0 3\n7 8\nhits: 2\n"},
      {{"--text", "\\41\\42"}, "0 3\n7 8\nhits: 2\n"},
      {{"--hex", " 41  42"}, "0 3\n7 8\nhits: 2\n"},
      {{"--hex", "41 42", "--hide", "idle"}, "0 1\n5 6\nhits: 2\n"},
      {{"--text", "AB", "--hide", "ch2"}, "6 7\nhits: 1\n"},  // the B of CH2 is not in the view
      {{"--timestamp", "24 5"}, "5 6\nhits: 1\n"},
      {{"--hex", "18 05"}, "hits: 0\n"},  // time-stamp values are not data
      {{"--text", "C"}, "4 4\nhits: 1\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"search", capture_};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The trace shows the search flag and its value.
    SCOPED_TRACE(args[2] + " " + args[3]);
    auto r = RunProgram("sentrova-cli", args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// `named` is text the error must contain, such as the bad token in quotes. Giving no query flag
// and giving two both name --text.
TEST_F(CliSearch, BadInputIsAnErrorWithStatusTwo) {
  const struct {
    std::vector<std::string> args;
    const char* named;
  } cases[] = {
      {{"search", "CAPTURE", "--hex", "41 4G"}, "'4G'"},
      {{"search", "CAPTURE", "--timestamp", "24 x"}, "'x'"},
      {{"search", "CAPTURE"}, "--text"},
      {{"search", "CAPTURE", "--text", "A", "--hex", "41"}, "--text"},
  };
  // `c` is a copy, so the placeholder is replaced in the copy and the const table is left as it
  // is.
  for (auto c : cases) {
    for (auto& a : c.args)
      if (a == "CAPTURE") a = capture_;
    SCOPED_TRACE(c.named);
    auto r = RunProgram("sentrova-cli", c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
  }
  // A capture that cannot be read is a failure of the work.
  auto r = RunProgram("sentrova-cli", {"search", "/nonexistent.svdat", "--text", "A"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("/nonexistent.svdat"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace ix
