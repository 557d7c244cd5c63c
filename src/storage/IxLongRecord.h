#pragma once
// Long recording: every capture word, in the order the all-words store receives it, goes into
// a series of files in one folder, each a plain capture file (headerless little-endian 16-bit
// words) named after the local time it was opened, "yyyy-mm-dd_hh_nn_ss_zzz.SVDAT". A file
// ends at the first write that takes it to MaxFileSize bytes or that happens on a later day;
// the next write opens a new file, so every word lands in exactly one file and no file is
// left empty.
// A name already in use is never replaced: the next millisecond's name is taken instead.
//
// Single words (time stamps, channel information) wait in a 2048-word buffer; blocks from the
// box are written straight from the caller's memory after the waiting words.
//
// Durability: while data is written the open file is fdatasync'ed at least once a second, and
// the folder is synced after each new file, so a crash or power cut loses about a second.
// Words that wait in the buffer and data written during the last second reach the disk at the
// next write or at Tick; the data thread calls Tick in every pass of its loop.
//
// Errors never escape: a folder or file that cannot be created, a write that fails or stores
// nothing (full disk), or a failed sync stops long recording (Active becomes false, what was
// written stays on disk), writes a "DSV Error LongRecord" debug line and calls the error
// handler with the reason. The caller's capture goes on. The data thread routes the handler
// to the window as a LONGRECORD:ERROR: notification (threads/IxNotification.h).
//
// Thread use: one thread (the data thread, inside the view manager lock); no lock of its own.
// The error handler runs on that thread, inside the failing call: it must only hand the text
// on (for example push a notification), never call back into this object.
#include <sys/types.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ix {

class TIxLongRecordOption;

struct TIxLocalTime {
  int Year = 1970;
  int Month = 1;  // 1..12
  int Day = 1;    // 1..31
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Millisecond = 0;
};

// The clock and the file system as long recording sees them. The default implementation is
// the real system; tests override single functions to move the clock or inject failures.
// File functions follow POSIX: -1 with errno set on failure.
class TIxLongRecordPlatform {
 public:
  virtual ~TIxLongRecordPlatform() = default;
  virtual TIxLocalTime LocalTime();
  virtual int64_t MonotonicMs();
  // Creates `path` with every missing parent; true when the folder exists afterwards.
  virtual bool CreateFolders(const std::string& path, std::string& error);
  // Creates a new file for writing; fails with EEXIST rather than replace an existing one.
  virtual int CreateFile(const std::string& path);
  virtual ssize_t Write(int fd, const void* data, size_t size);
  virtual int DataSync(int fd);
  virtual int SyncFolder(const std::string& path);
  virtual int Close(int fd);
};

class TIxLongRecord {
 public:
  static constexpr int32_t kBufferSize = 2048;  // words
  static constexpr int32_t kDefaultMaxFileSize = 33554432;
  static constexpr int64_t kSyncIntervalMs = 1000;
  using TErrorHandler = std::function<void(const std::string& reason)>;

  explicit TIxLongRecord(std::unique_ptr<TIxLongRecordPlatform> platform = nullptr);
  // Stops; a failure here reaches only the debug output.
  ~TIxLongRecord();
  TIxLongRecord(const TIxLongRecord&) = delete;
  TIxLongRecord& operator=(const TIxLongRecord&) = delete;

  // Nothing unless Active. Takes folder and size limit from `opt`, creates the folder with its
  // parents, writes what waits into any open file and closes it, and opens a new file.
  void Start(const TIxLongRecordOption& opt);
  // Writes what waits, syncs and closes the file; Active becomes false.
  void Stop();
  // Both do nothing unless long recording is running (Active, and Start succeeded).
  void Add(uint16_t value);
  // `buf` holds `dsv_num` words as little-endian byte pairs.
  void AddBuffer(const uint8_t* buf, int32_t dsv_num);
  // Writes the waiting words now (after inserted time stamps and channel information).
  void Flush();
  // Writes words that have waited a second or more and syncs data older than a second.
  void Tick();

  bool Active() const { return FActive; }
  void SetActive(bool value) { FActive = value; }
  int32_t MaxFileSize() const { return FMaxFileSize; }
  // A limit of zero or less would start a new file on every write: the default applies.
  void SetMaxFileSize(int32_t value) { FMaxFileSize = value > 0 ? value : kDefaultMaxFileSize; }
  // Always ends with '/' unless empty.
  const std::string& Path() const { return FPath; }
  void SetPath(const std::string& value);

  void SetOnError(TErrorHandler handler) { FOnError = std::move(handler); }
  // The reason of the last failure; empty until one happens, cleared by a successful Start.
  const std::string& LastError() const { return FLastError; }
  // The open file; empty when none is open (also between a rotation and the next write).
  const std::string& FileName() const { return FFileName; }
  // Bytes written to the open file.
  int64_t WriteCount() const { return write_count; }
  int32_t WaitingCount() const { return index; }

  // The name a file opened at `t` gets, without folder: "2022-09-07_14_05_09_042.SVDAT".
  static std::string FileNameFor(const TIxLocalTime& t);

 private:
  bool Recording() const { return FActive && (fd >= 0 || FNextFile); }
  bool OpenFile();
  void CloseFile();
  // `rotate` is false only for the final write of a close, which must not begin a new file.
  void WriteWaiting(bool rotate);
  bool WriteBytes(const uint8_t* data, size_t size);
  void RotateIfDue();
  void SyncIfDue(int64_t now);
  void Fail(const std::string& reason);
  // `err`: errno saved right after the failed call.
  void FailErrno(int err, const std::string& what);

  std::unique_ptr<TIxLongRecordPlatform> FPlatform;
  int32_t FMaxFileSize = kDefaultMaxFileSize;
  std::string FPath;
  bool FActive = false;
  int32_t open_date = 0;  // yyyymmdd of the day the open file was opened
  int32_t index = 0;      // words waiting in Buffer
  std::vector<uint16_t> Buffer;
  int fd = -1;
  bool FNextFile = false;  // the last file ended; the next write opens a new one
  int64_t write_count = 0;
  std::string FFileName;
  int64_t FFirstWaitingMs = 0;  // when the oldest waiting word arrived
  int64_t FLastSyncMs = 0;
  bool FUnsynced = false;  // data written since the last fdatasync
  std::string FLastError;
  TErrorHandler FOnError;
};

}  // namespace ix
