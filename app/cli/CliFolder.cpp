// A long-record folder as one capture: `info DIR` lists its files and the gaps between them,
// `search DIR` finds across every file, also an occurrence the rotation cut in two.
#include "CliFolder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include "CliCommon.h"
#include "base/IxError.h"
#include "capture/IxCaptureClock.h"
#include "capture/IxCaptureFolder.h"
#include "capture/IxRawData.h"

namespace ix::cli {
namespace {

// "-" stands for a missing stamp.
std::string StampText(const std::optional<TIxTimeStampValues>& v) { return v ? TimeStampText(*v) : "-"; }

// Once a second on standard error, from the third second on: files done and the rate.
class TProgressLine {
 public:
  // Only the pointer is kept, so `what` must outlive the object; the callers pass string literals.
  TProgressLine(const char* what, size_t files) : FWhat(what), FFiles(files) {}
  ~TProgressLine() {
    // Ends the line that \r kept overwriting, but only if something was drawn.
    if (FShown) std::fputc('\n', stderr);
  }
  void Update(size_t files_done, int64_t bytes_done) {
    const auto now = Clock::now();
    // Silent for the first two seconds, then at most once a second. FLast starts at the clock's
    // epoch, so the first check passes: updates at 0.5 s and 1.9 s print nothing, one at 2.1 s
    // prints, and the next one prints at 3.1 s or later.
    if (now - FStart < std::chrono::seconds(2) || now - FLast < std::chrono::seconds(1)) return;
    FLast = now;
    FShown = true;
    // At least two seconds have passed here, so the rate never divides by zero. The size is shown
    // in 2^20-byte units, while the rate is in decimal megabytes per second.
    const double seconds = std::chrono::duration<double>(now - FStart).count();
    std::fprintf(stderr, "\r%s: %zu of %zu files, %.0f MiB, %.1f MB/s   ", FWhat, files_done, FFiles,
                 static_cast<double>(bytes_done) / (1 << 20),
                 static_cast<double>(bytes_done) / seconds / 1e6);
    std::fflush(stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
  const char* FWhat;
  size_t FFiles;
  Clock::time_point FStart = Clock::now();
  Clock::time_point FLast{};
  bool FShown = false;
};

// Starting at `from` lets a caller print only the notes added after an earlier call.
void PrintNotes(const TIxCaptureFolder& folder, size_t from) {
  for (size_t i = from; i < folder.Notes.size(); ++i)
    std::fprintf(stderr, "sentrova-cli: %s\n", folder.Notes[i].c_str());
}

void NoteCutFiles(const TIxCaptureFolder& folder) {
  for (const auto& f : folder.Files)
    if (!f.CleanEnd)
      std::fprintf(stderr, "sentrova-cli: %s ends in the middle of a word; read up to its last whole word\n",
                   f.Name.c_str());
}

// A folder without a single long-record file is no recording: an error, not an empty list.
TIxCaptureFolder OpenFolder(const std::string& dir) {
  TIxCaptureFolder folder = ListCaptureFolder(dir);
  if (folder.Files.empty()) throw TIxFileError("no long-record capture files in folder '" + dir + "'");
  return folder;
}

}  // namespace

int RunFolderInfo(const std::string& dir) {
  TIxCaptureFolder folder = OpenFolder(dir);
  // The listing's notes are printed first, and their count is kept so that only notes added by the
  // read are printed afterwards.
  PrintNotes(folder, 0);
  const size_t notes = folder.Notes.size();
  TProgressLine progress("info", folder.Files.size());
  // The word callback ignores the words and returns true to keep reading; the per-file fields
  // printed below are read only after this full pass.
  ReadCaptureFolder(
      folder, [](size_t, int64_t, const uint16_t*, int32_t) { return true; },
      [&](size_t done, int64_t bytes) { progress.Update(done, bytes); });
  std::string out;
  int64_t words = 0, bytes = 0;
  for (const auto& f : folder.Files) {
    out += f.Name + "  first " + StampText(f.FirstTimeStamp) + "  last " + StampText(f.LastTimeStamp) +
           "  words " + std::to_string(f.Words) + "  " +
           (f.CleanEnd ? "ends cleanly" : "ends in the middle of a word") + "\n";
    words += f.Words;
    bytes += f.Bytes;
  }
  out += "files " + std::to_string(folder.Files.size()) + "  words " + std::to_string(words) + "  bytes " +
         std::to_string(bytes) + "\n";
  // Compares each file with the next. For example, a ends at 100 s and b starts at 105 s with
  // longest steps of 1 and 3: the threshold is max(2, 1, 3) = 3 and the 5 s gap is reported. Pairs
  // with a missing stamp, or one that converts to no seconds, are skipped.
  for (size_t i = 1; i < folder.Files.size(); ++i) {
    const auto& a = folder.Files[i - 1];
    const auto& b = folder.Files[i];
    if (!a.LastTimeStamp || !b.FirstTimeStamp) continue;
    const auto end = TimeStampSeconds(*a.LastTimeStamp), begin = TimeStampSeconds(*b.FirstTimeStamp);
    if (!end || !begin) continue;
    const int64_t gap = *begin - *end;
    // A pause: more than two seconds, and more than the longest step between stamps inside
    // either file.
    if (gap > std::max<int64_t>({2, a.LongestStampStep, b.LongestStampStep}))
      out += "gap " + std::to_string(gap) + " s  between " + a.Name + " (" + StampText(a.LastTimeStamp) +
             ") and " + b.Name + " (" + StampText(b.FirstTimeStamp) + ")\n";
  }
  // The whole report is written at once, after the read, so the progress line on stderr and stdout
  // do not interleave.
  std::fwrite(out.data(), 1, out.size(), stdout);
  PrintNotes(folder, notes);
  NoteCutFiles(folder);
  return 0;
}

int RunFolderSearch(const std::string& dir, const std::vector<uint8_t>& pattern, bool time_stamps) {
  // An empty pattern is refused before the folder is listed or read.
  if (pattern.empty()) throw UsageError{"search: nothing to find"};
  TIxCaptureFolder folder = OpenFolder(dir);
  PrintNotes(folder, 0);
  const size_t notes = folder.Notes.size();
  TProgressLine progress("search", folder.Files.size());
  int64_t hits = 0;
  std::string out;
  FindInCaptureFolder(
      folder, pattern, time_stamps,
      [&](const TIxFolderHit& h) {
        ++hits;
        out += folder.Files[h.File].Name;
        out += ' ';
        AppendNumber(out, h.Index);
        out += ' ';
        // A hit without a time gives "-", so every line keeps three fields.
        out += h.Micros ? CaptureTimeText(*h.Micros) : std::string("-");
        out += '\n';
        FlushLarge(out);
        // Returning true asks the search to continue after each hit.
        return true;
      },
      [&](size_t done, int64_t bytes) { progress.Update(done, bytes); });
  out += "hits: " + std::to_string(hits) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  PrintNotes(folder, notes);
  NoteCutFiles(folder);
  return 0;
}

std::vector<uint16_t> FolderStretch(const std::string& dir, const std::string& from, const std::string& to) {
  // Both times are checked before the folder is opened, so bad arguments fail without any reading;
  // --to equal to --from is accepted.
  if (from.empty() || to.empty()) throw UsageError{"export of a long-record folder: give --from and --to"};
  const auto begin = ParseCaptureTime(from), end = ParseCaptureTime(to);
  if (!begin) throw UsageError{"--from: expected YYYY-MM-DD HH:MM:SS[.ffffff], got '" + from + "'"};
  if (!end) throw UsageError{"--to: expected YYYY-MM-DD HH:MM:SS[.ffffff], got '" + to + "'"};
  if (*end < *begin) throw UsageError{"--to lies before --from"};
  TIxCaptureFolder folder = OpenFolder(dir);
  PrintNotes(folder, 0);
  const size_t notes = folder.Notes.size();
  TProgressLine progress("export", folder.Files.size());
  std::vector<uint16_t> words =
      ReadCaptureFolderRange(folder, *begin, *end, TIxRawData::kLargestCount,
                             [&](size_t done, int64_t bytes) { progress.Update(done, bytes); });
  PrintNotes(folder, notes);
  NoteCutFiles(folder);
  // Finding no words between the times is a failure of the work (TIxError), not a usage error.
  if (words.empty()) throw TIxError("nothing was recorded in '" + dir + "' between " + from + " and " + to);
  return words;
}

}  // namespace ix::cli
