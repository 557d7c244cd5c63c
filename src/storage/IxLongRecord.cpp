/*
 * Records a stream of 16-bit words into a series of files in one folder, every system call going
 * through a TIxLongRecordPlatform. Add collects words in Buffer, and WriteWaiting writes them
 * little-endian when the buffer fills, before AddBuffer's bytes, on Flush, or from Tick once the
 * oldest has waited kSyncIntervalMs. After a write, RotateIfDue closes a file grown to the size
 * limit or opened on another local date, and the next write opens a new one; data is synced at
 * most every kSyncIntervalMs. Start needs FActive already set, and any failure goes through Fail,
 * which ends recording.
 */
#include "storage/IxLongRecord.h"

#include <fcntl.h>
#include <unistd.h>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "base/IxDebug.h"
#include "storage/IxLongRecordOption.h"

namespace ix {

namespace {

// Year, month and day packed as decimal digits YYYYMMDD, so two keys are equal only on the same
// date.
int32_t DateKey(const TIxLocalTime& t) { return t.Year * 10000 + t.Month * 100 + t.Day; }

std::string ErrnoText(int err) { return std::strerror(err); }

// Plain arithmetic on the fields with no time zone, carrying into the next second, day or month:
// 23:59:59.999 plus 1 ms gives 00:00:00.000 of the next day.
TIxLocalTime AddMilliseconds(const TIxLocalTime& t, int64_t ms) {
  using namespace std::chrono;
  const sys_days day{year{t.Year} / month{static_cast<unsigned>(t.Month)} / static_cast<unsigned>(t.Day)};
  const sys_time<milliseconds> when = day + hours{t.Hour} + minutes{t.Minute} + seconds{t.Second} +
                                      milliseconds{t.Millisecond} + milliseconds{ms};
  const sys_days new_day = floor<days>(when);
  const year_month_day ymd{new_day};
  const hh_mm_ss<milliseconds> hms{when - new_day};
  return {static_cast<int>(ymd.year()),
          static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day())),
          static_cast<int>(hms.hours().count()),
          static_cast<int>(hms.minutes().count()),
          static_cast<int>(hms.seconds().count()),
          static_cast<int>(hms.subseconds().count())};
}

}  // namespace

// ---- the real system -------------------------------------------------------------------

TIxLocalTime TIxLongRecordPlatform::LocalTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  return {tm.tm_year + 1900,
          tm.tm_mon + 1,
          tm.tm_mday,
          tm.tm_hour,
          tm.tm_min,
          tm.tm_sec,
          static_cast<int>(ts.tv_nsec / 1000000)};
}

int64_t TIxLongRecordPlatform::MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // A clock that changes of the wall clock do not move, used for every interval.
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool TIxLongRecordPlatform::CreateFolders(const std::string& path, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // create_directories succeeds when the folder already exists; the directory test catches a path
  // that exists as a file.
  if (!ec && std::filesystem::is_directory(path, ec)) return true;
  error = ec ? ec.message() : "not a folder";
  return false;
}

int TIxLongRecordPlatform::CreateFile(const std::string& path) {
  // O_EXCL makes an existing name fail with EEXIST, which OpenFile answers with the next
  // millisecond's name.
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

ssize_t TIxLongRecordPlatform::Write(int fd, const void* data, size_t size) {
  return ::write(fd, data, size);
}

int TIxLongRecordPlatform::DataSync(int fd) { return ::fdatasync(fd); }

int TIxLongRecordPlatform::SyncFolder(const std::string& path) {
  int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  int rc = ::fsync(dir);
  // close may overwrite errno, so the fsync error is restored for the caller.
  int err = errno;
  ::close(dir);
  errno = err;
  return rc;
}

int TIxLongRecordPlatform::Close(int fd) { return ::close(fd); }

// ---- long recording --------------------------------------------------------------------

TIxLongRecord::TIxLongRecord(std::unique_ptr<TIxLongRecordPlatform> platform)
    : FPlatform(platform ? std::move(platform) : std::make_unique<TIxLongRecordPlatform>()),
      Buffer(kBufferSize) {
  // Set here so RotateIfDue compares against a date before the first file is opened.
  open_date = DateKey(FPlatform->LocalTime());
}

TIxLongRecord::~TIxLongRecord() {
  // The owner of the handler may already be gone.
  FOnError = nullptr;
  Stop();
}

void TIxLongRecord::SetPath(const std::string& value) {
  FPath = value;
  // A trailing slash lets file names be appended directly.
  if (!FPath.empty() && FPath.back() != '/') FPath += '/';
}

std::string TIxLongRecord::FileNameFor(const TIxLocalTime& t) {
  char name[64];
  // Zero-padded fields, largest first, so names sort in time order: 09:05:03.007 ends in
  // _09_05_03_007.
  std::snprintf(name, sizeof name, "%04d-%02d-%02d_%02d_%02d_%02d_%03d.SVDAT", t.Year, t.Month, t.Day, t.Hour,
                t.Minute, t.Second, t.Millisecond);
  return name;
}

void TIxLongRecord::Start(const TIxLongRecordOption& opt) {
  if (!FActive) return;
  SetPath(opt.Path());
  SetMaxFileSize(opt.MaxFileSize());
  CloseFile();
  // CloseFile may fail and clear FActive, so the flag is checked again.
  if (!FActive) return;
  if (FPath.empty()) return Fail("no folder is set for long recording");
  std::string error;
  if (!FPlatform->CreateFolders(FPath, error))
    return Fail("cannot create the folder " + FPath + ": " + error);
  FLastError.clear();
  OpenFile();
}

void TIxLongRecord::Stop() {
  CloseFile();
  FActive = false;
  FNextFile = false;
  index = 0;
}

void TIxLongRecord::Add(uint16_t value) {
  if (!Recording()) return;
  // The first waiting word starts the clock Tick uses to force the buffer out.
  if (index == 0) FFirstWaitingMs = FPlatform->MonotonicMs();
  Buffer[index++] = value;
  if (index >= kBufferSize) WriteWaiting(true);
}

void TIxLongRecord::AddBuffer(const uint8_t* buf, int32_t dsv_num) {
  if (!Recording() || dsv_num <= 0) return;
  // Waiting words are written first so the file keeps the words in arrival order.
  WriteWaiting(true);
  // That write may have failed and ended recording.
  if (!Recording()) return;
  if (WriteBytes(buf, static_cast<size_t>(dsv_num) * 2)) RotateIfDue();
}

void TIxLongRecord::Flush() {
  if (Recording()) WriteWaiting(true);
}

void TIxLongRecord::Tick() {
  if (!Recording()) return;
  const int64_t now = FPlatform->MonotonicMs();
  if (index > 0 && now - FFirstWaitingMs >= kSyncIntervalMs) WriteWaiting(true);
  // The time is read again, since the write before may have taken a while.
  if (Recording()) SyncIfDue(FPlatform->MonotonicMs());
}

// A name already taken (a second file within one millisecond, or a file left from an earlier
// run) is never replaced: the name of the next millisecond is tried instead, so names keep
// their form and still sort in recording order.
bool TIxLongRecord::OpenFile() {
  FNextFile = false;
  write_count = 0;
  TIxLocalTime t = FPlatform->LocalTime();
  std::string name;
  int handle = -1;
  int err = 0;
  // Up to 1000 names a millisecond apart; the loop stops on success or on any error other than
  // EEXIST.
  for (int tries = 0; tries < 1000; ++tries, t = AddMilliseconds(t, 1)) {
    name = FPath + FileNameFor(t);
    handle = FPlatform->CreateFile(name);
    err = errno;
    if (handle >= 0 || err != EEXIST) break;
  }
  if (handle < 0) {
    Fail("cannot create the file " + name + ": " + ErrnoText(err));
    return false;
  }
  fd = handle;
  FFileName = name;
  // The date of the name actually used, which may lie a millisecond past the first try.
  open_date = DateKey(t);
  FLastSyncMs = FPlatform->MonotonicMs();
  FUnsynced = false;
  // The new name must survive a power cut as well as the data in it.
  if (FPlatform->SyncFolder(FPath) != 0) {
    err = errno;
    // These errors come from folders that cannot be synced, and recording goes on without it.
    if (err != EINVAL && err != ENOTSUP) {
      Fail("cannot sync the folder " + FPath + ": " + ErrnoText(err));
      return false;
    }
  }
  return true;
}

void TIxLongRecord::CloseFile() {
  // No rotation here, since the file is being closed anyway.
  WriteWaiting(false);
  if (fd < 0) return;  // no file, or the write failed and closed it
  if (FPlatform->DataSync(fd) != 0) {
    const int err = errno;
    // Fail closes the handle itself.
    return FailErrno(err, "cannot sync the file " + FFileName);
  }
  const int handle = fd;
  // Cleared before Close, so Fail after a failed close does not close the handle a second time.
  fd = -1;
  const std::string name = std::move(FFileName);
  FFileName.clear();
  if (FPlatform->Close(handle) != 0) {
    const int err = errno;
    FailErrno(err, "cannot close the file " + name);
  }
}

void TIxLongRecord::WriteWaiting(bool rotate) {
  if (index == 0 || !Recording()) return;
  const int32_t n = index;
  // Reset before writing so the same words are never written twice, even when the write fails.
  index = 0;
  // The file holds words little-endian; a big-endian host swaps them in place before writing.
  if constexpr (std::endian::native == std::endian::big) {
    for (int32_t i = 0; i < n; ++i) Buffer[i] = static_cast<uint16_t>((Buffer[i] >> 8) | (Buffer[i] << 8));
  }
  if (WriteBytes(reinterpret_cast<const uint8_t*>(Buffer.data()), static_cast<size_t>(n) * 2) && rotate)
    RotateIfDue();
}

bool TIxLongRecord::WriteBytes(const uint8_t* data, size_t size) {
  // With no file open, a new one is opened only when a rotation asked for it.
  if (fd < 0 && !(FNextFile && OpenFile())) return false;
  while (size > 0) {
    const ssize_t written = FPlatform->Write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written == 0) {
      Fail("cannot write the file " + FFileName + ": the write stored nothing (disk full?)");
      return false;
    }
    if (written < 0) {
      const int err = errno;
      FailErrno(err, "cannot write the file " + FFileName);
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
    // Counted in bytes and compared with FMaxFileSize in RotateIfDue.
    write_count += written;
    FUnsynced = true;
  }
  SyncIfDue(FPlatform->MonotonicMs());
  // SyncIfDue may fail and close the file, so success is judged afterwards.
  return fd >= 0;
}

// The next file is opened by the next write, so a recording that ends right after a rotation
// leaves no empty file, and the new file is named after the moment its first data came.
void TIxLongRecord::RotateIfDue() {
  if (fd < 0) return;
  // The file stays open while it is under the size limit and the local date is the one it was
  // opened on.
  if (write_count < FMaxFileSize && DateKey(FPlatform->LocalTime()) == open_date) return;
  CloseFile();
  // A failed close has cleared FActive, so no next file is asked for.
  FNextFile = FActive;
}

void TIxLongRecord::SyncIfDue(int64_t now) {
  if (!FUnsynced || fd < 0 || now - FLastSyncMs < kSyncIntervalMs) return;
  if (FPlatform->DataSync(fd) != 0) {
    const int err = errno;
    return FailErrno(err, "cannot sync the file " + FFileName);
  }
  FLastSyncMs = now;
  FUnsynced = false;
}

void TIxLongRecord::FailErrno(int err, const std::string& what) { Fail(what + ": " + ErrnoText(err)); }

void TIxLongRecord::Fail(const std::string& reason) {
  DebugOut("DSV Error LongRecord " + reason);
  if (fd >= 0) {
    FPlatform->DataSync(fd);  // keep what did reach the file
    FPlatform->Close(fd);
    fd = -1;
  }
  FFileName.clear();
  // Waiting words are dropped, since there is no file to take them.
  index = 0;
  FActive = false;
  FNextFile = false;
  FLastError = reason;
  // The handler runs last, so it sees recording already stopped and FLastError set.
  if (FOnError) FOnError(reason);
}

}  // namespace ix
