#pragma once
// A long-record folder read as one capture: its files in the order they were opened (their
// names are the opening time, so name order is time order), read front to back in large
// sequential reads, each word handed on with its place (file, index in that file). Memory
// stays the size of one read buffer however large the folder is.
//
// A file cut in the middle of a word (power cut while writing) is read up to its last whole
// word and marked as not ending cleanly; a file whose name is not a long-record name is left
// out with a note; a file whose first time stamp lies before the last one of the file before
// it gets a note too (the names and the contents disagree on the order).
//
// Any thread; no shared state.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "capture/IxWordSummary.h"

namespace ix {

struct TIxFolderFile {
  std::string Name;  // file name within the folder
  std::string Path;
  int64_t Bytes = 0;
  // Filled in by ReadCaptureFolder:
  int64_t Words = 0;
  bool CleanEnd = true;  // false when the file ends with half a word
  std::optional<TIxTimeStampValues> FirstTimeStamp{};
  std::optional<TIxTimeStampValues> LastTimeStamp{};
  int64_t LongestStampStep = 0;  // seconds: the longest step between consecutive whole stamps
};

struct TIxCaptureFolder {
  std::string Dir;
  std::vector<TIxFolderFile> Files;  // in name order
  // What a reader should know: files left out, files out of order.
  std::vector<std::string> Notes;
};

// True for a name as the long recorder writes it: "yyyy-mm-dd_hh_nn_ss_zzz.SVDAT" (the
// extension in any case).
bool IsLongRecordFileName(const std::string& name);

// The capture files of `dir`. Throws TIxFileError naming the folder when it cannot be read.
TIxCaptureFolder ListCaptureFolder(const std::string& dir);

// Bytes read at a time (a whole number of words).
inline constexpr int32_t kCaptureFolderChunk = 1 << 20;

// Receives the words of one read: `file` is the index into Files, `first` the index within
// that file of words[0]. Return false to stop reading.
using TIxFolderSink = std::function<bool(size_t file, int64_t first, const uint16_t* words, int32_t count)>;
// Called after each read with the files finished and the bytes read so far.
using TIxFolderProgress = std::function<void(size_t files_done, int64_t bytes_done)>;

// Reads every file of `folder` in order, handing each read to `sink`, and fills in each file's
// words, clean end and first and last whole time stamp. Returns false when `sink` stopped it.
// Throws TIxFileError naming the file that cannot be read; the files before it were handed on.
bool ReadCaptureFolder(TIxCaptureFolder& folder, const TIxFolderSink& sink,
                       const TIxFolderProgress& progress = {});

// One occurrence found across the folder.
struct TIxFolderHit {
  size_t File = 0;     // index into Files of the file where it starts
  int64_t Index = 0;   // index of its first word in that file
  int64_t Stream = 0;  // the same place in the folder's stream of words
  int64_t Last = 0;    // stream index of its last word
  // The time of its first word (TIxCaptureClock: CH1's reading for a time-stamp hit, else the
  // reading of its first character's channel); none before the first whole stamp.
  std::optional<int64_t> Micros;
  // Up to 8 words from its first word on, as far as the read that found it holds them.
  std::vector<uint16_t> Context;
};

// Searches the whole folder by the rules of TIxStreamSearch and hands each occurrence on, in
// order, while it reads. Returns false when `sink` or `hit` stopped it (hit returning false).
bool FindInCaptureFolder(TIxCaptureFolder& folder, const std::vector<uint8_t>& pattern, bool time_stamps,
                         const std::function<bool(const TIxFolderHit&)>& hit,
                         const TIxFolderProgress& progress = {});

// `count` words of the folder's stream from stream index `first` (fewer at its end).
std::vector<uint16_t> ReadCaptureFolderSlice(TIxCaptureFolder& folder, int64_t first, int64_t count);

// The words of the folder between two times (microseconds since 1970 as TIxCaptureClock reads
// them; a word's time is the later of the two channels' readings before it), as a capture of
// their own: a run from the first word at or after `from` to the last word at or before `to`,
// preceded by what places them: each channel's last settings words and line levels, the last
// whole time stamp and each channel's idle time since it (as one idle pair). Reading stops
// after `to`. Throws TIxError when the run holds more than `max_words` words, and
// TIxFileError as ReadCaptureFolder does.
std::vector<uint16_t> ReadCaptureFolderRange(TIxCaptureFolder& folder, int64_t from, int64_t to,
                                             size_t max_words, const TIxFolderProgress& progress = {});

}  // namespace ix
