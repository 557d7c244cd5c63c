// Long recording against real files in a scratch folder, with the clock and single file
// functions replaced where a test needs midnight, a second passing or a failing disk. Every
// content check reads all files of the folder back, in name order, as a capture file reader
// would, and compares them with the words that were added.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/IxDebug.h"
#include "base/IxIniFile.h"
#include "storage/IxLongRecord.h"
#include "storage/IxLongRecordOption.h"
#include "threads/IxMessage.h"
#include "threads/IxNotification.h"

namespace ix {
namespace {

namespace fs = std::filesystem;

// The real file system with a hand-set clock and optional faults.
class FakePlatform : public TIxLongRecordPlatform {
 public:
  TIxLocalTime now{2022, 9, 7, 14, 5, 9, 42};
  int64_t mono = 100000;
  int64_t write_budget = -1;       // bytes the disk still takes; -1 unlimited
  bool zero_write = false;         // a full disk that reports 0 instead of ENOSPC
  int create_failures_after = -1;  // files that can still be created; -1 unlimited
  int sync_error = 0;              // errno of a failing fdatasync
  int data_syncs = 0;
  int folder_syncs = 0;
  std::vector<int64_t> sync_times;

  TIxLocalTime LocalTime() override { return now; }
  int64_t MonotonicMs() override { return mono; }
  int CreateFile(const std::string& path) override {
    if (create_failures_after == 0) {
      errno = EACCES;
      return -1;
    }
    if (create_failures_after > 0) --create_failures_after;
    return TIxLongRecordPlatform::CreateFile(path);
  }
  ssize_t Write(int fd, const void* data, size_t size) override {
    if (write_budget >= 0) {
      if (write_budget == 0) {
        if (zero_write) return 0;
        errno = ENOSPC;
        return -1;
      }
      size = std::min<size_t>(size, static_cast<size_t>(write_budget));
      write_budget -= static_cast<int64_t>(size);
    }
    return TIxLongRecordPlatform::Write(fd, data, size);
  }
  int DataSync(int fd) override {
    if (sync_error) {
      errno = sync_error;
      return -1;
    }
    ++data_syncs;
    sync_times.push_back(mono);
    return TIxLongRecordPlatform::DataSync(fd);
  }
  int SyncFolder(const std::string& path) override {
    ++folder_syncs;
    return TIxLongRecordPlatform::SyncFolder(path);
  }
};

std::vector<uint16_t> ReadWords(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint16_t> words;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    words.push_back(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
  return words;
}

std::vector<uint8_t> ToBytes(const uint16_t* words, size_t n) {
  std::vector<uint8_t> b;
  for (size_t i = 0; i < n; ++i) {
    b.push_back(static_cast<uint8_t>(words[i]));
    b.push_back(static_cast<uint8_t>(words[i] >> 8));
  }
  return b;
}

class LongRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "sentrova-lr-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    FRoot = tmpl;
    FFolder = FRoot / "records" / "deep";
    auto platform = std::make_unique<FakePlatform>();
    FFake = platform.get();
    FRecord = std::make_unique<TIxLongRecord>(std::move(platform));
    FRecord->SetOnError([this](const std::string& reason) { FErrors.push_back(reason); });
    FPreviousSink = SetDebugSink([this](std::string_view line) { FDebug.emplace_back(line); });
    FOption.SetPath(FFolder.string());
  }
  void TearDown() override {
    FRecord.reset();
    SetDebugSink(FPreviousSink);
    std::error_code ec;
    fs::remove_all(FRoot, ec);
  }

  void StartRecording() {
    FRecord->SetActive(true);
    FRecord->Start(FOption);
  }

  // Random words, sent as a random mix of single words and blocks of up to 2048 words.
  void AddMixed(int words, std::mt19937& rng) {
    while (words > 0) {
      if (rng() % 3 == 0) {
        int n = std::min<int>(words, 1 + rng() % 40);
        for (int i = 0; i < n; ++i) AddOne(static_cast<uint16_t>(rng()));
        words -= n;
      } else {
        int n = std::min<int>(words, 1 + rng() % 2048);
        AddBlock(n, rng);
        words -= n;
      }
    }
  }
  void AddOne(uint16_t w) {
    FAdded.push_back(w);
    FRecord->Add(w);
  }
  void AddBlock(int n, std::mt19937& rng) {
    std::vector<uint16_t> words(n);
    for (auto& w : words) w = static_cast<uint16_t>(rng());
    FAdded.insert(FAdded.end(), words.begin(), words.end());
    const auto bytes = ToBytes(words.data(), words.size());
    FRecord->AddBuffer(bytes.data(), n);
  }

  std::vector<fs::path> Files() const {
    std::vector<fs::path> files;
    if (fs::exists(FFolder))
      for (const auto& e : fs::directory_iterator(FFolder)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
  }
  std::vector<uint16_t> AllWords() const {
    std::vector<uint16_t> all;
    for (const auto& f : Files()) {
      auto w = ReadWords(f);
      all.insert(all.end(), w.begin(), w.end());
    }
    return all;
  }

  fs::path FRoot, FFolder;
  FakePlatform* FFake = nullptr;
  std::unique_ptr<TIxLongRecord> FRecord;
  TIxLongRecordOption FOption;
  std::vector<uint16_t> FAdded;
  std::vector<std::string> FErrors, FDebug;
  DebugSink FPreviousSink;
};

TEST_F(LongRecordTest, InactiveStartCreatesNothingAndIgnoresWords) {
  FRecord->Start(FOption);
  FRecord->Add(0x0141);
  const uint8_t block[4] = {1, 2, 3, 4};
  FRecord->AddBuffer(block, 2);
  FRecord->Flush();
  FRecord->Stop();
  EXPECT_FALSE(fs::exists(FFolder));
  EXPECT_FALSE(FRecord->Active());
}

TEST_F(LongRecordTest, StartCreatesTheFoldersAndAFileNamedByItsOpeningTime) {
  StartRecording();
  ASSERT_TRUE(FRecord->Active());
  EXPECT_EQ(FRecord->Path(), FFolder.string() + "/");
  ASSERT_EQ(Files().size(), 1u);
  EXPECT_EQ(Files()[0].filename(), "2022-09-07_14_05_09_042.SVDAT");
  EXPECT_EQ(FFake->folder_syncs, 1);  // the new name is made durable

  // Time stamps inserted at the start are on disk at once when flushed, before any block.
  AddOne(0x2000);
  AddOne(0x43E7);
  EXPECT_EQ(fs::file_size(Files()[0]), 0u);
  FRecord->Flush();
  EXPECT_EQ(ReadWords(Files()[0]), FAdded);
}

// Every file ends at the first write that reaches the limit: 245 blocks of 4096 bytes make
// 1,003,520 bytes, one block past 1,000,000.
TEST_F(LongRecordTest, BlocksRotateAtTheSizeLimit) {
  FOption.SetMaxFileSize(1000000);
  StartRecording();
  std::mt19937 rng(1);
  for (int i = 0; i < 600; ++i) {
    FFake->now.Millisecond = i % 1000;  // each file gets its own name
    AddBlock(2048, rng);
  }
  FRecord->Stop();
  const auto files = Files();
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(fs::file_size(files[0]), 1003520u);
  EXPECT_EQ(fs::file_size(files[1]), 1003520u);
  EXPECT_EQ(fs::file_size(files[2]), 110u * 4096u);
  EXPECT_EQ(AllWords(), FAdded);
  EXPECT_EQ(FFake->folder_syncs, 3);
}

// The central promise: across many rotations, mixed single words and blocks, no word is lost,
// duplicated or reordered, and no empty file is left behind.
TEST_F(LongRecordTest, RotationsKeepEveryWordExactlyOnce) {
  for (uint32_t seed : {2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    FOption.SetMaxFileSize(10000 + static_cast<int32_t>(rng() % 5000));
    StartRecording();
    AddMixed(200000, rng);  // the clock stands still: rotations within one millisecond
    FRecord->Stop();
    const auto files = Files();
    EXPECT_GT(files.size(), 20u);
    for (size_t i = 0; i < files.size(); ++i) {
      const auto size = fs::file_size(files[i]);
      EXPECT_GT(size, 0u) << files[i];
      if (i + 1 < files.size()) {
        EXPECT_GE(size, static_cast<uintmax_t>(FOption.MaxFileSize())) << files[i];
      }
      EXPECT_LT(size, static_cast<uintmax_t>(FOption.MaxFileSize()) + 4096) << files[i];
    }
    // Names taken within one millisecond move on by a millisecond and still sort in order.
    EXPECT_EQ(files[1].filename(), "2022-09-07_14_05_09_043.SVDAT");
    EXPECT_EQ(AllWords(), FAdded);
    EXPECT_TRUE(FErrors.empty());
    fs::remove_all(FFolder);
    FAdded.clear();
  }
}

TEST_F(LongRecordTest, AFileLeftFromAnEarlierRunIsNotReplaced) {
  fs::create_directories(FFolder);
  std::ofstream(FFolder / "2022-09-07_14_05_09_042.SVDAT") << "keep";
  StartRecording();
  EXPECT_EQ(fs::path(FRecord->FileName()).filename(), "2022-09-07_14_05_09_043.SVDAT");
  FRecord->Stop();
  std::ifstream in(FFolder / "2022-09-07_14_05_09_042.SVDAT");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "keep");
}

// The write that crosses midnight (or a change of month on the same day number) ends the old
// file; the next word starts a file named with the new date. Words still waiting in the
// buffer are written to the old file first.
TEST_F(LongRecordTest, ANewDayBeginsANewFile) {
  struct Case {
    const char* name;
    TIxLocalTime before, after;
    const char* second_file;
  };
  // clang-format off
  const Case cases[] = {
      {"midnight", {2022, 9, 7, 23, 59, 59, 900}, {2022, 9, 8, 0, 0, 0, 100}, "2022-09-08_00_00_00_100.SVDAT"},
      {"same day next month", {2022, 9, 7, 12, 0, 0, 0}, {2022, 10, 7, 12, 0, 0, 5}, "2022-10-07_12_00_00_005.SVDAT"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(5);
    FFake->now = c.before;
    StartRecording();
    AddBlock(100, rng);
    AddOne(0x1234);  // waits in the buffer across midnight
    FFake->now = c.after;
    AddBlock(100, rng);  // writes the waiting word, notices the day, then the block goes to a new file
    AddBlock(100, rng);
    FRecord->Stop();
    const auto files = Files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].filename(), c.second_file);
    EXPECT_EQ(ReadWords(files[0]).size(), 101u);
    EXPECT_EQ(AllWords(), FAdded);
    fs::remove_all(FFolder);
    FAdded.clear();
  }
}

// A limit of zero or less reaching the recorder (set in code, not from the settings file)
// would make a file per write; the recorder keeps to its default instead.
TEST_F(LongRecordTest, NonPositiveSizeLimitKeepsOneFile) {
  for (int32_t limit : {0, -1}) {
    SCOPED_TRACE(limit);
    FOption.SetMaxFileSize(limit);
    StartRecording();
    std::mt19937 rng(8);
    for (int i = 0; i < 20; ++i) {
      FFake->now.Millisecond = i;  // a rotation would find a free name
      AddBlock(2048, rng);
    }
    FRecord->Stop();
    EXPECT_EQ(Files().size(), 1u);
    EXPECT_EQ(AllWords(), FAdded);
    fs::remove_all(FFolder);
    FAdded.clear();
  }
}

// The words a close writes may reach the limit or fall on a new day; that must not leave an
// empty file behind.
TEST_F(LongRecordTest, TheFinalWriteOfACloseOpensNoNewFile) {
  for (bool new_day : {false, true}) {
    SCOPED_TRACE(new_day ? "new day" : "size limit");
    FOption.SetMaxFileSize(new_day ? 1000000 : 200);
    FFake->now = {2022, 9, 7, 23, 59, 59, 0};
    StartRecording();
    for (int i = 0; i < 100; ++i) AddOne(static_cast<uint16_t>(i));
    if (new_day) FFake->now = {2022, 9, 8, 0, 0, 1, 0};
    FRecord->Stop();
    ASSERT_EQ(Files().size(), 1u);
    EXPECT_EQ(AllWords(), FAdded);
    fs::remove_all(FFolder);
    FAdded.clear();
  }
}

// While data flows, nothing written stays unsynced for more than a second, yet not every
// write is synced; the folder is synced after each new file.
TEST_F(LongRecordTest, SyncsTheFileEverySecondWhileWriting) {
  FOption.SetMaxFileSize(4096 * 30);
  StartRecording();
  std::mt19937 rng(6);
  const int64_t t0 = FFake->mono;
  for (int i = 0; i < 100; ++i) {  // one block every 100 ms for ten seconds
    FFake->mono = t0 + i * 100;
    AddBlock(2048, rng);
  }
  const auto& syncs = FFake->sync_times;
  for (int i = 0; i < 90; ++i) {  // writes of the last second may still wait
    const int64_t written = t0 + i * 100;
    EXPECT_TRUE(std::any_of(syncs.begin(), syncs.end(),
                            [&](int64_t s) { return s >= written && s <= written + 1000; }))
        << "write at +" << i * 100 << " ms";
  }
  EXPECT_LT(FFake->data_syncs, 20);
  FRecord->Stop();
  EXPECT_EQ(FFake->folder_syncs, static_cast<int>(Files().size()));
  EXPECT_EQ(AllWords(), FAdded);
}

// Data that arrives and then stops reaches the disk through Tick within about a second.
TEST_F(LongRecordTest, TickWritesAndSyncsDataOlderThanASecond) {
  StartRecording();
  std::mt19937 rng(7);
  AddBlock(10, rng);
  AddOne(0xABCD);
  const int syncs = FFake->data_syncs;
  FFake->mono += 999;
  FRecord->Tick();
  EXPECT_EQ(FRecord->WaitingCount(), 1);
  EXPECT_EQ(FFake->data_syncs, syncs);
  FFake->mono += 1;
  FRecord->Tick();
  EXPECT_EQ(FRecord->WaitingCount(), 0);
  EXPECT_EQ(FFake->data_syncs, syncs + 1);
  EXPECT_EQ(ReadWords(FRecord->FileName()), FAdded);
  FFake->mono += 5000;
  FRecord->Tick();  // nothing new: no sync
  EXPECT_EQ(FFake->data_syncs, syncs + 1);
}

// Each failure stops long recording with one error that reaches the handler and the debug
// output; nothing is thrown, later words are ignored and the caller simply goes on.
TEST_F(LongRecordTest, FailuresStopLongRecordingWithAnError) {
  struct Case {
    const char* name;
    void (*arrange)(FakePlatform&, TIxLongRecordOption&, const fs::path& root);
    int blocks;            // blocks of 1024 words added after Start
    size_t words_on_disk;  // what the files hold afterwards
    const char* reason;    // part of the error text
  };
  // clang-format off
  const Case cases[] = {
      {"folder cannot be created",
       [](FakePlatform&, TIxLongRecordOption& o, const fs::path& root) {
         std::ofstream(root / "plain-file") << "x";
         o.SetPath((root / "plain-file" / "sub").string());
       },
       3, 0, "cannot create the folder"},
      {"file cannot be created at start", [](FakePlatform& p, TIxLongRecordOption&, const fs::path&) {
         p.create_failures_after = 0;
       },
       3, 0, "cannot create the file"},
      {"file cannot be created at rotation",
       [](FakePlatform& p, TIxLongRecordOption& o, const fs::path&) {
         p.create_failures_after = 1;
         o.SetMaxFileSize(4096);
       },
       5, 2048, "cannot create the file"},
      {"disk full", [](FakePlatform& p, TIxLongRecordOption&, const fs::path&) { p.write_budget = 5000; },
       5, 2500, "No space left on device"},
      {"write stores nothing",
       [](FakePlatform& p, TIxLongRecordOption&, const fs::path&) {
         p.write_budget = 3000;
         p.zero_write = true;
       },
       5, 1500, "stored nothing"},
      {"sync fails", [](FakePlatform& p, TIxLongRecordOption&, const fs::path&) { p.sync_error = EIO; }, 5, 1024,
       "cannot sync"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();  // a fresh folder and recorder for each case
    SetUp();
    auto memo = NewMemoQueue();  // the path the data thread gives the handler
    FRecord->SetOnError([&](const std::string& reason) {
      FErrors.push_back(reason);
      memo->Push(NewMessage(LongRecordErrorText(reason)));
    });
    c.arrange(*FFake, FOption, FRoot);
    FFake->now.Millisecond = 0;
    StartRecording();
    std::mt19937 rng(8);
    for (int i = 0; i < c.blocks; ++i) {
      FFake->now.Millisecond = i + 1;
      FFake->mono += 2000;  // every write is due for a sync
      AddBlock(1024, rng);
    }
    AddOne(1);
    FRecord->Flush();
    FRecord->Stop();
    EXPECT_FALSE(FRecord->Active());
    ASSERT_EQ(FErrors.size(), 1u);
    EXPECT_NE(FErrors[0].find(c.reason), std::string::npos) << FErrors[0];
    EXPECT_EQ(FRecord->LastError(), FErrors[0]);
    ASSERT_TRUE(memo->Exists());
    std::string reason;
    EXPECT_TRUE(ParseLongRecordErrorText(memo->Pop()->Text, reason));
    EXPECT_EQ(reason, FErrors[0]);
    EXPECT_TRUE(std::any_of(FDebug.begin(), FDebug.end(),
                            [](const std::string& l) { return l.starts_with("DSV Error LongRecord"); }));
    const auto on_disk = AllWords();
    EXPECT_EQ(on_disk.size(), c.words_on_disk);
    EXPECT_TRUE(std::equal(on_disk.begin(), on_disk.end(), FAdded.begin()));
    FErrors.clear();
    FDebug.clear();
    FAdded.clear();
  }
}

// A recording that failed can be started again once the cause is gone.
TEST_F(LongRecordTest, StartsAgainAfterAFailure) {
  FFake->create_failures_after = 0;
  StartRecording();
  EXPECT_FALSE(FRecord->Active());
  FFake->create_failures_after = -1;
  StartRecording();
  EXPECT_TRUE(FRecord->Active());
  EXPECT_TRUE(FRecord->LastError().empty());
  std::mt19937 rng(9);
  AddBlock(10, rng);
  FRecord->Stop();
  EXPECT_EQ(AllWords(), FAdded);
}

// A real full file system: a 64 KiB tmpfs. Needs the right to mount (root in CI); skipped
// otherwise, the injected failures above cover the same paths.
TEST_F(LongRecordTest, RealFullDiskStopsLongRecording) {
  fs::create_directories(FFolder);
  if (mount("tmpfs", FFolder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  struct Unmount {
    const fs::path& p;
    ~Unmount() { umount2(p.c_str(), MNT_DETACH); }
  } unmount{FFolder};
  auto record = std::make_unique<TIxLongRecord>();  // the real platform, clock included
  std::vector<std::string> errors;
  record->SetOnError([&](const std::string& r) { errors.push_back(r); });
  record->SetActive(true);
  record->Start(FOption);
  ASSERT_TRUE(record->Active());
  const std::string file = record->FileName();
  std::mt19937 rng(10);
  int blocks = 0;
  for (; blocks < 100 && record->Active(); ++blocks) {
    std::vector<uint16_t> words(2048);
    for (auto& w : words) w = static_cast<uint16_t>(rng());
    FAdded.insert(FAdded.end(), words.begin(), words.end());
    const auto bytes = ToBytes(words.data(), words.size());
    record->AddBuffer(bytes.data(), 2048);
  }
  EXPECT_LT(blocks, 100);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("No space left on device"), std::string::npos) << errors[0];
  const auto on_disk = ReadWords(file);
  EXPECT_GT(on_disk.size(), 0u);
  EXPECT_LT(on_disk.size(), FAdded.size());
  EXPECT_TRUE(std::equal(on_disk.begin(), on_disk.end(), FAdded.begin()));
  record.reset();
}

TEST(LongRecordName, FormatsTheOpeningTimeWithMilliseconds) {
  EXPECT_EQ(TIxLongRecord::FileNameFor({2022, 9, 7, 14, 5, 9, 42}), "2022-09-07_14_05_09_042.SVDAT");
  EXPECT_EQ(TIxLongRecord::FileNameFor({2023, 12, 31, 23, 59, 59, 999}), "2023-12-31_23_59_59_999.SVDAT");
}

}  // namespace
}  // namespace ix
