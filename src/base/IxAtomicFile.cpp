#include "base/IxAtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/IxError.h"

namespace ix {
namespace {

namespace fs = std::filesystem;

// A name no other writer picks: process, a per-process counter and the clock. Hidden, so that
// a folder listing never offers a half-written file.
std::string TempName(const fs::path& target) {
  static std::atomic<uint32_t> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  char tag[64];
  std::snprintf(tag, sizeof tag, ".%d-%u-%llx.tmp", static_cast<int>(::getpid()), counter.fetch_add(1),
                static_cast<unsigned long long>(now) & 0xFFFFFFu);
  // The temporary name must stay within the file-name limit even for a long target name.
  const std::string base = target.filename().string().substr(0, 200);
  return (target.parent_path() / ("." + base + tag)).string();
}

}  // namespace

TIxAtomicFile::TIxAtomicFile(const std::string& path, const std::string& label)
    : FTarget(path), FLabel(label) {
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) Fail("create", EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or pipe has no folder entry to replace: it gets the bytes as they come.
    FFd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (FFd < 0) Fail("create", errno);
    return;
  }
  if (exists) {
    // Renaming needs only the folder's permission; a file the user may not write stays as it is.
    if (::access(path.c_str(), W_OK) != 0) Fail("create", errno);
    std::error_code ec;
    if (fs::is_symlink(path, ec)) {
      const fs::path real = fs::canonical(path, ec);
      if (!ec) FTarget = real.string();
    }
  }
  for (int attempt = 0; FFd < 0; ++attempt) {
    FTempPath = TempName(FTarget);
    // 0666 before the umask: a new file gets the permissions of every other file the user makes.
    FFd = ::open(FTempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (FFd < 0 && (errno != EEXIST || attempt >= 100)) {
      const int err = errno;
      FTempPath.clear();
      Fail("create", err);
    }
  }
  if (exists) {
    // The replacement keeps the old file's owner where the writer may give it (root), and its
    // mode; the mode comes second because a change of owner clears set-id bits.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
      const int kept = ::fchown(FFd, st.st_uid, st.st_gid);  // refused unless root: the writer owns it
      static_cast<void>(kept);
    }
    if (::fchmod(FFd, st.st_mode & 07777) != 0) Fail("create", errno);
  }
}

TIxAtomicFile::~TIxAtomicFile() { Discard(); }

void TIxAtomicFile::Discard() {
  StopWriter();
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
  if (!FTempPath.empty() && !FCommitted) ::unlink(FTempPath.c_str());
  FTempPath.clear();
}

void TIxAtomicFile::Fail(const char* what, int err) {
  Discard();
  throw TIxFileError(std::string("cannot ") + what + " " + FLabel + ": " + std::strerror(err));
}

int TIxAtomicFile::WriteAll(const char* p, size_t size) {
  while (size > 0) {
    const ssize_t w = ::write(FFd, p, size);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Retrying a write that stored nothing could loop for ever on a full medium.
    if (w == 0) return kNothingWritten;
    p += w;
    size -= static_cast<size_t>(w);
    FWritten += static_cast<uint64_t>(w);
  }
  // A large file is handed to the disk as it is written, so that the sync at the end waits
  // for the last stretch only. Failures show in that sync.
  if (!FTempPath.empty() && FWritten - FFlushed >= kWritebackStep) {
    ::sync_file_range(FFd, static_cast<off_t>(FFlushed), static_cast<off_t>(FWritten - FFlushed),
                      SYNC_FILE_RANGE_WRITE);
    FFlushed = FWritten;
  }
  return 0;
}

void TIxAtomicFile::FailWrite(int err) {
  if (err != kNothingWritten) Fail("write", err);
  Discard();
  throw TIxFileError("cannot write " + FLabel + ": no bytes were written");
}

void TIxAtomicFile::Write(const void* data, size_t size) {
  WaitForWriter();
  if (FFd < 0) throw TIxFileError("cannot write " + FLabel + ": the file is closed");
  if (const int err = WriteAll(static_cast<const char*>(data), size)) FailWrite(err);
}

void TIxAtomicFile::WriteBehind(std::string& bytes) {
  WaitForWriter();
  if (FFd < 0) throw TIxFileError("cannot write " + FLabel + ": the file is closed");
  if (!FWriter.joinable()) FWriter = std::thread([this] { WriterLoop(); });
  std::lock_guard lock(FWriterLock);
  FPending.swap(bytes);
  bytes.clear();
  FHasPending = true;
  FWriterWake.notify_all();
}

void TIxAtomicFile::WriterLoop() {
  std::unique_lock lock(FWriterLock);
  for (;;) {
    FWriterWake.wait(lock, [this] { return FHasPending || FStopWriter; });
    // Stopped: Commit has waited for every piece; otherwise the file is being given up.
    if (FStopWriter) return;
    std::string bytes;
    bytes.swap(FPending);
    lock.unlock();
    const int err = FWriterError == 0 ? WriteAll(bytes.data(), bytes.size()) : 0;
    lock.lock();
    if (FWriterError == 0) FWriterError = err;
    // The buffer goes back, so the next piece needs no new allocation.
    bytes.clear();
    FPending.swap(bytes);
    FHasPending = false;
    FWriterWake.notify_all();
  }
}

void TIxAtomicFile::WaitForWriter() {
  if (!FWriter.joinable()) return;
  int err = 0;
  {
    std::unique_lock lock(FWriterLock);
    FWriterWake.wait(lock, [this] { return !FHasPending; });
    err = FWriterError;
  }
  if (err != 0) {
    StopWriter();
    FailWrite(err);
  }
}

void TIxAtomicFile::StopWriter() {
  if (!FWriter.joinable()) return;
  {
    std::lock_guard lock(FWriterLock);
    FStopWriter = true;
    FWriterWake.notify_all();
  }
  FWriter.join();
  FStopWriter = false;
}

void TIxAtomicFile::Commit() {
  WaitForWriter();
  StopWriter();
  if (FFd < 0) throw TIxFileError("cannot write " + FLabel + ": the file is closed");
  if (FTempPath.empty()) {
    const int fd = FFd;
    FFd = -1;
    if (::close(fd) != 0) Fail("write", errno);
    return;
  }
  // Space a file system only reserves lazily is claimed by the sync, so its failure is a
  // failed write too.
  if (::fsync(FFd) != 0) Fail("write", errno);
  const int fd = FFd;
  FFd = -1;
  if (::close(fd) != 0) Fail("write", errno);
  if (::rename(FTempPath.c_str(), FTarget.c_str()) != 0) Fail("write", errno);
  FCommitted = true;
  FTempPath.clear();
  const fs::path folder = fs::path(FTarget).parent_path();
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);  // the file is in place; a folder that cannot be synced changes nothing
    ::close(dir);
  }
}

void TIxAtomicFile::WriteWhole(const std::string& path, const std::string& label, const void* data,
                               size_t size) {
  TIxAtomicFile file(path, label);
  file.Write(data, size);
  file.Commit();
}

}  // namespace ix
