/*
 * Runs sentrova-cli decode as a separate program and checks its standard output, standard error
 * and exit status. It covers one decoded cell text per word argument, the --mode choices, a
 * one-line error with status 2 that names the bad argument, and the help text.
 */
#include <gtest/gtest.h>

#include "support/RunProgram.h"

namespace ix {
namespace {

using ix::testing::RunProgram;

TEST(CliDecode, PrintsOneCellTextPerWordWithOneDecoder) {
  // Six words give six lines; the last word, "1FFF", is accepted without a 0x prefix.
  auto r = RunProgram("sentrova-cli", {"decode", "0x2000", "0x43E7", "0x8A00", "0xA838", "0xC881", "1FFF"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "IDLEH\n999ms\nCH2\n115200\nCH2_115,200-8-N-1\nF!P!FF\n");
  EXPECT_EQ(r.err, "");
}

TEST(CliDecode, Modes) {
  struct {
    const char* mode;
    const char* out;
  } cases[] = {{"hex", "0A\nP!41\n"},
               {"dec", "10\nP!65\n"},
               {"ascii", "LF\nP!A\n"},
               {"sjis", "未実装\nP!未実装\n"},
               {"utf8", "未実装\nP!未実装\n"}};
  for (auto c : cases) {
    // An upper-case "0X" prefix is accepted too; in every mode the second word's text is prefixed
    // with "P!".
    auto r = RunProgram("sentrova-cli", {"decode", "--mode", c.mode, "0x000a", "0X0841"});
    EXPECT_EQ(r.status, 0) << c.mode << r.err;
    EXPECT_EQ(r.out, c.out) << c.mode;
  }
}

TEST(CliDecode, BadArgumentsGiveOneLineNamingThemAndStatusTwo) {
  struct {
    std::vector<std::string> args;
    const char* named;
  } cases[] = {{{"decode", "0x10000"}, "0x10000"},
               {{"decode", "12G4"}, "12G4"},
               {{"decode", "0x"}, "0x"},
               {{"decode", "-1"}, "-1"},
               {{"decode", "41", "xyz"}, "xyz"},
               {{"decode", "--mode", "octal", "41"}, "octal"},
               {{"decode"}, "WORD"},
               {{"frobnicate"}, "frobnicate"}};
  // The cases cover a value over 16 bits, a non-hex digit, a bare prefix, a negative value, one
  // bad word after a good one, an unknown mode, no word at all (the message names WORD) and an
  // unknown command.
  for (const auto& c : cases) {
    auto r = RunProgram("sentrova-cli", c.args);
    EXPECT_EQ(r.status, 2) << c.named;
    EXPECT_EQ(r.out, "") << c.named;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    // Exactly one newline, so the error is a single line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST(CliDecode, HelpExplainsUsage) {
  auto r = RunProgram("sentrova-cli", {"decode", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--mode"), std::string::npos);
  EXPECT_NE(r.out.find("WORD"), std::string::npos);
  r = RunProgram("sentrova-cli", {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("decode"), std::string::npos);
}

}  // namespace
}  // namespace ix
