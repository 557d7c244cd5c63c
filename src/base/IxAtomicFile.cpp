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
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
  if (!FTempPath.empty() && !FCommitted) ::unlink(FTempPath.c_str());
  FTempPath.clear();
}

void TIxAtomicFile::Fail(const char* what, int err) {
  Discard();
  throw TIxFileError(std::string("cannot ") + what + " " + FLabel + ": " + std::strerror(err));
}

void TIxAtomicFile::Write(const void* data, size_t size) {
  if (FFd < 0) throw TIxFileError("cannot write " + FLabel + ": the file is closed");
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t w = ::write(FFd, p, size);
    if (w < 0) {
      if (errno == EINTR) continue;
      Fail("write", errno);
    }
    // Retrying a write that stored nothing could loop for ever on a full medium.
    if (w == 0) {
      Discard();
      throw TIxFileError("cannot write " + FLabel + ": no bytes were written");
    }
    p += w;
    size -= static_cast<size_t>(w);
  }
}

void TIxAtomicFile::Commit() {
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
