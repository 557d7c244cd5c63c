#pragma once
// Whole-or-nothing file replacement, shared by every writer of a finished file (saved
// captures, text exports, the settings file): the content goes to a temporary file in the
// target's folder, is synced, and only then renamed over the target. A failed write leaves
// the old file exactly as it was and no temporary file behind.
//
// A new file gets the permissions the user's umask allows; a replaced file keeps its mode.
// A symbolic link is followed: the file it points to is replaced and the link stays. An
// existing target that is not a regular file (a device, a pipe) cannot be replaced and is
// written in place. One object is used by one thread; WriteBehind starts a thread of its own
// that writes while the caller prepares the next piece, and Commit or the destructor ends it.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace ix {

class TIxAtomicFile {
 public:
  // Creates the temporary file beside `path`. `label` names the file in error messages, for
  // example "capture file 'x.svdat'"; errors are TIxFileError "cannot create <label>: <reason>"
  // and "cannot write <label>: <reason>".
  TIxAtomicFile(const std::string& path, const std::string& label);
  // Removes the temporary file unless Commit succeeded.
  ~TIxAtomicFile();
  TIxAtomicFile(const TIxAtomicFile&) = delete;
  TIxAtomicFile& operator=(const TIxAtomicFile&) = delete;

  // Writes every byte, continuing partial writes; a write that stores nothing or fails throws.
  void Write(const void* data, size_t size);
  // Takes `bytes` to be written by the writer thread and hands back an empty buffer (the one
  // written before, so its memory is reused); returns at once unless the piece before is still
  // being written. A failed write throws from the next call, or from Commit.
  void WriteBehind(std::string& bytes);
  // Syncs and closes the temporary file and renames it over the target (then syncs the
  // folder, so that the new name survives a power loss). Throws on failure.
  void Commit();

  // The name of the temporary file while one exists (empty when writing in place).
  const std::string& TempPath() const { return FTempPath; }

  // Writes `size` bytes as the whole new content of `path`.
  static void WriteWhole(const std::string& path, const std::string& label, const void* data, size_t size);

 private:
  [[noreturn]] void Fail(const char* what, int err);
  [[noreturn]] void FailWrite(int err);
  void Discard();
  // Writes every byte; 0, an errno value, or kNothingWritten.
  int WriteAll(const char* p, size_t size);
  void WriterLoop();
  // Waits until the writer thread has written what it was given; throws what it met.
  void WaitForWriter();
  void StopWriter();
  static constexpr int kNothingWritten = -1;

  std::string FTarget;  // the file that is replaced (a symbolic link resolved)
  std::string FLabel;
  std::string FTempPath;
  static constexpr uint64_t kWritebackStep = 8u << 20;
  int FFd = -1;
  bool FCommitted = false;
  uint64_t FWritten = 0;  // bytes written so far
  uint64_t FFlushed = 0;  // bytes handed to the disk before the sync
  // The writer thread of WriteBehind: one piece at a time, handed over under the lock.
  std::thread FWriter;
  std::mutex FWriterLock;
  std::condition_variable FWriterWake;
  std::string FPending;
  bool FHasPending = false;
  bool FStopWriter = false;
  int FWriterError = 0;
};

}  // namespace ix
