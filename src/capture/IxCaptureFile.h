#pragma once
// Capture files: the capture words themselves, two bytes each, low byte first, in capture
// order, with no header. A file of n bytes holds n div 2 words; an odd last byte carries none.
// Saved captures and long-record files share the format.
//
// These functions take no lock; the view manager calls them under its own.
#include <cstdint>
#include <functional>
#include <string>

#include "base/IxProgress.h"

namespace ix {

class TIxRawData;

// Bytes read at a time; every chunk but the last is a whole number of words.
inline constexpr int32_t kCaptureFileChunk = 4096;
// Progress is told after about this many bytes read or written.
inline constexpr int64_t kCaptureFileProgressBytes = 1 << 20;

// A capture file open for reading. Only a regular file is opened: a device or pipe has no
// size and may never end, and opening one can already wait or act on hardware. The size is
// taken once, so that words appended while reading (a long-record file still being written)
// belong to a later open. Throws TIxFileError naming the file and the system's reason.
class TIxCaptureFileReader {
 public:
  explicit TIxCaptureFileReader(const std::string& fname);
  ~TIxCaptureFileReader();
  TIxCaptureFileReader(const TIxCaptureFileReader&) = delete;
  TIxCaptureFileReader& operator=(const TIxCaptureFileReader&) = delete;

  int64_t Size() const { return FSize; }
  void Seek(int64_t byte);
  // Up to `size` bytes, continuing short reads; fewer only at the end of the file.
  size_t Read(uint8_t* buf, size_t size);

 private:
  std::string FName;
  int FFd = -1;
  int64_t FSize = 0;
};

// Receives the whole words of one chunk, in file order (at most kCaptureFileChunk / 2).
using TIxCaptureWordSink = std::function<void(const uint16_t* words, int32_t count)>;

// Reads `fname` chunk by chunk and hands each chunk's words to `add`. Returns the number of
// words read. Throws TIxFileError naming the file and the system's reason when the file cannot
// be opened or read, or is not a regular file (a pipe or device is never opened). `progress`
// counts the bytes read of the file's size.
int64_t ReadCaptureFile(const std::string& fname, const TIxCaptureWordSink& add,
                        const TIxProgress& progress = {});
// Appends the file's words to `store`; words beyond its capacity are read and dropped.
// Returns the number of words read from the file.
int64_t ReadCaptureFile(const std::string& fname, TIxRawData& store);

// Creates `fname` (replacing an existing file) and writes `count` words. Partial writes are
// continued until every byte is written; a write that stores nothing or fails ends the save
// with TIxFileError naming the file. The words go to a temporary file that replaces `fname`
// only when complete (TIxAtomicFile), so a failed save leaves an existing file as it was and
// never a partial capture. `progress` counts the words written.
void WriteCaptureFile(const std::string& fname, const uint16_t* words, int32_t count,
                      const TIxProgress& progress = {});
// Writes every word of `store`.
void WriteCaptureFile(const std::string& fname, const TIxRawData& store, const TIxProgress& progress = {});

}  // namespace ix
