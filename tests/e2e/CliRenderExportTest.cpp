/*
 * Writes a small mixed capture into a folder named after this process and runs `sentrova-cli` on
 * it as a separate program, checking the results. `render` is checked for the PNG it writes,
 * `export` for its text rows and `convert` for the capture it copies. A table of bad calls checks
 * that each prints one error line naming the fault, with status 2 for an argument and 1 for a
 * file. The `CliRecord` tests record from the emulated box and read the saved file back through
 * `info` and `export`.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <fstream>

#include "render/RenderSamples.h"
#include "support/RunProgram.h"

namespace ix {
namespace {

using ix::testing::RunProgram;
namespace fs = std::filesystem;

class CliRenderExport : public ::testing::Test {
 protected:
  // The folder name carries the process id, so test processes running at the same time do not
  // share files.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("sentrova-cli-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    capture_ = (dir_ / "mixed.svdat").string();
    std::ofstream out(capture_, std::ios::binary);
    // Each word is written low byte first, then high byte, so 0x1234 becomes the bytes 34 12.
    for (uint16_t w : ix::testing::MixedCapture())
      out.put(static_cast<char>(w & 0xFF)).put(static_cast<char>(w >> 8));
  }
  // Removes the folder with the capture and everything the tests wrote into it.
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string capture_;
};

TEST_F(CliRenderExport, RenderWritesTheFrameAtTheAskedSize) {
  const std::string png = (dir_ / "view.png").string();
  auto r = RunProgram("sentrova-cli", {"render", capture_, "-o", png, "--size", "640x300", "--row", "single",
                                       "--hide", "linestatus", "--highlight", "12:13", "--select", "12:13"});
  ASSERT_EQ(r.status, 0) << r.err;
  // A successful render prints nothing to stderr.
  EXPECT_EQ(r.err, "");
  QImage img(QString::fromStdString(png));
  ASSERT_EQ(img.size(), QSize(640, 300));
  // ORing in 0xFF000000 forces the alpha byte to opaque, so only the colour is compared whatever
  // alpha the PNG holds.
  EXPECT_EQ(img.pixel(10, 200) | 0xFF000000u, 0xFFC0C0C0u);  // background below the lines
  // Word 12 ("A", column 13 of line 1) is the selected hit: the selection colour inside it.
  EXPECT_EQ(img.pixel(125 + 12 * 40 + 6, 24) | 0xFF000000u, 0xFFFF9632u);
}

TEST_F(CliRenderExport, ExportWritesCrLfRowsWithoutByteOrderMark) {
  const std::string txt = (dir_ / "view.txt").string();
  auto r = RunProgram("sentrova-cli", {"export", capture_, "-o", txt, "--newline", "linechanged"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = ix::testing::Slurp(txt);
  // 29 is the exact length of the first row with its CR LF, so the row must begin at byte 0, with
  // nothing such as a byte order mark before it.
  EXPECT_EQ(text.substr(0, 29), "1 : TX1 : CH1_115,200-8-N-1\r\n");
  EXPECT_NE(text.find("4 : TX1 : 41 54\r\n"), std::string::npos);
}

TEST_F(CliRenderExport, ConvertRoundTripsBytesLessAnOddLastByte) {
  // Appending one byte makes the file length odd. Convert copies whole two-byte words only, so the
  // copy is expected to equal the input without its last byte.
  std::ofstream(capture_, std::ios::app | std::ios::binary).put('\x7F');
  const std::string out = (dir_ / "copy.svdat").string();
  auto r = RunProgram("sentrova-cli", {"convert", capture_, "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string in = ix::testing::Slurp(capture_);
  EXPECT_EQ(ix::testing::Slurp(out), in.substr(0, in.size() - 1));
}

TEST_F(CliRenderExport, BadInputGivesOneLineAndStatusTwoAndAFailedFileOne) {
  // `named` is text the single error line must contain. `status` is 2 for a bad argument and 1 for
  // a file that cannot be read or written.
  struct {
    std::vector<std::string> args;
    const char* named;
    int status;
  } cases[] = {
      {{"render", "/nonexistent.svdat", "-o", "x.png"}, "/nonexistent.svdat", 1},
      {{"render", "CAPTURE", "-o", "x.png", "--size", "12"}, "--size", 2},
      {{"render", "CAPTURE", "-o", "x.png", "--scale", "0"}, "--scale", 2},
      {{"render", "CAPTURE", "-o", "x.png", "--highlight", "5:900"}, "--highlight", 2},
      {{"render", "CAPTURE", "-o", "x.png", "--print-color", "--print-black"}, "--print", 2},
      {{"render", "CAPTURE", "-o", "x.jpg"}, "x.jpg", 2},
      {{"export", "CAPTURE", "-o", "/nonexistent-dir/x.txt"}, "/nonexistent-dir/x.txt", 1},
      {{"export", "CAPTURE", "-o", "x.txt", "--row", "diagonal"}, "diagonal", 2},
      {{"convert", "/nonexistent.svdat", "-o", "y.svdat"}, "/nonexistent.svdat", 1},
      {{"convert", "CAPTURE", "-o", "/nonexistent-dir/y.svdat"}, "/nonexistent-dir/y.svdat", 1},
  };
  // The table is iterated by non-const reference so that the CAPTURE placeholder is replaced in
  // place with the real capture path.
  for (auto& c : cases) {
    for (auto& a : c.args)
      if (a == "CAPTURE") a = capture_;
    auto r = RunProgram("sentrova-cli", c.args);
    EXPECT_EQ(r.status, c.status) << c.named << ": " << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    // Exactly one newline means the error is reported on a single line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace
}  // namespace ix

namespace ix {
namespace {

// Records one second from the emulated demo box with a --ch1 setting, then checks that `info`
// reads the saved file and that `export` shows the channel setting in its rows.
TEST(CliRecord, RecordsFromTheEmulatedBoxAndSaves) {
  const std::string out =
      (std::filesystem::temp_directory_path() / ("sentrova-rec-" + std::to_string(getpid()) + ".svdat"))
          .string();
  auto r = ix::testing::RunProgram("sentrova-cli", {"record", "--box", "sim:demo,fast", "--seconds", "1",
                                                    "-o", out, "--ch1", "115200-8-N-1", "--interval", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("recorded: "), std::string::npos) << r.err;
  auto info = ix::testing::RunProgram("sentrova-cli", {"info", out});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("channel information 6"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("first time stamp"), std::string::npos) << info.out;
  auto exp = ix::testing::RunProgram("sentrova-cli", {"export", out, "-o", out + ".txt"});
  EXPECT_EQ(exp.status, 0) << exp.err;
  EXPECT_NE(ix::testing::Slurp(out + ".txt").find("CH1_115,200-8-N-1"), std::string::npos);
  std::filesystem::remove(out);
  std::filesystem::remove(out + ".txt");
}

// A box that cannot be reached fails the work with status 1 and one line. An unknown box spec and
// a --ch1 value the program refuses are argument errors with status 2.
TEST(CliRecord, AbsentBoxFailsWithTheConnectionError) {
  auto r = ix::testing::RunProgram("sentrova-cli", {"record", "--box", "sim:demo,absent", "--seconds", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Device FTDI Open Failed"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  r = ix::testing::RunProgram("sentrova-cli", {"record", "--box", "sim:nonsense"});
  EXPECT_EQ(r.status, 2) << r.err;
  r = ix::testing::RunProgram("sentrova-cli", {"record", "--ch1", "115200-9-N-1"});
  EXPECT_EQ(r.status, 2) << r.err;
}

}  // namespace
}  // namespace ix
