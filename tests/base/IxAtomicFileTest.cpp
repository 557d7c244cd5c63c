// Saving a capture over an existing file: a save that fails on a full or limited medium
// leaves the old file byte for byte and no temporary file; a save that succeeds replaces the
// file with the permissions it had (or the umask's for a new one) and follows links.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/IxAtomicFile.h"
#include "base/IxError.h"
#include "capture/IxCaptureFile.h"
#include "capture/IxRawData.h"
#include "support/SmallDisk.h"

namespace ix {
namespace {

namespace fs = std::filesystem;
using testing::FileSizeLimit;
using testing::SmallDisk;

// 100,000 words: 200,000 bytes, more than the small medium holds.
const std::vector<uint16_t>& LargeCapture() {
  static const std::vector<uint16_t> words = [] {
    std::vector<uint16_t> w(100000);
    for (size_t i = 0; i < w.size(); ++i) w[i] = static_cast<uint16_t>(i * 7);
    return w;
  }();
  return words;
}

const std::string kOld = std::string("\x41\x01\x00\x20\xE7\x43", 6) + std::string(994, '\x55');

// Saves the large capture to `path`, expects the save to fail naming the file, and checks
// that the folder holds exactly what it held before, the old file unchanged.
void ExpectFailedSaveChangesNothing(const SmallDisk& disk, const std::string& path, bool had_old) {
  const std::vector<std::string> before = disk.Entries();
  try {
    WriteCaptureFile(path, LargeCapture().data(), static_cast<int32_t>(LargeCapture().size()));
    ADD_FAILURE() << "the save reported success";
  } catch (const TIxFileError& e) {
    EXPECT_NE(std::string(e.what()).find("'" + path + "'"), std::string::npos) << e.what();
  }
  EXPECT_EQ(disk.Entries(), before);
  if (had_old) {
    EXPECT_TRUE(SmallDisk::Contents(path) == kOld) << "the old file changed";
  } else {
    EXPECT_FALSE(fs::exists(path));
  }
}

TEST(AtomicSave, FullDiskLeavesTheOldFileAndNoTemporaryFile) {
  for (bool had_old : {true, false}) {
    SmallDisk disk("64k");
    if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
    const std::string path = disk.Path("log.svdat");
    if (had_old) SmallDisk::Put(path, kOld);
    ExpectFailedSaveChangesNothing(disk, path, had_old);

    // Once it fits, the same medium takes the save and nothing else stays behind.
    TIxRawData small;
    for (int i = 0; i < 1000; ++i) small.Add(static_cast<uint16_t>(i));
    WriteCaptureFile(path, small);
    EXPECT_EQ(fs::file_size(path), 2000u);
    EXPECT_EQ(disk.Entries(), std::vector<std::string>{"log.svdat"});
  }
}

// The same without root: the file-size limit cuts the write off part-way.
TEST(AtomicSave, WriteCutOffPartWayLeavesTheOldFile) {
  const SmallDisk folder = SmallDisk::PlainFolder();
  const std::string path = folder.Path("log.svdat");
  SmallDisk::Put(path, kOld);
  FileSizeLimit limit(50001);
  if (!limit.Ok()) GTEST_SKIP() << "the file size is already limited";
  ExpectFailedSaveChangesNothing(folder, path, true);
}

TEST(AtomicSave, PermissionsFollowTheUmaskOrTheReplacedFile) {
  struct Case {
    mode_t umask;
    int old_mode;  // -1: no old file
    mode_t expected;
  };
  const Case cases[] = {
      {077, -1, 0600}, {022, -1, 0644}, {002, -1, 0664}, {022, 0640, 0640}, {077, 0664, 0664}};
  TIxRawData store;
  store.Add(0x0141);
  for (const auto& c : cases) {
    const SmallDisk folder = SmallDisk::PlainFolder();
    const std::string path = folder.Path("p.svdat");
    if (c.old_mode >= 0) {
      SmallDisk::Put(path, kOld);
      ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.old_mode)), 0);
    }
    const mode_t previous = ::umask(c.umask);
    WriteCaptureFile(path, store);
    ::umask(previous);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected) << "umask " << std::oct << c.umask << " old " << c.old_mode;
    EXPECT_EQ(fs::file_size(path), 2u);
  }
}

// Replacing the name would turn a link into a plain file; the file it points to is replaced.
TEST(AtomicSave, SaveThroughALinkReplacesTheLinkedFile) {
  const SmallDisk folder = SmallDisk::PlainFolder();
  const std::string real = folder.Path("real.svdat");
  const std::string link = folder.Path("link.svdat");
  SmallDisk::Put(real, kOld);
  fs::create_symlink("real.svdat", link);
  TIxRawData store;
  store.Add(0x0141);
  WriteCaptureFile(link, store);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(SmallDisk::Contents(real), std::string("\x41\x01", 2));
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"link.svdat", "real.svdat"}));
}

// An object dropped before Commit (an error between writes) leaves nothing behind.
TEST(AtomicSave, UncommittedFileLeavesNoTrace) {
  const SmallDisk folder = SmallDisk::PlainFolder();
  const std::string path = folder.Path("x.txt");
  SmallDisk::Put(path, kOld);
  {
    TIxAtomicFile file(path, "test file");
    file.Write("new", 3);
    EXPECT_TRUE(fs::exists(file.TempPath()));
  }
  EXPECT_EQ(SmallDisk::Contents(path), kOld);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"x.txt"});
}

// Pieces handed to the writer thread arrive whole and in order, each call gives back an empty
// buffer, and a write cut off part-way (the file-size limit) fails by Commit at the latest,
// naming the file and leaving the old one; a file dropped while its writer is busy leaves nothing.
TEST(AtomicSave, WriteBehindKeepsOrderAndFailsLikeWrite) {
  const SmallDisk folder = SmallDisk::PlainFolder();
  const std::string path = folder.Path("x.txt");
  std::string expected;
  {
    TIxAtomicFile file(path, "test file");
    for (int i = 0; i < 200; ++i) {
      std::string piece(1000 + i * 37, static_cast<char>('a' + i % 26));
      expected += piece;
      file.WriteBehind(piece);
      EXPECT_TRUE(piece.empty());
    }
    file.Write("end", 3);
    expected += "end";
    file.Commit();
  }
  EXPECT_TRUE(SmallDisk::Contents(path) == expected) << "the pieces differ from what was written";

  SmallDisk::Put(path, kOld);
  {
    FileSizeLimit limit(50001);
    if (!limit.Ok()) GTEST_SKIP() << "the file size is already limited";
    try {
      TIxAtomicFile file(path, "file '" + path + "'");
      for (int i = 0; i < 100; ++i) {
        std::string piece(4096, 'z');
        file.WriteBehind(piece);
      }
      file.Commit();
      ADD_FAILURE() << "the write reported success";
    } catch (const TIxFileError& e) {
      EXPECT_NE(std::string(e.what()).find("'" + path + "'"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(SmallDisk::Contents(path), kOld);
  {
    TIxAtomicFile file(path, "test file");
    std::string piece(1 << 20, 'q');
    file.WriteBehind(piece);
  }
  EXPECT_EQ(SmallDisk::Contents(path), kOld);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"x.txt"});
}

}  // namespace
}  // namespace ix
