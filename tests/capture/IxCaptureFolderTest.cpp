// A long-record folder as one capture: written by the real long recorder (small files, a day
// change), read back word for word with each word's place; cut, empty and foreign files; the
// search across the folder against the search of the same words as one capture; the clock
// that gives a hit its time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/IxError.h"
#include "capture/IxCaptureClock.h"
#include "capture/IxCaptureFile.h"
#include "capture/IxCaptureFolder.h"
#include "capture/IxDSVDataDecoder.h"
#include "capture/IxRawData.h"
#include "capture/IxStreamSearch.h"
#include "storage/IxLongRecord.h"
#include "storage/IxLongRecordOption.h"
#include "threads/IxSearcherThread.h"

namespace ix {
namespace {

namespace fs = std::filesystem;
using G = TIxDSVDataGenerator;
using Words = std::vector<uint16_t>;

// The real file system with a clock that moves one millisecond per look, so that every new
// file gets a new name, and that can jump to the next day.
class SteppingClock : public TIxLongRecordPlatform {
 public:
  TIxLocalTime now{2026, 12, 13, 23, 59, 0, 0};
  TIxLocalTime LocalTime() override {
    if (++now.Millisecond == 1000) {
      now.Millisecond = 0;
      ++now.Second;
    }
    return now;
  }
};

class CaptureFolder : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("capture-folder-" + std::to_string(::getpid()));
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Records `words` with the long recorder into `dir`, files of at most `limit` bytes, the day
  // changing after `day_change` words.
  void Record(const Words& words, int32_t limit, size_t day_change) {
    auto platform = std::make_unique<SteppingClock>();
    SteppingClock* clock = platform.get();
    TIxLongRecord record(std::move(platform));
    TIxLongRecordOption option;
    option.SetPath(dir.string());
    option.SetMaxFileSize(limit);
    record.SetActive(true);
    record.Start(option);
    ASSERT_TRUE(record.Active());
    for (size_t i = 0; i < words.size(); i += 37) {
      if (i >= day_change && clock->now.Day == 13) clock->now = {2026, 12, 14, 0, 0, 1, 0};
      const size_t n = std::min<size_t>(37, words.size() - i);
      record.AddBuffer(reinterpret_cast<const uint8_t*>(words.data() + i), static_cast<int32_t>(n));
    }
    record.Stop();
  }

  void WriteFile(const std::string& name, const Words& words, bool extra_byte = false) {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 2));
    if (extra_byte) out.put('\x41');
  }
};

// Data on the four lines over a small alphabet (so that patterns recur), idle pairs, line
// status and whole time stamps, in a fixed pseudo-random order.
Words MixedWords(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  Words w;
  int second = 0;
  while (w.size() < count) {
    const uint32_t r = rng() % 100;
    if (r < 80) {
      w.push_back(static_cast<uint16_t>((rng() % 4) << 8 | (0x41 + rng() % 3)));
    } else if (r < 92) {
      const int ch = static_cast<int>(rng() % 2), ms = 1 + static_cast<int>(rng() % 3000);
      w.push_back(G::Gen_IDLE_1msec_h(ch, ms));
      w.push_back(G::Gen_IDLE_1msec_l(ch, ms));
    } else if (r < 97) {
      w.push_back(G::Gen_LineStatus(static_cast<int>(rng() % 2), static_cast<int>(rng() % 64)));
    } else {
      ++second;
      for (uint16_t v :
           {G::Gen_TimeStamp_y(26), G::Gen_TimeStamp_m(12), G::Gen_TimeStamp_d(13), G::Gen_TimeStamp_h(9),
            G::Gen_TimeStamp_n(second / 60 % 60), G::Gen_TimeStamp_s(second % 60)})
        w.push_back(v);
    }
  }
  w.resize(count);
  return w;
}

struct Placed {
  size_t file;
  int64_t index;
  uint16_t word;
  bool operator==(const Placed&) const = default;
};

std::vector<Placed> ReadAll(TIxCaptureFolder& folder) {
  std::vector<Placed> got;
  EXPECT_TRUE(ReadCaptureFolder(folder, [&](size_t file, int64_t first, const uint16_t* w, int32_t n) {
    for (int32_t k = 0; k < n; ++k) got.push_back({file, first + k, w[k]});
    return true;
  }));
  return got;
}

TEST_F(CaptureFolder, RotatedFolderReadsBackAsTheRecordedStream) {
  const Words words = MixedWords(60000, 7);
  Record(words, 10000, 35000);
  TIxCaptureFolder folder = ListCaptureFolder(dir.string());
  ASSERT_GE(folder.Files.size(), 12u);
  EXPECT_TRUE(folder.Notes.empty());
  // The day change shows in the names, and name order is the order of writing.
  EXPECT_EQ(folder.Files.front().Name.substr(0, 10), "2026-12-13");
  EXPECT_EQ(folder.Files.back().Name.substr(0, 10), "2026-12-14");

  const std::vector<Placed> got = ReadAll(folder);
  ASSERT_EQ(got.size(), words.size());
  size_t file = 0;
  int64_t index = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    if (got[i].file != file) {
      EXPECT_EQ(index, folder.Files[file].Words) << "file " << file;
      ++file;
      index = 0;
    }
    ASSERT_EQ(got[i], (Placed{file, index, words[i]})) << "word " << i;
    ++index;
  }
  for (const auto& f : folder.Files) {
    EXPECT_TRUE(f.CleanEnd) << f.Name;
    EXPECT_EQ(f.Words * 2, f.Bytes) << f.Name;
  }
}

TEST_F(CaptureFolder, CutEmptyAndForeignFiles) {
  const Words a = MixedWords(3000, 1), b = MixedWords(2000, 2);
  WriteFile("2026-12-13_10_00_00_000.SVDAT", a);
  WriteFile("2026-12-13_10_05_00_000.svdat", b, true);  // power cut in the middle of a word
  WriteFile("2026-12-13_10_06_00_000.SVDAT", {});
  WriteFile("notes.txt", {0x41});
  WriteFile("2026-12-13_10_07_00.SVDAT", {0x41});  // a name the recorder never writes
  fs::create_directory(dir / "2026-12-13_10_08_00_000.SVDAT");

  TIxCaptureFolder folder = ListCaptureFolder(dir.string());
  ASSERT_EQ(folder.Files.size(), 3u);
  EXPECT_EQ(folder.Notes,
            (std::vector<std::string>{"skipped 2026-12-13_10_07_00.SVDAT: not a long-record capture file",
                                      "skipped 2026-12-13_10_08_00_000.SVDAT: not a long-record capture file",
                                      "skipped notes.txt: not a long-record capture file"}));
  const std::vector<Placed> got = ReadAll(folder);
  ASSERT_EQ(got.size(), a.size() + b.size());
  for (size_t i = 0; i < b.size(); ++i) ASSERT_EQ(got[a.size() + i], (Placed{1, int64_t(i), b[i]}));
  EXPECT_TRUE(folder.Files[0].CleanEnd);
  EXPECT_FALSE(folder.Files[1].CleanEnd);
  EXPECT_EQ(folder.Files[1].Words, static_cast<int64_t>(b.size()));
  EXPECT_EQ(folder.Files[2].Words, 0);
  EXPECT_TRUE(folder.Files[2].CleanEnd);

  EXPECT_THROW(ListCaptureFolder((dir / "missing").string()), TIxFileError);
}

TEST_F(CaptureFolder, FirstAndLastStampOfEachFileAndTheOrderCheck) {
  const auto stamp = [](int h, int n, int s) {
    return Words{G::Gen_TimeStamp_y(26), G::Gen_TimeStamp_m(12), G::Gen_TimeStamp_d(13),
                 G::Gen_TimeStamp_h(h),  G::Gen_TimeStamp_n(n),  G::Gen_TimeStamp_s(s)};
  };
  Words first = stamp(9, 0, 0);
  first.push_back(0x0141);
  const Words half = {G::Gen_TimeStamp_y(26), G::Gen_TimeStamp_m(12), 0x0141};  // not a whole stamp
  first.insert(first.end(), half.begin(), half.end());
  const Words late = stamp(9, 30, 5);
  first.insert(first.end(), late.begin(), late.end());
  Words broken = stamp(9, 45, 0);  // a data word inside: not a whole stamp either
  broken.insert(broken.begin() + 3, 0x0142);
  first.insert(first.end(), broken.begin(), broken.end());
  WriteFile("2026-12-13_09_00_00_000.SVDAT", first);
  WriteFile("2026-12-13_09_31_00_000.SVDAT", stamp(9, 10, 0));  // named later, stamped earlier

  TIxCaptureFolder folder = ListCaptureFolder(dir.string());
  ReadAll(folder);
  EXPECT_EQ(folder.Files[0].FirstTimeStamp, (TIxTimeStampValues{26, 12, 13, 9, 0, 0}));
  EXPECT_EQ(folder.Files[0].LastTimeStamp, (TIxTimeStampValues{26, 12, 13, 9, 30, 5}));
  ASSERT_EQ(folder.Notes.size(), 1u);
  EXPECT_EQ(folder.Notes[0],
            "2026-12-13_09_31_00_000.SVDAT begins at 26/12/13 09:10:00, before the file before it ends "
            "(26/12/13 09:30:05)");
}

// Every hit of the search in one capture (the search thread's scan over the joined words)
// is found across the folder at the same place, and nothing else, also with the words fed
// in pieces of any size, so that occurrences run across pieces and files.
TEST_F(CaptureFolder, SearchAcrossPiecesFindsWhatTheSearchOfOneCaptureFinds) {
  const Words words = MixedWords(40000, 11);
  TIxRawDataPlus joined;
  for (uint16_t w : words) joined.Add(w);
  struct Case {
    std::vector<uint8_t> pattern;
    TIxSearchType type;
  };
  const Case cases[] = {
      {{0x41}, TIxSearchType::stData},
      {{0x41, 0x42}, TIxSearchType::stData},
      {{0x41, 0x41, 0x41}, TIxSearchType::stData},  // overlapping occurrences: the leftmost wins
      {{0x43, 0x41, 0x43, 0x41}, TIxSearchType::stData},
      {{0x42, 0x42, 0x42, 0x42, 0x42}, TIxSearchType::stData},
      {{13, 9}, TIxSearchType::stTimeStamp},
      {{9, 0, 5}, TIxSearchType::stTimeStamp},
  };
  std::mt19937 rng(3);
  for (const auto& c : cases) {
    joined.ClearHighlight();
    const std::atomic<bool> stop{false};
    bool hit = false;
    int32_t next = 0;
    ASSERT_TRUE(TIxSearcherThread::ScanStore(joined, 0, c.pattern, c.type, stop, stop, hit, next));
    std::vector<int64_t> expected;
    for (int32_t i = 0; i < joined.Count(); ++i)
      if (joined.Highlight(i) & TIxRawDataPlus::kHitFirst) expected.push_back(i);
    ASSERT_FALSE(expected.empty());

    TIxStreamSearch search(c.pattern, c.type == TIxSearchType::stTimeStamp);
    std::vector<int64_t> found;
    for (size_t i = 0; i < words.size();) {
      const size_t n = std::min<size_t>(1 + rng() % 9, words.size() - i);
      search.Feed(static_cast<int64_t>(i), words.data() + i, static_cast<int32_t>(n),
                  [&](int64_t start, uint16_t w) {
                    EXPECT_EQ(w, words[static_cast<size_t>(start)]);
                    found.push_back(start);
                  });
      i += n;
    }
    EXPECT_EQ(found, expected) << "pattern of " << c.pattern.size() << " bytes, type "
                               << static_cast<int>(c.type);
  }
}

// The same comparison over a folder written by the long recorder: every file boundary cuts
// the stream somewhere, and a hit names the file and index where it starts. The patterns are
// the data bytes around the first rotations, so that occurrences run across them.
TEST_F(CaptureFolder, FindInFolderFindsWhatTheSearchOfTheJoinedFilesFinds) {
  const Words words = MixedWords(30000, 5);
  Record(words, 4000, words.size());
  TIxCaptureFolder folder = ListCaptureFolder(dir.string());
  ASSERT_GT(folder.Files.size(), 10u);
  ReadAll(folder);
  TIxRawDataPlus joined;
  for (uint16_t w : words) joined.Add(w);
  // The clock's reading before each word, fed one word at a time: a hit's time.
  std::vector<TIxClockReading> reading_at{TIxClockReading{}};
  {
    TIxCaptureClock clock;
    for (uint16_t w : words) {
      clock.Add(w);
      reading_at.push_back(clock.Reading());
    }
  }

  int spanning = 0, timed = 0;
  int64_t boundary = 0;
  for (size_t f = 0; f + 1 < 4; ++f) {
    boundary += folder.Files[f].Words;
    // Two data bytes before the rotation and one after it.
    std::vector<uint8_t> pattern;
    for (int64_t i = boundary - 1; i >= 0 && pattern.size() < 2; --i)
      if (words[static_cast<size_t>(i)] < 0x2000)
        pattern.insert(pattern.begin(), words[static_cast<size_t>(i)] & 0xFF);
    for (size_t i = static_cast<size_t>(boundary); i < words.size() && pattern.size() < 3; ++i)
      if (words[i] < 0x2000) pattern.push_back(words[i] & 0xFF);

    joined.ClearHighlight();
    const std::atomic<bool> stop{false};
    bool any = false;
    int32_t next = 0;
    ASSERT_TRUE(
        TIxSearcherThread::ScanStore(joined, 0, pattern, TIxSearchType::stData, stop, stop, any, next));
    std::vector<std::pair<int64_t, int64_t>> expected, found;
    for (int32_t i = 0, first = -1; i < joined.Count(); ++i) {
      if (joined.Highlight(i) & TIxRawDataPlus::kHitFirst) first = i;
      if (joined.Highlight(i) & TIxRawDataPlus::kHitLast) expected.emplace_back(first, i);
    }
    ASSERT_TRUE(FindInCaptureFolder(folder, pattern, false, [&](const TIxFolderHit& h) {
      found.emplace_back(h.Stream, h.Last);
      EXPECT_EQ(ReadCaptureFolderSlice(folder, h.Stream, 1), (Words{words[static_cast<size_t>(h.Stream)]}));
      // The file and index name the same word as the stream index.
      int64_t before = 0;
      for (size_t k = 0; k < h.File; ++k) before += folder.Files[k].Words;
      EXPECT_EQ(before + h.Index, h.Stream);
      const uint16_t first_word = words[static_cast<size_t>(h.Stream)];
      EXPECT_EQ(h.Micros, reading_at[static_cast<size_t>(h.Stream)].Micros(
                              TIxDSVDataDecoder::GetLineNo(first_word) / 2))
          << "hit at " << h.Stream;
      timed += h.Micros.has_value();
      spanning += h.Index + (h.Last - h.Stream) >= folder.Files[h.File].Words;
      return true;
    }));
    EXPECT_EQ(found, expected) << "rotation " << f;
  }
  EXPECT_GT(spanning, 0) << "no occurrence ran across a rotation";
  EXPECT_GT(timed, 0) << "no occurrence had a time";
}

TEST_F(CaptureFolder, TheWordsBetweenTwoTimesComeWithWhatPlacesThem) {
  const auto stamp = [](int s) {
    return Words{G::Gen_TimeStamp_y(26), G::Gen_TimeStamp_m(12), G::Gen_TimeStamp_d(13),
                 G::Gen_TimeStamp_h(9),  G::Gen_TimeStamp_n(0),  G::Gen_TimeStamp_s(s)};
  };
  const auto cat = [](std::initializer_list<Words> parts) {
    Words w;
    for (const auto& p : parts) w.insert(w.end(), p.begin(), p.end());
    return w;
  };
  const Words settings = {G::Gen_ChInfo1(0, 19200), G::Gen_ChInfo2(0, 19200), G::Gen_ChInfo3(0, 8, 1, 1)};
  const Words idle400 = {G::Gen_IDLE_1msec_h(0, 400), G::Gen_IDLE_1msec_l(0, 400)};
  // 09:00:00 A, 09:00:00.4 B, 09:00:00.8 C, stamp 09:00:01 D | next file: 09:00:01.4 E, stamp 09:00:02 F
  WriteFile("2026-12-13_09_00_00_000.SVDAT", cat({settings,
                                                  {G::Gen_LineStatus(0, 0x05)},
                                                  stamp(0),
                                                  {0x0141},
                                                  idle400,
                                                  {0x0142},
                                                  idle400,
                                                  {0x0143},
                                                  stamp(1),
                                                  {0x0144}}));
  WriteFile("2026-12-13_09_00_01_500.SVDAT", cat({idle400, {0x0145}, stamp(2), {0x0146}}));
  const int64_t t0 = 1797152400LL * 1000000;  // 2026-12-13 09:00:00 UTC

  TIxCaptureFolder folder = ListCaptureFolder(dir.string());
  // From B to E: placed by the settings, the levels, the stamp of 09:00:00 and 400 ms of idle.
  const Words got = ReadCaptureFolderRange(folder, t0 + 300000, t0 + 1400000, 1000);
  const Words expected = cat({settings,
                              {G::Gen_LineStatus(0, 0x05)},
                              stamp(0),
                              idle400,
                              {0x0142},
                              idle400,
                              {0x0143},
                              stamp(1),
                              {0x0144},
                              idle400,
                              {0x0145}});
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(ReadCaptureFolderRange(folder, t0 + 5000000, t0 + 6000000, 1000).empty());
  EXPECT_THROW(ReadCaptureFolderRange(folder, t0, t0 + 5000000, 10), TIxError);
}

TEST(CaptureClock, StampPlusTheIdleTimesOfEachChannel) {
  const Words stamp = {G::Gen_TimeStamp_y(26), G::Gen_TimeStamp_m(12), G::Gen_TimeStamp_d(13),
                       G::Gen_TimeStamp_h(9),  G::Gen_TimeStamp_n(41), G::Gen_TimeStamp_s(7)};
  const int64_t at = 1797154867;  // 2026-12-13 09:41:07 UTC
  struct Case {
    const char* name;
    Words words;
    std::optional<int64_t> ch1, ch2;  // microseconds
  };
  const auto cat = [](std::initializer_list<Words> parts) {
    Words w;
    for (const auto& p : parts) w.insert(w.end(), p.begin(), p.end());
    return w;
  };
  const Words idle0 = {G::Gen_IDLE_1msec_h(0, 2500), G::Gen_IDLE_1msec_l(0, 2500)};
  const Words idle1 = {G::Gen_IDLE_1msec_h(1, 4000000), G::Gen_IDLE_1msec_l(1, 4000000)};
  const Case cases[] = {
      {"no stamp yet", idle0, std::nullopt, std::nullopt},
      {"a stamp", stamp, at * 1000000, at * 1000000},
      {"idle on CH1 only", cat({stamp, idle0, idle0}), at * 1000000 + 5000000, at * 1000000},
      {"a long idle on CH2", cat({stamp, idle1}), at * 1000000, (at + 4000) * 1000000},
      {"a new stamp starts again", cat({stamp, idle0, stamp}), at * 1000000, at * 1000000},
      {"IDLE_H and IDLE_L apart do not count", cat({stamp, {idle0[0], 0x0141, idle0[1]}}), at * 1000000,
       at * 1000000},
      {"a stamp of a day that does not exist is not a time",
       cat({stamp, idle0, {0xE31A, 0xE402, 0xE51E, 0xE600, 0xE700, 0xE800}}), at * 1000000 + 2500000,
       at * 1000000},
  };
  for (const auto& c : cases) {
    TIxCaptureClock clock;
    int changes = 0;
    clock.Feed(c.words.data(), static_cast<int32_t>(c.words.size()), 0, [&](int64_t) { ++changes; });
    EXPECT_EQ(clock.Reading().Micros(0), c.ch1) << c.name;
    EXPECT_EQ(clock.Reading().Micros(1), c.ch2) << c.name;
    // Word by word the clock reads the same.
    TIxCaptureClock single;
    for (uint16_t w : c.words) changes -= single.Add(w);
    EXPECT_EQ(changes, 0) << c.name;
    EXPECT_EQ(single.Reading().Micros(0), c.ch1) << c.name;
  }
  EXPECT_EQ(CaptureTimeText(at * 1000000 + 2500), "2026-12-13 09:41:07.002500");
}

}  // namespace
}  // namespace ix
