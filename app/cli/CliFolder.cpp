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

std::string StampText(const std::optional<TIxTimeStampValues>& v) {
  if (!v) return "-";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02u/%02u/%02u %02u:%02u:%02u", (*v)[0], (*v)[1], (*v)[2], (*v)[3], (*v)[4],
                (*v)[5]);
  return buf;
}

// Once a second on standard error, from the third second on: files done and the rate.
class TProgressLine {
 public:
  TProgressLine(const char* what, size_t files) : FWhat(what), FFiles(files) {}
  ~TProgressLine() {
    if (FShown) std::fputc('\n', stderr);
  }
  void Update(size_t files_done, int64_t bytes_done) {
    const auto now = Clock::now();
    if (now - FStart < std::chrono::seconds(2) || now - FLast < std::chrono::seconds(1)) return;
    FLast = now;
    FShown = true;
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

// The time between one file's last stamp and the next one's first that says the recording
// paused: more than two seconds and more than the longest step between stamps inside either.
struct TStampSteps {
  std::optional<int64_t> previous;
  int64_t longest = 0;
};

// A folder without a single long-record file is no recording: an error, not an empty list.
TIxCaptureFolder OpenFolder(const std::string& dir) {
  TIxCaptureFolder folder = ListCaptureFolder(dir);
  if (folder.Files.empty()) throw TIxFileError("no long-record capture files in folder '" + dir + "'");
  return folder;
}

}  // namespace

int RunFolderInfo(const std::string& dir) {
  TIxCaptureFolder folder = OpenFolder(dir);
  PrintNotes(folder, 0);
  const size_t notes = folder.Notes.size();
  TProgressLine progress("info", folder.Files.size());
  // The longest step between consecutive whole stamps of each file.
  std::vector<int64_t> longest(folder.Files.size(), 0);
  std::optional<int64_t> last_stamp;
  size_t last_file = SIZE_MAX;
  TIxTimeStampReader stamps;
  ReadCaptureFolder(
      folder,
      [&](size_t file, int64_t, const uint16_t* w, int32_t n) {
        if (file != last_file) {
          last_file = file;
          last_stamp.reset();
        }
        for (int32_t k = 0; k < n; ++k) {
          if (!(w[k] >= 0xE300 && w[k] < 0xE900) && !stamps.Open()) continue;
          const auto stamp = stamps.Add(w[k]);
          const auto seconds = stamp ? TimeStampSeconds(*stamp) : std::nullopt;
          if (!seconds) continue;
          if (last_stamp) longest[file] = std::max(longest[file], *seconds - *last_stamp);
          last_stamp = seconds;
        }
        return true;
      },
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
  for (size_t i = 1; i < folder.Files.size(); ++i) {
    const auto& a = folder.Files[i - 1];
    const auto& b = folder.Files[i];
    if (!a.LastTimeStamp || !b.FirstTimeStamp) continue;
    const auto end = TimeStampSeconds(*a.LastTimeStamp), begin = TimeStampSeconds(*b.FirstTimeStamp);
    if (!end || !begin) continue;
    const int64_t gap = *begin - *end;
    if (gap > std::max<int64_t>({2, longest[i - 1], longest[i]}))
      out += "gap " + std::to_string(gap) + " s  between " + a.Name + " (" + StampText(a.LastTimeStamp) +
             ") and " + b.Name + " (" + StampText(b.FirstTimeStamp) + ")\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  PrintNotes(folder, notes);
  NoteCutFiles(folder);
  return 0;
}

int RunFolderSearch(const std::string& dir, const std::vector<uint8_t>& pattern, bool time_stamps) {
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
        out += h.Micros ? CaptureTimeText(*h.Micros) : std::string("-");
        out += '\n';
        FlushLarge(out);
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
  if (words.empty()) throw TIxError("nothing was recorded in '" + dir + "' between " + from + " and " + to);
  return words;
}

}  // namespace ix::cli
