/*
 * Exercises TIxViewManager through a fixture that builds one manager over fixture-owned view, draw
 * and rendering options, a decoder read from a table file and an event recorder. Each test feeds
 * it byte blocks, single words, settings or files, then checks the stored words (AllRawData), the
 * shown subset (ViewRawData) and the events raised. Bytes are paired little-endian into 16-bit
 * words, so 0x41 then 0x01 becomes 0x0141. The view option is changed in place and then
 * RefreshViewData or UpdateSettings is called, which shows the manager reads the fixture's own
 * option objects.
 */
#include "view/IxViewManager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "base/IxError.h"
#include "capture/IxCaptureFile.h"
#include "capture/IxDSVDataDecoder.h"
#include "comm/IxCommOption.h"
#include "render/IxDrawOption.h"
#include "render/IxRenderingOption.h"
#include "storage/IxExportFormat.h"
#include "storage/IxLongRecordOption.h"
#include "support/RunProgram.h"
#include "view/IxViewOption.h"

namespace ix {
namespace {

namespace fs = std::filesystem;

// Records each BufferFullStop call and each LongRecordFailed reason so tests can count and inspect
// them.
struct Events : TIxViewManagerEvents {
  int stops = 0;
  std::vector<std::string> failures;
  void BufferFullStop() override { ++stops; }
  void LongRecordFailed(const std::string& reason) override { failures.push_back(reason); }
};

class ViewManager : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the process id and the test name so concurrent runs and separate tests
    // never share one; removing it first clears leftovers from an interrupted run.
    dir_ = fs::temp_directory_path() / ("sentrova-vm-" + std::to_string(getpid()) +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Reads the stored words one index at a time, in storage order, into a plain vector for
  // comparison.
  std::vector<uint16_t> AllWords() {
    std::vector<uint16_t> w;
    for (int32_t i = 0; i < vm.AllRawData().Count(); ++i) w.push_back(vm.AllRawData().Data(i));
    return w;
  }
  // Each vector goes in as its own AddBuffer call, so the boundaries between vectors act like
  // separate reads from the port.
  void Blocks(std::initializer_list<std::vector<uint8_t>> blocks) {
    for (const auto& b : blocks) vm.AddBuffer(b.data(), static_cast<int32_t>(b.size()));
  }

  fs::path dir_;
  TIxViewOption view;
  TIxDrawOption draw;
  TIxRenderingOption rendering;
  TIxDSVDataDecoder decoder{std::string(SENTROVA_SOURCE_DIR) + "/data/ascii.txt"};
  Events events;
  // Declared after the objects it is built from, so they are constructed before it and outlive it.
  TIxViewManager vm{view, draw, rendering, decoder, &events};
};

TEST_F(ViewManager, WordSplitAcrossBlocksIsCompleted) {
  // The first block leaves 0x42 without its high byte; the second block's leading 0x01 completes
  // 0x0142, giving three words, not two.
  Blocks({{0x41, 0x01, 0x42}, {0x01, 0x43, 0x01}});
  EXPECT_EQ(AllWords(), (std::vector<uint16_t>{0x0141, 0x0142, 0x0143}));
  EXPECT_EQ(vm.ViewRawData().Count(), 3);
  EXPECT_TRUE(vm.DataUpdated());
  Blocks({{0x44}, {0x01}});  // a word split after its first byte, block by block
  // 0x44 waits alone until the next one-byte block supplies 0x01.
  EXPECT_EQ(AllWords().back(), 0x0144);
}

TEST_F(ViewManager, TimeStampWaitsUntilTheSplitWordIsComplete) {
  Blocks({{0x41, 0x01, 0x42}});
  // 0x42 is still waiting for its second byte, so the timestamp is held back rather than stored.
  vm.AddTimestamp({2026, 12, 13, 9, 41, 7, 0});
  EXPECT_EQ(vm.AllRawData().Count(), 1);  // not between the two bytes of 0x0142
  Blocks({{0x01, 0x43, 0x01}});
  vm.AddTimestampToBuffer();  // the data thread's next pass
  // The six timestamp words follow 0x0143 and carry the fields in their low bytes: 0x1A = 26, 0x0C
  // = 12, 0x0D = 13, 0x09 = 9, 0x29 = 41, 0x07 = 7.
  EXPECT_EQ(AllWords(),
            (std::vector<uint16_t>{0x0141, 0x0142, 0x0143, 0xE31A, 0xE40C, 0xE50D, 0xE609, 0xE729, 0xE807}));
  vm.AddTimestampToBuffer();  // the request was used up
  EXPECT_EQ(vm.AllRawData().Count(), 9);
}

TEST_F(ViewManager, ChannelSettingsWords) {
  TIxCommOption ch2;
  ch2.SetSpeed(115200);
  ch2.SetDataLength(8);
  ch2.SetParity(TCommParity::cptEven);
  ch2.SetStopBit(2);
  vm.AddCommConfig(1, ch2);
  TIxCommOption ch1;
  vm.AddCommConfig(0, ch1);
  // Channel 1 words carry bit 0x0800; 115200 splits into 115200 & 0x7FF = 0x200 and 115200 >> 11 =
  // 56 = 0x38, giving 0x8A00 and 0xA838. The default channel 0 gets 9600 split the same way.
  EXPECT_EQ(AllWords(), (std::vector<uint16_t>{0x8A00, 0xA838, 0xC88A, 0x8000 | (9600 & 0x7FF),
                                               0xA000 | (9600 >> 11), 0xC081}));
}

std::vector<uint8_t> FullBlock() {
  std::vector<uint8_t> b(4096);
  // 4096 bytes make 2048 copies of the word 0x0141.
  for (size_t i = 0; i < b.size(); i += 2) b[i] = 0x41, b[i + 1] = 0x01;
  return b;
}

TEST_F(ViewManager, FullStoreWithoutLongRecordingStopsOnceAndRefusesBlocks) {
  const auto block = FullBlock();
  int blocks = 0;
  // Blocks are stored whole, so the count stops at a multiple of 2048 at or just past the
  // threshold.
  while (!vm.BufferFull()) {
    vm.AddBuffer(block.data(), 4096);
    ++blocks;
  }
  // The block that reached the threshold was stored whole.
  EXPECT_EQ(vm.AllRawData().Count(), blocks * 2048);
  EXPECT_GE(vm.AllRawData().Count(), TIxRawData::kFullThreshold);
  EXPECT_EQ(events.stops, 1);
  // Once full, further blocks are dropped and no second stop event is raised.
  vm.AddBuffer(block.data(), 4096);
  vm.AddBuffer(block.data(), 4096);
  EXPECT_EQ(vm.AllRawData().Count(), blocks * 2048);
  EXPECT_EQ(events.stops, 1);
  TIxLongRecordOption opt;
  // Stop followed by Clear empties the store and lets blocks be stored again.
  vm.Stop();
  vm.Clear();
  vm.AddBuffer(block.data(), 4096);
  EXPECT_EQ(vm.AllRawData().Count(), 2048);
}

TEST_F(ViewManager, FullStoreWithLongRecordingStartsAfreshAndLosesNothingOnDisk) {
  TIxLongRecordOption opt;
  opt.SetPath((dir_ / "long").string());
  // With long recording on, reaching the threshold empties the store instead of stopping, and
  // every word also goes to files under the long folder.
  vm.Start(opt, true);
  const auto block = FullBlock();
  int64_t sent = 0;
  while (sent < TIxRawData::kFullThreshold) {
    vm.AddBuffer(block.data(), 4096);
    sent += 2048;
  }
  vm.AddBuffer(block.data(), 4096);
  sent += 2048;
  EXPECT_EQ(events.stops, 0);
  EXPECT_EQ(vm.AllRawData().Count(), 2048);  // cleared after the full block, then one more
  vm.Stop();
  // Each file holds two bytes per word, so half the summed sizes must equal every word sent,
  // cleared or not.
  int64_t on_disk = 0;
  for (const auto& e : fs::directory_iterator(dir_ / "long"))
    on_disk += static_cast<int64_t>(fs::file_size(e)) / 2;
  EXPECT_EQ(on_disk, sent);
  EXPECT_TRUE(events.failures.empty());
}

TEST_F(ViewManager, RebuildWithIdleHiddenAndShownAgain) {
  vm.Add(0x0141);
  // An idle pair of 500 ms on channel 0, above the default threshold of 2, so it is shown whenever
  // idle is visible.
  vm.Add(TIxDSVDataGenerator::Gen_IDLE_1msec_h(0, 500));
  vm.Add(TIxDSVDataGenerator::Gen_IDLE_1msec_l(0, 500));
  vm.Add(0x0142);
  view.SetIdleVisible(false);
  // The view is rebuilt from all stored words, so hiding idle drops the pair from the view but not
  // from storage.
  vm.RefreshViewData();
  EXPECT_EQ(vm.ViewRawData().Count(), 2);
  EXPECT_EQ(vm.AllRawData().Count(), 4);
  view.SetIdleVisible(true);
  vm.RefreshViewData();
  EXPECT_EQ(vm.ViewRawData().Count(), 4);
  EXPECT_EQ(vm.ViewRawData().Data(1), TIxDSVDataGenerator::Gen_IDLE_1msec_h(0, 500));
}

TEST_F(ViewManager, UpdateSettingsRowsPerLine) {
  struct {
    TViewRowMode mode;
    bool status;
    float height;
  } cases[] = {{TViewRowMode::vrmSingleLine, true, 140}, {TViewRowMode::vrmSingleLine, false, 20},
               {TViewRowMode::vrmParallel, true, 320},   {TViewRowMode::vrmParallel, false, 80},
               {TViewRowMode::vrmMix, true, 20},         {TViewRowMode::vrmText, true, 20}};
  for (auto c : cases) {
    view.SetViewRowMode(c.mode);
    view.SetLineStatusVisible(c.status);
    vm.UpdateSettings();
    // Row1Height depends on both the row mode and the line-status switch, e.g. single line is 140
    // with status and 20 without.
    EXPECT_EQ(draw.Row1Height(), c.height) << static_cast<int>(c.mode) << c.status;
  }
  view.SetViewRowMode(static_cast<TViewRowMode>(4));
  // Mode value 4 is outside the listed modes, so UpdateSettings throws.
  EXPECT_THROW(vm.UpdateSettings(), TIxError);
  EXPECT_NE(vm.ViewRenderer().Renderer(), nullptr);  // the previous row box stays
}

TEST_F(ViewManager, OpenSaveRoundTripAndOddFiles) {
  const std::string in = (dir_ / "in.svdat").string();
  std::ofstream(in, std::ios::binary).write("\x41\x01\x00\x20\xE7\x43\x99", 7);
  // Seven bytes make three words; the odd trailing 0x99 has no partner and is dropped.
  EXPECT_EQ(vm.LoadFromFile(in), 3);
  EXPECT_EQ(AllWords(), (std::vector<uint16_t>{0x0141, 0x2000, 0x43E7}));
  view.SetChannelVisible(0, false);  // hidden words are saved too
  vm.RefreshViewData();
  const std::string out = (dir_ / "out.svdat").string();
  vm.SaveToFile(out);
  EXPECT_EQ(ix::testing::Slurp(out), std::string("\x41\x01\x00\x20\xE7\x43", 6));
  // A missing file throws and leaves the three loaded words in place.
  EXPECT_THROW(vm.LoadFromFile((dir_ / "missing.svdat").string()), TIxFileError);
  EXPECT_EQ(vm.AllRawData().Count(), 3);
}

// Export Selection: the packet formats take every captured word from the first selected to the
// last (the hidden channel's between), the text the display lines that hold the selection.
TEST_F(ViewManager, ExportOfTheSelection) {
  // CH2 is hidden and a new display line starts whenever the word's line changes.
  view.SetChannelVisible(1, false);
  view.SetNewLineMode(TNewLineMode::nlmLineChanged);
  view.SetViewRowMode(TViewRowMode::vrmSingleLine);
  // TX1 A, RX1 B, CH2 x y z (hidden), RX1 C, TX1 D: the lines [A] [B C] [D].
  for (uint16_t w : {0x0141, 0x0042, 0x0378, 0x0379, 0x037A, 0x0043, 0x0144}) vm.Add(w);
  vm.UpdateSettings();
  vm.RefreshViewData();
  // The three CH2 words are hidden, leaving A, B, C and D in the view.
  ASSERT_EQ(vm.ViewRawData().Count(), 4);
  const auto csv = (dir_ / "sel.csv").string(), txt = (dir_ / "sel.txt").string();
  const auto sel = static_cast<int32_t>(TExportScope::esSelection);
  for (const auto& [file, format] :
       {std::pair{csv, TExportFormat::efCsv}, std::pair{txt, TExportFormat::efText}}) {
    // With nothing selected each format must throw an error naming the file and create no file.
    try {
      vm.ExportToFile(file, static_cast<int32_t>(format), sel);
      ADD_FAILURE() << "nothing selected, yet " << file << " was exported";
    } catch (const TIxError& e) {
      EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(file));
  }
  // View indexes 1 to 2 cover B and C, so the raw span from B to C includes the three hidden CH2
  // words.
  vm.ViewRawData().SetSelection(1, 2);  // B and C
  vm.ExportToFile(csv, static_cast<int32_t>(TExportFormat::efCsv), sel);
  std::map<std::string, std::string> bytes;  // line -> its rows' bytes
  std::istringstream rows(ix::testing::Slurp(csv));
  std::string row;
  // The first row is a header and is skipped.
  std::getline(rows, row);
  while (std::getline(rows, row)) {
    std::vector<std::string> cols;
    std::istringstream fields(row);
    for (std::string f; std::getline(fields, f, ',');) cols.push_back(f);
    ASSERT_GE(cols.size(), 5u) << row;
    // Column 2 names the line and column 4 holds the byte; bytes are joined per line with spaces.
    bytes[cols[2]] += (bytes[cols[2]].empty() ? "" : " ") + cols[4];
  }
  EXPECT_EQ(bytes, (std::map<std::string, std::string>{{"RX1", "42 43"}, {"TX2", "78 79 7A"}}));
  vm.ExportToFile(txt, static_cast<int32_t>(TExportFormat::efText), sel);
  // The text export holds only the shown display line that contains the selection.
  EXPECT_EQ(ix::testing::Slurp(txt), "2 : RX1 : 42 43\r\n");
}

TEST_F(ViewManager, HighlightAllAndClear) {
  for (uint16_t w : {0x0141, 0x0142, 0x0143}) vm.Add(w);
  vm.HighlightAll();
  // After HighlightAll the first word reports 3 and the last reports 1.
  EXPECT_EQ(vm.ViewRawData().Highlight(0), 3);
  EXPECT_EQ(vm.ViewRawData().Highlight(2), 1);
  vm.HighlightClear();
  EXPECT_EQ(vm.ViewRawData().Highlight(0), 0);
}

TEST_F(ViewManager, LongRecordFailureReachesTheEventsAndCaptureGoesOn) {
  TIxLongRecordOption opt;
  std::ofstream(dir_ / "file") << "x";
  // A folder cannot be created below a regular file, so Start fails.
  opt.SetPath((dir_ / "file" / "sub").string());  // a folder under a file cannot be made
  vm.Start(opt, true);
  // The failure is reported once through the events, and the next block is still stored.
  ASSERT_EQ(events.failures.size(), 1u);
  const auto block = FullBlock();
  vm.AddBuffer(block.data(), 4096);
  EXPECT_EQ(vm.AllRawData().Count(), 2048);
}

}  // namespace
}  // namespace ix
