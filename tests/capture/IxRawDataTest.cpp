#include "capture/IxRawData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/app_const.h"

namespace ix {
namespace {

TEST(RawData, CapacityAndFullBoundaries) {
  TIxRawData store;
  std::vector<uint16_t> block(TIxRawData::kFullThreshold - 1);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint16_t>(i);
  ASSERT_EQ(store.AddBlock(block.data(), static_cast<int32_t>(block.size())), TIxRawData::kFullThreshold - 1);
  EXPECT_FALSE(store.Full());
  store.Add(1);  // the 33,538,048th word
  EXPECT_TRUE(store.Full());
  while (store.Count() < TIxRawData::kLargestCount) store.Add(0x0041);
  EXPECT_EQ(store.Count(), 33554431);
  store.Add(0x0042);
  const uint16_t more[3] = {1, 2, 3};
  EXPECT_EQ(store.AddBlock(more, 3), 0);
  EXPECT_EQ(store.Count(), 33554431);
  EXPECT_EQ(store.Data(store.Count() - 1), 0x0041);
  EXPECT_EQ(store.Data(12345), 12345);
  store.Clear();
  EXPECT_EQ(store.Count(), 0);
  EXPECT_FALSE(store.Full());
}

TEST(RawData, BlockStopsAtTheLargestCount) {
  TIxRawData store;
  std::vector<uint16_t> block(TIxRawData::kLargestCount - 2, 7);
  store.AddBlock(block.data(), static_cast<int32_t>(block.size()));
  const uint16_t tail[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(store.AddBlock(tail, 5), 2);
  EXPECT_EQ(store.Data(TIxRawData::kLargestCount - 1), 2);
}

TEST(RawDataPlus, LineLevelsFollowTheChannelOfEachWord) {
  TIxRawDataPlus store;
  store.Add(0x6825);  // line status, channel 1, bits 100101
  store.Add(0x0241);  // data, channel 1
  store.Add(0x0041);  // data, channel 0
  store.Add(0x2000);  // idle: channel 0's levels
  store.Add(0x6003);  // line status, channel 0
  store.Add(0x4000);  // idle
  store.Add(0xE103);  // break on line 3 uses channel 0's levels too
  store.Add(0x0341);  // data, channel 1
  const uint8_t expected[] = {0xA5, 0xA5, 0x00, 0x00, 0x83, 0x83, 0x83, 0xA5};
  ASSERT_EQ(store.Count(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(store.LineStatus(i), expected[i]) << i;
  EXPECT_EQ(store.LastLineStatus(0), 0x83);
  EXPECT_EQ(store.LastLineStatus(1), 0xA5);
}

TEST(RawDataPlus, ChannelsTwoAndThreeHaveNoLineLevels) {
  TIxRawDataPlus store;
  store.Add(0x6825);  // channel 1 known
  store.Add(0x7025);  // line status of channel 2
  store.Add(0x0441);  // data of channel 2
  store.Add(0x0641);  // data of channel 3
  EXPECT_EQ(store.LineStatus(1), 0);
  EXPECT_EQ(store.LineStatus(2), 0);
  EXPECT_EQ(store.LineStatus(3), 0);
  EXPECT_EQ(store.LastLineStatus(0), 0);
  EXPECT_EQ(store.LastLineStatus(1), 0xA5);
}

TEST(RawDataPlus, ClearForgetsEverything) {
  TIxRawDataPlus store;
  store.Add(0x6825);
  store.Add(0x0241);
  store.SetHighlight(0, TIxRawDataPlus::kHighlighted | TIxRawDataPlus::kHitFirst);
  store.SetHighlight(1, TIxRawDataPlus::kHighlighted | TIxRawDataPlus::kHitLast);
  store.SetSelection(0, 1);
  store.Clear();
  EXPECT_EQ(store.Count(), 0);
  EXPECT_EQ(store.Selection().X, -1);
  EXPECT_EQ(store.Selection().Y, -1);
  EXPECT_EQ(store.Highlight(0), 0);
  EXPECT_EQ(store.Highlight(1), 0);
  store.Add(0x0241);
  EXPECT_EQ(store.LineStatus(0), 0);
  EXPECT_EQ(store.Highlight(0), 0);
}

TEST(RawDataPlus, ClearHighlightReachesBytesOfEarlierLongerCaptures) {
  TIxRawDataPlus store;
  for (int i = 0; i < 1000; ++i) store.Add(0x0041);
  store.SetHighlight(999, 7);
  store.Clear();  // Count 0, but byte 999 was set by the longer capture
  for (int i = 0; i < 10; ++i) store.Add(0x0041);
  store.ClearHighlight();
  EXPECT_EQ(store.Highlight(999), 0);
  EXPECT_EQ(store.Highlight(TIxRawData::kArrayLength - 1), 0);
  // A new word starts unhighlighted even where an earlier capture left a mark.
  store.SetHighlight(10, 7);
  store.Clear();
  store.Add(0x0041);
  EXPECT_EQ(store.Highlight(0), 0);
}

TEST(RawDataPlus, ReaderOnAnotherThreadSeesWholeWordsBelowCount) {
  // The search thread reads while the data thread appends: every word below the count it
  // sees must already be the word that was appended.
  TIxRawDataPlus store;
  constexpr int32_t kWords = 2'000'000;
  std::atomic<bool> done{false};
  std::atomic<int64_t> bad{0};
  std::thread reader([&] {
    int32_t checked = 0;
    while (!done.load() || checked < store.Count()) {
      const int32_t n = store.Count();
      for (; checked < n; ++checked) {
        if (store.Data(checked) != static_cast<uint16_t>(checked & 0x1FFF)) ++bad;
        store.SetHighlight(checked, TIxRawDataPlus::kHighlighted);
      }
    }
  });
  for (int32_t i = 0; i < kWords; ++i) store.Add(static_cast<uint16_t>(i & 0x1FFF));
  done = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(store.Highlight(kWords - 1), TIxRawDataPlus::kHighlighted);
}

TEST(AppConst, VersionTexts) {
  EXPECT_EQ(app_const::AppVersionText(), "0.37");
  // The version shown is the build's project version, not a copy of it.
  EXPECT_EQ(app_const::AppVersionText(), SENTROVA_VERSION);
  struct {
    int32_t v;
    const char* text;
  } cases[] = {{-1, "-.--"}, {-100, "-.--"}, {0, "0.00"},    {5, "0.05"},
               {37, "0.37"}, {123, "1.23"},  {1000, "10.00"}};
  for (auto c : cases) {
    app_const::SetBoxFirmwareVersion(c.v);
    EXPECT_EQ(app_const::FirmwareVersionText(), c.text) << c.v;
  }
  app_const::SetBoxFirmwareVersion(-1);
  EXPECT_EQ(app_const::BoxSerial(), "ZURARA1");
  EXPECT_EQ(app_const::BoxHardwareType(), "--------");
}

// The project version is read as MAJOR.MM; anything else is refused (the build then stops).
TEST(AppConst, VersionHundredthsReadsMajorDotTwoDigits) {
  struct {
    const char* text;
    int32_t want;
  } const cases[] = {{"0.37", 37},  {"12.05", 1205}, {"0.00", 0},   {"1.5", -1},
                     {"1.500", -1}, {".37", -1},     {"0.3a", -1},  {"037", -1},
                     {"", -1},      {"1.2.3", -1},   {"-1.00", -1}, {"1234567.00", -1}};
  for (auto c : cases) EXPECT_EQ(app_const::VersionHundredths(c.text), c.want) << '"' << c.text << '"';
}

TEST(AppConst, SettingsFileFollowsTheConfigFolder) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(app_const::SettingsFilePath(), "/tmp/cfg/DORVANI/Sentrova/Sentrova.ini");
  if (old)
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace ix
