// sentrova-cli generate: the capture file it writes, and its usage errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "capture/IxDSVDataDecoder.h"
#include "diagnostics/IxViewManagerTest.h"
#include "render/IxDrawOption.h"
#include "render/IxRenderingOption.h"
#include "support/RunProgram.h"
#include "view/IxViewOption.h"

namespace ix {
namespace {

using ix::testing::RunProgram;
using ix::testing::Slurp;
namespace fs = std::filesystem;

// Each process gets its own temp folder, removed after every test.
class CliGenerate : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("sentrova-generate-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Out(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

// Writes each word low byte first, the byte order expected in the capture file.
std::string LittleEndian(const std::vector<uint16_t>& words) {
  std::string bytes;
  for (uint16_t w : words) bytes += {static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)};
  return bytes;
}

// Runs each generator in process on an empty view manager, then runs the CLI with the same name.
// The file it writes must hold exactly the generated raw words.
TEST_F(CliGenerate, EveryGeneratorWritesWhatItAddsToAnEmptyCapture) {
  TIxViewOption view;
  TIxDrawOption draw;
  TIxRenderingOption rendering;
  TIxDSVDataDecoder decoder{std::string(SENTROVA_SOURCE_DIR) + "/data/ascii.txt"};
  for (const TIxDebugGenerator& g : DebugGenerators()) {
    const std::string name(g.Text);
    SCOPED_TRACE(name);
    TIxViewManagerTest vm{view, draw, rendering, decoder};
    vm.RunDebugRequest(g.ID, g.Param1);
    std::vector<uint16_t> words;
    for (int32_t i = 0; i < vm.AllRawData().Count(); ++i) words.push_back(vm.AllRawData().Data(i));
    ASSERT_FALSE(words.empty());

    const auto r = RunProgram("sentrova-cli", {"generate", name, "-o", Out("g.svdat")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Slurp(Out("g.svdat")), LittleEndian(words));
  }
}

TEST_F(CliGenerate, NamesIgnoreCaseAndBlanksAndTheFileOpensAsACapture) {
  // Upper-case name; the expected words are 0 to 255.
  auto r = RunProgram("sentrova-cli", {"generate", "GEN256WORDS", "-o", Out("a.svdat")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<uint16_t> bytes;
  for (uint16_t b = 0; b < 256; ++b) bytes.push_back(b);
  EXPECT_EQ(Slurp(Out("a.svdat")), LittleEndian(bytes));

  // Leading, trailing and inner blanks and the letter case must not matter; the info command then
  // reads the file back as a capture.
  r = RunProgram("sentrova-cli", {"generate", " test misc time stamp ", "-o", Out("t.svdat")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunProgram("sentrova-cli", {"info", Out("t.svdat")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("time-stamp words 18\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("first time stamp 00/01/01 00:00:00\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("last time stamp 01/02/03 04:05:06\n"), std::string::npos) << r.out;

  r = RunProgram("sentrova-cli", {"generate", "testidle1", "-o", Out("i.svdat")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunProgram("sentrova-cli", {"info", Out("i.svdat")});
  EXPECT_NE(r.out.find("idle pairs 22\n"), std::string::npos) << r.out;
}

TEST_F(CliGenerate, UsageErrorsAreOneLineWithStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> in_message;
    int status = 2;  // 1: the file could not be written
  };
  // An unknown name must list the generator names. A missing -o must name the option. A folder
  // that does not exist must fail with status 1 and name the path.
  const Case cases[] = {
      {{"generate", "Gen 2Mwords", "-o", Out("x.svdat")},
       {"unknown generator 'Gen 2Mwords'", "DataGen1", "Gen 256words", "Gen 1Mwords", "TestIdle1",
        "TestMiscTimestamp"}},
      {{"generate", "Highlight All", "-o", Out("x.svdat")}, {"unknown generator 'Highlight All'"}},
      {{"generate", "DataGen1"}, {"-o"}},
      {{"generate", "DataGen1", "-o", Out("no/such/dir/x.svdat")}, {"no/such/dir/x.svdat"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const auto r = RunProgram("sentrova-cli", c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    // The only newline must be the last character, which makes the message exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(r.err.rfind("sentrova-cli: ", 0), 0u) << r.err;
    for (const auto& part : c.in_message)
      EXPECT_NE(r.err.find(part), std::string::npos) << part << "\n" << r.err;
  }
  // No failing case may leave an output file behind.
  EXPECT_FALSE(fs::exists(Out("x.svdat")));
}

}  // namespace
}  // namespace ix
