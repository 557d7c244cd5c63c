// `sentrova-cli` exit statuses and the limits of its flags: 2 and one line for a bad argument
// (a value outside its range included), 1 for a file that cannot be read or written; scroll
// positions far past the capture render a blank frame; a capture larger than the store is not
// copied short without a word.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "capture/IxRawData.h"
#include "support/RunProgram.h"

namespace ix {
namespace {

namespace fs = std::filesystem;
using ix::testing::ProgramResult;
using ix::testing::RunProgram;

// mkdtemp replaces the XXXXXX with a unique name. The capture comes from the program's own
// `generate` command, and an ASSERT failure in SetUp stops the test before its body runs.
class CliStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ixclistXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    capture_ = Path("c.svdat");
    ASSERT_EQ(RunProgram("sentrova-cli", {"generate", "DataGen1", "-o", capture_}).status, 0);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // CAPTURE stands for a readable capture, MISSING for a file that does not exist, DIR/ for
  // the test's folder.
  std::vector<std::string> Args(std::vector<std::string> args) const {
    for (auto& a : args) {
      if (a == "CAPTURE") a = capture_;
      if (a == "MISSING") a = Path("missing.svdat");
      // DIR/ may sit inside an argument. For example, "sim:replay:DIR/missing.svdat" becomes
      // "sim:replay:" followed by Path("missing.svdat"); at + 4 skips the four characters of
      // "DIR/".
      if (const auto at = a.find("DIR/"); at != std::string::npos)
        a = a.substr(0, at) + Path(a.substr(at + 4));
    }
    return args;
  }
  fs::path dir_;
  std::string capture_;
};

TEST_F(CliStatus, ABadArgumentIsStatus2AndAFileThatFailsIsStatus1) {
  // A settings file the `lines` case below must refuse as too old.
  std::ofstream(Path("old.ini")) << "[Misc]\nIniVersion=1\n";
  const struct {
    std::vector<std::string> args;
    int status;
    const char* named;
  } cases[] = {
      {{"decode", "--bogus", "41"}, 2, "--bogus"},
      {{"lines", "CAPTURE", "--bogus"}, 2, "--bogus"},
      {{"lines", "MISSING"}, 1, "missing.svdat"},
      {{"lines", "DIR/"}, 1, ""},
      {{"info", "CAPTURE", "--bogus"}, 2, "--bogus"},
      {{"info", "MISSING"}, 1, "missing.svdat"},
      {{"info", "CAPTURE", "--settings", "DIR/missing.ini"}, 1, "missing.ini"},
      {{"lines", "CAPTURE", "--settings", "DIR/old.ini"}, 1, "older than this program reads"},
      {{"render", "CAPTURE", "-o", "DIR/x.png", "--bogus"}, 2, "--bogus"},
      {{"render", "MISSING", "-o", "DIR/x.png"}, 1, "missing.svdat"},
      {{"render", "CAPTURE", "-o", "DIR/no-folder/x.png"}, 1, "no-folder/x.png"},
      {{"export", "CAPTURE", "-o", "DIR/x.txt", "--bogus"}, 2, "--bogus"},
      {{"export", "MISSING", "-o", "DIR/x.txt"}, 1, "missing.svdat"},
      {{"export", "CAPTURE", "-o", "DIR/no-folder/x.txt"}, 1, "no-folder/x.txt"},
      {{"search", "CAPTURE", "--text", "A", "--bogus"}, 2, "--bogus"},
      {{"search", "MISSING", "--text", "A"}, 1, "missing.svdat"},
      {{"convert", "CAPTURE", "-o", "DIR/y.svdat", "--bogus"}, 2, "--bogus"},
      {{"convert", "MISSING", "-o", "DIR/y.svdat"}, 1, "missing.svdat"},
      {{"convert", "CAPTURE", "-o", "DIR/no-folder/y.svdat"}, 1, "no-folder/y.svdat"},
      {{"generate", "DataGen1", "-o", "DIR/y.svdat", "--bogus"}, 2, "--bogus"},
      {{"generate", "DataGen1", "-o", "DIR/no-folder/y.svdat"}, 1, "no-folder/y.svdat"},
      {{"record", "--bogus"}, 2, "--bogus"},
      {{"record", "--box", "sim:replay:DIR/missing.svdat", "--seconds", "1"}, 1, "missing.svdat"},
      {{"firmware", "--box", "sim", "--bogus", "MISSING"}, 2, "--bogus"},
      {{"devices", "--bogus"}, 2, "--bogus"},
  };
  // Each argument list is expanded and joined for the trace. The DIR/ case has an empty `named`,
  // which find always locates, so only its status and its single error line are checked.
  for (const auto& c : cases) {
    const std::vector<std::string> args = Args(c.args);
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    const ProgramResult r = RunProgram("sentrova-cli", args);
    EXPECT_EQ(r.status, c.status) << r.err;
    // A failure writes nothing to stdout, only one line to stderr.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
  }
  // None of the failing calls may leave its output file behind.
  EXPECT_FALSE(fs::exists(Path("x.png")));
  EXPECT_FALSE(fs::exists(Path("x.txt")));
  EXPECT_FALSE(fs::exists(Path("y.svdat")));
}

// In each case the flag is the second-to-last argument and its value the last. The error must name
// both the flag and its range, including 99999999999, which is too large even for an int, and the
// hex form 0x100.
TEST_F(CliStatus, AValueOutsideItsRangeIsRefusedNamingTheRange) {
  const struct {
    std::vector<std::string> args;
    const char* range;
  } cases[] = {
      {{"lines", "CAPTURE", "--width", "7"}, "8..8192"},
      {{"lines", "CAPTURE", "--width", "8193"}, "8..8192"},
      {{"lines", "CAPTURE", "--width", "99999999999"}, "8..8192"},
      {{"info", "CAPTURE", "--code", "256"}, "0..255"},
      {{"info", "CAPTURE", "--code", "0x100"}, "0..255"},
      {{"info", "CAPTURE", "--code", "-1"}, "0..255"},
      {{"export", "CAPTURE", "-o", "DIR/x.txt", "--idle-threshold", "4194304"}, "0..4194303"},
      {{"search", "CAPTURE", "--text", "A", "--idle-threshold", "-1"}, "0..4194303"},
      {{"render", "CAPTURE", "-o", "DIR/x.png", "--start-col", "-1"}, "0..2147483647"},
      {{"render", "CAPTURE", "-o", "DIR/x.png", "--start-line", "2147483648"}, "0..2147483647"},
      {{"render", "CAPTURE", "-o", "DIR/x.png", "--size", "0x10"}, "1x1 and 16384x16384"},
      {{"render", "CAPTURE", "-o", "DIR/x.png", "--scale", "11"}, "0.1 and 10"},
      {{"record", "--seconds", "0"}, "1..2678400"},
      {{"record", "--ch1", "4194304-8-N-1"}, "speed 1..4194303"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> args = Args(c.args);
    // The trace shows the flag and its value.
    SCOPED_TRACE(args[args.size() - 2] + " " + args.back());
    const ProgramResult r = RunProgram("sentrova-cli", args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.range), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(args[args.size() - 2]), std::string::npos) << r.err;
  }
  // The bounds themselves are taken.
  for (const char* width : {"8", "8192"})
    EXPECT_EQ(RunProgram("sentrova-cli", {"lines", capture_, "--width", width}).status, 0) << width;
  // The help lists the ranges.
  const ProgramResult help = RunProgram("sentrova-cli", {"lines", "--help"});
  // The help text for `lines` lists the ranges of these flags as well.
  for (const char* range : {"8..8192", "0..255", "0..4194303"})
    EXPECT_NE(help.out.find(range), std::string::npos) << range << "\n" << help.out;
}

// Lines are low without the line-status rows, so that several are drawn with the offsets added.
// Far past the capture the frame is the one just past it: headers, separators, no cells.
TEST_F(CliStatus, ScrollPositionsFarPastTheCaptureRenderABlankFrame) {
  // Renders one 400x200 frame into a file named after the flag and value, so every frame is kept
  // apart, and returns it loaded. Each render must succeed silently.
  const auto render = [&](const std::string& flag, const std::string& value) {
    const std::string png = Path("frame" + flag + value + ".png");
    const ProgramResult r = RunProgram("sentrova-cli", {"render", capture_, "-o", png, "--size", "400x200",
                                                        "--hide", "linestatus", flag, value});
    EXPECT_EQ(r.status, 0) << flag << " " << value << ": " << r.err;
    EXPECT_EQ(r.err, "") << flag << " " << value;
    return QImage(QString::fromStdString(png));
  };
  const struct {
    const char* flag;
    const char* just_past;  // beyond every line or column of the capture, no overflow possible
    const char* far;
  } cases[] = {{"--start-col", "8192", "2147483647"},
               {"--start-col", "8192", "2147483000"},
               {"--start-line", "100000", "2147483647"},
               {"--start-line", "100000", "2147483640"}};
  // The reference frame at column 0 has cells in it. A frame just past the capture must differ
  // from it, and one far past, with values at or near the int maximum where adding the offsets
  // could overflow, must equal the blank one pixel for pixel.
  const QImage shown = render("--start-col", "0");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.flag) + " " + c.far);
    const QImage blank = render(c.flag, c.just_past);
    ASSERT_EQ(blank.size(), QSize(400, 200));
    EXPECT_NE(blank, shown);
    EXPECT_EQ(render(c.flag, c.far), blank);
  }
}

// Builds a file five words longer than the store's largest count.
TEST_F(CliStatus, ConvertTellsTheWordsLeftOutOfAFileLargerThanTheStore) {
  const std::string big = Path("big.svdat");
  const int64_t extra = 5;
  {
    // Word i is i & 0x1FFF (data words): the end of the copy shows where it was cut.
    std::vector<uint16_t> words(static_cast<size_t>(TIxRawData::kLargestCount + extra));
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(i & 0x1FFF);
    std::ofstream(big, std::ios::binary).write(reinterpret_cast<const char*>(words.data()), 2 * words.size());
  }
  const std::string out = Path("copy.svdat");
  const ProgramResult r = RunProgram("sentrova-cli", {"convert", big, "-o", out});
  // Convert still writes a copy of kLargestCount words, but ends with status 1 and one line naming
  // the file and the number of words left out.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("the last " + std::to_string(extra) + " words are left out"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(big), std::string::npos) << r.err;
  ASSERT_TRUE(fs::exists(out));
  EXPECT_EQ(static_cast<int64_t>(fs::file_size(out)), 2 * int64_t{TIxRawData::kLargestCount});
  // A file the store takes whole converts silently.
  const ProgramResult small = RunProgram("sentrova-cli", {"convert", capture_, "-o", Path("small.svdat")});
  EXPECT_EQ(small.status, 0) << small.err;
  EXPECT_EQ(small.err, "");
}

}  // namespace
}  // namespace ix
