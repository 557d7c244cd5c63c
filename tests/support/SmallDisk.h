#pragma once
// Files on a medium that really runs full: a tmpfs of a few kilobytes mounted for one test in
// a fresh folder, unmounted and removed at the end (or, by PlainFolder, just the folder). Mounting needs
// root; without it (or where the kernel refuses) Mounted() is false and Reason() says why, for GTEST_SKIP.
// FileSizeLimit makes writes fail part-way without root: the system stores part of a write
// beyond the limit and then refuses with EFBIG.
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ix::testing {

class SmallDisk {
 public:
  explicit SmallDisk(const char* size = "64k") {
    char tmpl[] = "/tmp/ixsmalldiskXXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
      FReason = std::string("cannot make a folder: ") + std::strerror(errno);
      return;
    }
    FDir = tmpl;
    if (size == nullptr) {
      FReason = "a plain folder was asked for";
      return;
    }
    if (::geteuid() != 0) {
      FReason = "mounting a small file system needs root";
      return;
    }
    if (::mount("tmpfs", tmpl, "tmpfs", MS_NOSUID | MS_NODEV, (std::string("size=") + size).c_str()) != 0) {
      FReason = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      return;
    }
    FMounted = true;
  }
  ~SmallDisk() {
    if (FMounted) ::umount2(FDir.c_str(), MNT_DETACH);
    std::error_code ec;
    if (!FDir.empty()) std::filesystem::remove_all(FDir, ec);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // A fresh folder on the ordinary file system, with the same helpers.
  static SmallDisk PlainFolder() { return SmallDisk(nullptr); }

  bool Mounted() const { return FMounted; }
  const std::string& Reason() const { return FReason; }
  std::string Path(const std::string& name) const { return (FDir / name).string(); }

  // Names in the folder, sorted: what a failed write must not have added to.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(FDir))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string Contents(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  static void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

 private:
  std::filesystem::path FDir;
  std::string FReason;
  bool FMounted = false;
};

// Limits the size of files this process writes while it lives (the signal the kernel would
// send is ignored, so the write returns an error instead).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    if (::getrlimit(RLIMIT_FSIZE, &FOld) != 0 || (FOld.rlim_max != RLIM_INFINITY && FOld.rlim_max <= bytes))
      return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &FPrevious);
    struct rlimit limited = FOld;
    limited.rlim_cur = bytes;
    FOk = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    if (!FOk) ::sigaction(SIGXFSZ, &FPrevious, nullptr);
  }
  ~FileSizeLimit() {
    if (!FOk) return;
    ::setrlimit(RLIMIT_FSIZE, &FOld);
    ::sigaction(SIGXFSZ, &FPrevious, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  // False when the limit could not be set (a lower one is already in force).
  bool Ok() const { return FOk; }

 private:
  struct rlimit FOld {};
  struct sigaction FPrevious {};
  bool FOk = false;
};

}  // namespace ix::testing
