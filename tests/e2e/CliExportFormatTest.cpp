// sentrova-cli export: the format follows --format, else the output's extension, else text;
// the text export stays what it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/RenderSamples.h"
#include "support/RunProgram.h"

namespace ix {
namespace {

using ix::testing::RunProgram;
using ix::testing::Slurp;
namespace fs = std::filesystem;

// Built with an explicit length of 4 so every byte is kept; it is compared with the first four
// bytes of a pcapng export.
const std::string kPcapngMagic("\x0A\x0D\x0D\x0A", 4);
// The header ends in CRLF, and rows are split on CRLF below.
const std::string kCsvHeader = "time,channel,line,event,bytes,text,idle_before_ms,modem\r\n";

TEST(CliExportFormat, FormatByOptionElseExtensionElseText) {
  const fs::path dir = fs::temp_directory_path() / ("sentrova-fmt-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string capture = (dir / "mixed.svdat").string();
  {
    std::ofstream out(capture, std::ios::binary);
    // The capture is written as little-endian words, low byte first.
    for (uint16_t w : ix::testing::MixedCapture())
      out.put(static_cast<char>(w & 0xFF)).put(static_cast<char>(w >> 8));
  }
  const std::string text_path = (dir / "plain.txt").string();
  // The plain text export is made first and serves as the baseline that every text-kind case must
  // equal.
  ASSERT_EQ(RunProgram("sentrova-cli", {"export", capture, "-o", text_path}).status, 0);
  const std::string text = Slurp(text_path);
  ASSERT_EQ(text.substr(0, 4), "1 : ");

  enum Kind { kText, kPcapng, kCsv };
  // A case gives the output name, an optional --format value (nullptr for none) and the expected
  // kind. The rows show an extension matched without case, an unknown extension falling back to
  // text, --format overriding the extension, and a case-insensitive format name.
  struct Case {
    const char* output;
    const char* format;
    Kind kind;
  };
  // clang-format off
  const Case cases[] = {
      {"a.pcapng", nullptr,  kPcapng},
      {"b.CSV",    nullptr,  kCsv},
      {"c.dat",    nullptr,  kText},
      {"d.txt",    "pcapng", kPcapng},
      {"e.pcapng", "text",   kText},
      {"f.out",    "CSV",    kCsv},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const std::string out = (dir / c.output).string();
    std::vector<std::string> args = {"export", capture, "-o", out};
    if (c.format) args.insert(args.end(), {"--format", c.format});
    auto r = RunProgram("sentrova-cli", args);
    ASSERT_EQ(r.status, 0) << r.err;
    // A successful export prints nothing on either stream.
    EXPECT_EQ(r.out + r.err, "");
    const std::string got = Slurp(out);
    switch (c.kind) {
      case kText:
        EXPECT_TRUE(got == text) << "differs from the text export";
        break;
      case kPcapng:
        EXPECT_EQ(got.substr(0, 4), kPcapngMagic);
        break;
      case kCsv:
        EXPECT_EQ(got.substr(0, kCsvHeader.size()), kCsvHeader);
        EXPECT_GT(got.size(), kCsvHeader.size());
        break;
    }
  }
  auto bad =
      RunProgram("sentrova-cli", {"export", capture, "-o", (dir / "x.pcapng").string(), "--format", "xml"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--format"), std::string::npos) << bad.err;
  // An unknown format gives status 2, names --format and writes no output file.
  EXPECT_FALSE(fs::exists(dir / "x.pcapng"));

  // --select names view-store words as the window's selection: with everything but CH1's
  // characters and the overflow hidden, words 1..2 are T and O, and the packets are every
  // captured word from T to O (the line-status change between included).
  const std::vector<std::string> only_ch1 = {"--hide", "ch2,idle,timestamp,chinfo,linestatus"};
  // The selection value sits at args[5] and the output path at args[3]; both are replaced below
  // for the out-of-range case.
  std::vector<std::string> args = {"export", capture, "-o", (dir / "sel.csv").string(), "--select", "1:2"};
  args.insert(args.end(), only_ch1.begin(), only_ch1.end());
  auto sel = RunProgram("sentrova-cli", args);
  ASSERT_EQ(sel.status, 0) << sel.err;
  const std::string csv = Slurp((dir / "sel.csv").string());
  std::vector<std::string> rows;
  for (size_t at = kCsvHeader.size(); at < csv.size();) {
    const size_t end = csv.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    const std::string row = csv.substr(at, end - at);
    // channel, line, event and bytes: the second to fifth fields.
    std::vector<std::string> f(1);
    for (char c : row) {
      if (c == ',')
        f.emplace_back();
      else
        f.back().push_back(c);
    }
    // Eight fields, one per header column.
    ASSERT_EQ(f.size(), 8u) << row;
    rows.push_back(f[1] + "," + f[2] + "," + f[3] + "," + f[4]);
    at = end + 2;
  }
  // The status row between T and O has an empty line and empty bytes.
  EXPECT_EQ(rows, (std::vector<std::string>{"CH1,TX1,data,54", "CH1,,status,", "CH1,RX1,data,4F"}));
  // 7:7 lies beyond the view-store words left after hiding, so the export is refused and no file
  // is written.
  args[5] = "7:7";
  args[3] = (dir / "none.csv").string();
  auto beyond = RunProgram("sentrova-cli", args);
  EXPECT_EQ(beyond.status, 2);
  EXPECT_NE(beyond.err.find("--select"), std::string::npos) << beyond.err;
  EXPECT_FALSE(fs::exists(dir / "none.csv"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ix
