// Capture files: word order and byte order, odd sizes, chunk boundaries, files larger than the
// store, and every way a save or an open can fail.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/IxError.h"
#include "capture/IxCaptureFile.h"
#include "capture/IxRawData.h"

namespace ix {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;

class CaptureFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ixcapfileXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string Path(const std::string& name) const { return (dir / name).string(); }
  void WriteBytes(const std::string& path, const Bytes& bytes) const {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static Bytes ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  // All words of a file and the sizes of the blocks they came in.
  static Words ReadAll(const std::string& path, std::vector<int32_t>* blocks = nullptr) {
    Words out;
    ReadCaptureFile(path, [&](const uint16_t* w, int32_t n) {
      out.insert(out.end(), w, w + n);
      if (blocks) blocks->push_back(n);
    });
    return out;
  }

  fs::path dir;
};

TEST_F(CaptureFile, WordsAreLittleEndianAndAnOddLastByteIsIgnored) {
  struct Case {
    Bytes bytes;
    Words words;
  };
  const Case cases[] = {
      {{}, {}},
      {{0x41}, {}},
      {{0x41, 0x01, 0x00, 0x20, 0xE7, 0x43}, {0x0141, 0x2000, 0x43E7}},
      {{0x41, 0x01, 0x00, 0x20, 0xE7}, {0x0141, 0x2000}},
      {{0xFF, 0xFF, 0x00, 0xE3}, {0xFFFF, 0xE300}},
  };
  for (const auto& c : cases) {
    const std::string path = Path("case.svdat");
    WriteBytes(path, c.bytes);
    EXPECT_EQ(ReadAll(path), c.words) << c.bytes.size() << " bytes";
  }
}

// Sizes around the 4096-byte chunk: every word arrives once, in order, in blocks of at most
// 2048 words, and only a final odd byte is lost.
TEST_F(CaptureFile, ChunkBoundariesKeepEveryWord) {
  std::mt19937 rng(5);
  for (size_t size : {4095u, 4096u, 4097u, 8191u, 8192u, 8193u, 3u * 4096u + 1001u}) {
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    const std::string path = Path("chunks.svdat");
    WriteBytes(path, bytes);
    std::vector<int32_t> blocks;
    const Words words = ReadAll(path, &blocks);
    ASSERT_EQ(words.size(), size / 2) << size;
    for (size_t i = 0; i < words.size(); ++i)
      ASSERT_EQ(words[i], bytes[2 * i] | (bytes[2 * i + 1] << 8)) << size << " word " << i;
    for (size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_LE(blocks[i], 2048);
      if (i + 1 < blocks.size()) {
        EXPECT_EQ(blocks[i], 2048) << size;
      }
    }
  }
}

TEST_F(CaptureFile, SaveAndReopenGiveTheSameWords) {
  // Every kind of word, including those a view would hide.
  const Words words = {0x0141, 0x1941, 0x2000, 0x43E7, 0x6825, 0x8A00, 0xA838, 0xC881, 0xE000, 0xE101,
                       0xE200, 0xE318, 0xE401, 0xE51B, 0xE60C, 0xE722, 0xE838, 0xE900, 0xFFFF, 0x0441};
  TIxRawData store;
  for (int i = 0; i < 300; ++i)
    for (uint16_t w : words) store.Add(static_cast<uint16_t>(w ^ (i & 1)));
  const std::string path = Path("round.svdat");
  WriteCaptureFile(path, store);
  EXPECT_EQ(fs::file_size(path), static_cast<uintmax_t>(store.Count()) * 2);
  const Bytes bytes = ReadBytes(path);
  EXPECT_EQ(bytes[0], 0x41);
  EXPECT_EQ(bytes[1], 0x01);

  TIxRawData reopened;
  EXPECT_EQ(ReadCaptureFile(path, reopened), store.Count());
  ASSERT_EQ(reopened.Count(), store.Count());
  for (int32_t i = 0; i < store.Count(); ++i) ASSERT_EQ(reopened.Data(i), store.Data(i)) << i;

  // Saving replaces a longer file; an empty capture gives an empty file.
  TIxRawData empty;
  WriteCaptureFile(path, empty);
  EXPECT_EQ(fs::file_size(path), 0u);
  EXPECT_EQ(ReadCaptureFile(path, reopened), 0);
}

TEST_F(CaptureFile, AFileLargerThanTheStoreFillsItAndTheRestIsDropped) {
  const int64_t extra = 5000;
  const int64_t total = TIxRawData::kLargestCount + extra;
  const std::string path = Path("big.svdat");
  {
    Words chunk(1 << 20);
    std::ofstream f(path, std::ios::binary);
    for (int64_t done = 0; done < total;) {
      const int64_t n = std::min<int64_t>(total - done, static_cast<int64_t>(chunk.size()));
      for (int64_t k = 0; k < n; ++k) chunk[k] = static_cast<uint16_t>((done + k) & 0xFFFF);
      f.write(reinterpret_cast<const char*>(chunk.data()), n * 2);
      done += n;
    }
  }
  TIxRawData store;
  EXPECT_EQ(ReadCaptureFile(path, store), total);
  ASSERT_EQ(store.Count(), TIxRawData::kLargestCount);
  for (int32_t i : {0, 1, 65535, 65536, TIxRawData::kLargestCount - 1})
    EXPECT_EQ(store.Data(i), static_cast<uint16_t>(i & 0xFFFF)) << i;
}

TEST_F(CaptureFile, FailuresNameTheFileAndTheReason) {
  struct Case {
    std::string path;
    bool save;
    std::string reason;
  };
  const std::string missing = Path("missing.svdat");
  const std::string no_dir = Path("nodir/x.svdat");
  const Case cases[] = {
      {missing, false, "No such file or directory"},
      {dir.string(), false, "Is a directory"},
      {no_dir, true, "No such file or directory"},
      {dir.string(), true, "Is a directory"},
  };
  TIxRawData store;
  store.Add(0x0141);
  for (const auto& c : cases) {
    try {
      if (c.save)
        WriteCaptureFile(c.path, store);
      else
        ReadCaptureFile(c.path, store);
      ADD_FAILURE() << "no error for " << c.path;
    } catch (const TIxFileError& e) {
      const std::string msg = e.what();
      EXPECT_NE(msg.find("'" + c.path + "'"), std::string::npos) << msg;
      EXPECT_NE(msg.find(c.reason), std::string::npos) << msg;
    }
  }
  EXPECT_EQ(store.Count(), 1);
}

// A pipe would make the reader wait for a writer for ever, a device would be read as an
// empty or endless capture: only regular files are opened. The read runs on a second thread
// so that a reader that does wait fails the test instead of hanging it.
TEST_F(CaptureFile, PipesAndDevicesAreRefusedWithoutWaiting) {
  const std::string fifo = Path("pipe.svdat");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/null"), std::string("/dev/zero")}) {
    if (!fs::exists(path)) continue;
    auto reading = std::async(std::launch::async, [&path] {
      try {
        ReadAll(path);
        return std::string("no error");
      } catch (const TIxFileError& e) {
        return std::string(e.what());
      }
    });
    if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      // Let a reader that waits in open() go on, so that the test can end.
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      ADD_FAILURE() << "reading " << path << " did not return";
    }
    const std::string msg = reading.get();
    EXPECT_NE(msg.find("'" + path + "'"), std::string::npos) << msg;
    EXPECT_NE(msg.find("not a regular file"), std::string::npos) << msg;
  }
}

TEST_F(CaptureFile, UnreadableFileIsAnError) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string path = Path("locked.svdat");
  WriteBytes(path, {1, 2, 3, 4});
  ::chmod(path.c_str(), 0);
  EXPECT_THROW(ReadAll(path), TIxFileError);
}

// A full medium: the write fails at once and the save ends with an error.
TEST_F(CaptureFile, WriteToAFullDeviceFails) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TIxRawData store;
  for (int i = 0; i < 10; ++i) store.Add(0x0141);
  try {
    WriteCaptureFile("/dev/full", store);
    ADD_FAILURE() << "the save reported success";
  } catch (const TIxFileError& e) {
    EXPECT_NE(std::string(e.what()).find("/dev/full"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos);
  }
  EXPECT_TRUE(fs::exists("/dev/full"));  // devices are never removed
}

// A limit on the file size makes the system store part of the data and then refuse: the save
// must continue the partial write, then fail, and leave no truncated file behind.
TEST_F(CaptureFile, WriteThatStopsHalfWayFailsAndRemovesTheFile) {
  const std::string path = Path("partial.svdat");
  TIxRawData store;
  for (int i = 0; i < 40000; ++i) store.Add(static_cast<uint16_t>(i));
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  if (old.rlim_max != RLIM_INFINITY && old.rlim_max < 100000) GTEST_SKIP() << "file size already limited";
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &previous);
  struct rlimit limited = old;
  limited.rlim_cur = 50001;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  bool failed = false;
  std::string message;
  try {
    WriteCaptureFile(path, store);
  } catch (const TIxFileError& e) {
    failed = true;
    message = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_TRUE(failed);
  EXPECT_NE(message.find(path), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(path));

  // Without the limit the same save succeeds and replaces nothing but its own file.
  WriteCaptureFile(path, store);
  EXPECT_EQ(fs::file_size(path), 80000u);
}

}  // namespace
}  // namespace ix
