/*
 * Tests the text export of a capture. Each test builds a RenderFixture, sets the view and draw
 * modes, and feeds capture words. ExportAll and ExportLine then apply the fixture and build a
 * TIxExport over its store, line list, view, draw options and decoder. Each exported row reads
 * "row : label : cells" and ends in CR LF. The last two tests write to real files: one checks that
 * an error names the path, the other that a failed export leaves no partial file.
 */
#include "storage/IxExport.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <sstream>
#include <vector>

#include "base/IxError.h"

#include "render/RenderFixture.h"
#include "render/RenderSamples.h"
#include "support/SmallDisk.h"

namespace ix {
namespace {

using testing::Data;
using testing::FileSizeLimit;
using testing::G;
using testing::RenderFixture;
using testing::SmallDisk;

// Apply comes before the exporter is built, so a second call after a mode change (as in the
// empty-capture and mix tests) exports lines made with the new mode.
std::string ExportAll(RenderFixture& f) {
  f.Apply();
  TIxExport e(*f.store, *f.lines, f.view, f.draw, f.decoder);
  std::ostringstream out;
  e.Export(out);
  return out.str();
}

// Exports only the line at index, and prints row_number as every row's number; in the parallel
// test, 12 prefixes all four rows.
std::string ExportLine(RenderFixture& f, int index, int row_number) {
  f.Apply();
  TIxExport e(*f.store, *f.lines, f.view, f.draw, f.decoder);
  std::string out;
  e.ExportLine(out, f.lines->Line(index), row_number);
  return out;
}

TEST(Export, ParallelRowsKeepCellsInColumns) {
  RenderFixture f;
  f.view.SetViewRowMode(TViewRowMode::vrmParallel);
  f.Feed({Data(testing::kRawTX1, 0x41), Data(testing::kRawRX1, 0x42)});
  // In parallel mode one line gives four rows, one per channel and direction. Cells are padded so
  // that TX1's 41 and RX1's 42 fall in separate columns, and rows without data are filled with
  // blanks to the same width.
  EXPECT_EQ(ExportLine(f, 0, 12),
            "12 : TX1 : 41   \r\n"
            "12 : RX1 :    42\r\n"
            "12 : TX2 :      \r\n"
            "12 : RX2 :      \r\n");
}

TEST(Export, SingleLineRowWithTheLineName) {
  RenderFixture f;
  f.view.SetNewLineMode(TNewLineMode::nlmLineChanged);
  f.view.SetViewRowMode(TViewRowMode::vrmSingleLine);
  f.Feed({Data(testing::kRawTX1, 0x41), Data(testing::kRawTX1, 0x42), Data(testing::kRawTX1, 0x0D)});
  // With nlmLineChanged, three words on the same line stay in one row that carries the line name.
  EXPECT_EQ(ExportLine(f, 0, 3), "3 : TX1 : 41 42 0D\r\n");
}

TEST(Export, IdlePairsTimeStampsAndLineStatus) {
  RenderFixture f;
  f.view.SetViewRowMode(TViewRowMode::vrmParallel);
  f.view.SetNewLineWidth(32);
  f.Feed({G::Gen_LineStatus(1, 0x3F), G::Gen_IDLE_1msec_h(1, 999), G::Gen_IDLE_1msec_l(1, 999),
          G::Gen_TimeStamp_y(22), G::Gen_TimeStamp_m(9), G::Gen_TimeStamp_d(7), G::Gen_TimeStamp_h(14),
          G::Gen_TimeStamp_n(5), G::Gen_TimeStamp_s(30), G::Gen_ChInfo1(0, 115200), G::Gen_ChInfo2(0, 115200),
          G::Gen_ChInfo3(0, 8, 0, 1)});
  const std::string text = ExportAll(f);
  // The idle shows once, in CH2's transmit row; the stamps in the first row; no status word.
  EXPECT_EQ(text,
            "1 : TX1 :       '22 9/ /7 14: 5' 30\" CH1_115,200-8-N-1\r\n"
            "1 : RX1 :                                             \r\n"
            "1 : TX2 : 999ms                                       \r\n"
            "1 : RX2 :                                             \r\n");
}

TEST(Export, HiddenChannelRowsAreLeftOut) {
  RenderFixture f;
  f.view.SetViewRowMode(TViewRowMode::vrmParallel);
  // Hiding channel 0 drops the TX1 and RX1 rows, so the remaining cells are only one byte wide.
  f.view.SetChannelVisible(0, false);
  f.Feed({Data(testing::kRawTX1, 0x41), Data(testing::kRawRX2, 0x42)});
  EXPECT_EQ(ExportAll(f), "1 : TX2 :   \r\n1 : RX2 : 42\r\n");
}

TEST(Export, EmptyCaptureHasOneLineOfLabels) {
  RenderFixture f;
  f.view.SetViewRowMode(TViewRowMode::vrmParallel);
  f.Feed({});
  // With no data, each row holds only its labels, with nothing after the last colon; in
  // single-line mode the label is empty.
  EXPECT_EQ(ExportAll(f), "1 : TX1 :\r\n1 : RX1 :\r\n1 : TX2 :\r\n1 : RX2 :\r\n");
  f.view.SetViewRowMode(TViewRowMode::vrmSingleLine);
  EXPECT_EQ(ExportAll(f), "1 :  :\r\n");
}

TEST(Export, DecodeModes) {
  struct {
    TViewDecodeMode mode;
    const char* text;
  } cases[] = {{TViewDecodeMode::vdmDec, "1 : TX1 : 65 P!66\r\n"},
               {TViewDecodeMode::vdmAscii, "1 : TX1 : A P!B\r\n"},
               {TViewDecodeMode::vdmStringSJIS, "1 : TX1 : 未実装 P!未実装\r\n"},
               {TViewDecodeMode::vdmStringUTF8, "1 : TX1 : 未実装 P!未実装\r\n"}};
  // Each case uses a fresh fixture. The true flag on the second word puts "P!" before its cell in
  // every decode mode.
  for (auto c : cases) {
    RenderFixture f;
    f.view.SetNewLineMode(TNewLineMode::nlmLineChanged);
    f.view.SetViewRowMode(TViewRowMode::vrmSingleLine);
    f.draw.SetViewDecodeMode(c.mode);
    f.Feed({Data(testing::kRawTX1, 0x41), Data(testing::kRawTX1, 0x42, true)});
    EXPECT_EQ(ExportAll(f), c.text) << static_cast<int>(c.mode);
  }
}

TEST(Export, MixLikeSingleLineAndTextAsDecodedText) {
  RenderFixture f;
  f.view.SetNewLineMode(TNewLineMode::nlmLineChanged);
  f.view.SetViewRowMode(TViewRowMode::vrmMix);
  f.Feed({Data(testing::kRawTX1, ' '), Data(testing::kRawTX1, 0x82), Data(testing::kRawTX1, 0xA0),
          Data(testing::kRawTX1, 'O'), Data(testing::kRawTX1, 'K'), Data(testing::kRawTX1, 0x0D)});
  EXPECT_EQ(ExportAll(f), "1 : TX1 : 20 82 A0 4F 4B 0D\r\n");
  f.view.SetViewRowMode(TViewRowMode::vrmText);
  // Mix mode exports like single-line mode as hex cells, while text mode exports the decoded text
  // of the same words.
  EXPECT_EQ(ExportAll(f), "1 : TX1 : あOK\r\n");
}

TEST(Export, FileThatCannotBeCreatedNamesIt) {
  RenderFixture f;
  f.Feed({Data(testing::kRawTX1, 0x41)});
  TIxExport e(*f.store, *f.lines, f.view, f.draw, f.decoder);
  try {
    // The folder does not exist, so creating the file must throw; FAIL is reached only if no
    // exception comes.
    e.ExportToFile("/nonexistent-folder/out.txt");
    FAIL();
  } catch (const TIxFileError& err) {
    EXPECT_NE(std::string(err.what()).find("/nonexistent-folder/out.txt"), std::string::npos);
  }
}

// An export that runs out of room (a small tmpfs as root, a file-size limit otherwise) fails
// without leaving a partial text: an older export stays as it was, a new one does not appear.
TEST(Export, FailedExportLeavesNoPartialFile) {
  RenderFixture f;
  f.view.SetViewRowMode(TViewRowMode::vrmSingleLine);
  std::vector<uint16_t> words;
  // At least two hex digits and a separator per word make the text far larger than both 64 KiB and
  // 50,000 bytes.
  for (int i = 0; i < 60000; ++i)
    words.push_back(Data(testing::kRawTX1, static_cast<uint8_t>(0x20 + i % 90)));
  f.Feed(words);
  f.Apply();
  TIxExport e(*f.store, *f.lines, f.view, f.draw, f.decoder);
  const std::string old = "1 : TX1 : 41\r\n";
  // Four passes: small disk or size limit, each with and without an older file. The tmpfs pass is
  // skipped with a note when mounting fails.
  for (bool small_disk : {true, false}) {
    for (bool had_old : {true, false}) {
      SmallDisk disk = small_disk ? SmallDisk("64k") : SmallDisk::PlainFolder();
      if (small_disk && !disk.Mounted()) {
        std::cout << "[ SKIPPED part ] " << disk.Reason() << "\n";
        continue;
      }
      const std::string path = disk.Path("out.txt");
      if (had_old) SmallDisk::Put(path, old);
      {
        // The limit object lives only inside this block, so it is gone before the checks below
        // read the file back.
        std::optional<FileSizeLimit> limit;
        if (!small_disk) limit.emplace(50000);
        EXPECT_THROW(e.ExportToFile(path), TIxFileError) << small_disk << had_old;
      }
      // Only out.txt may remain, so no temporary or partial file is left beside it; without an
      // older file the folder must stay empty.
      if (had_old) {
        EXPECT_TRUE(SmallDisk::Contents(path) == old) << "the older export changed";
        EXPECT_EQ(disk.Entries(), std::vector<std::string>{"out.txt"});
      } else {
        EXPECT_EQ(disk.Entries(), std::vector<std::string>{});
      }
    }
  }
}

}  // namespace
}  // namespace ix
