/*
 * Treats the long-record files of a folder as one stream of words, counted across the files in
 * list order. ListCaptureFolder picks the files by name and sorts them; ReadCaptureFolder reads
 * each in chunks of kCaptureFolderChunk bytes, records per file its word count, clean end and
 * whole time stamps, and hands every chunk to a sink with its file and offset. Search and the
 * time-range read run on that pass, the search with a TIxStreamSearch and a TIxCaptureClock, the
 * range read with a clock and a stamp reader; the slice read seeks straight into the files it
 * overlaps.
 */
#include "capture/IxCaptureFolder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>

#include "base/IxError.h"
#include "capture/IxCaptureClock.h"
#include "capture/IxCaptureFile.h"
#include "capture/IxDSVDataDecoder.h"
#include "capture/IxStreamSearch.h"

namespace ix {

namespace {

namespace fs = std::filesystem;

}  // namespace

bool IsLongRecordFileName(const std::string& name) {
  // yyyy-mm-dd_hh_nn_ss_zzz.SVDAT
  static constexpr char kShape[] = "####-##-##_##_##_##_###.svdat";
  // The shape's 29 characters are the only length taken.
  if (name.size() != sizeof kShape - 1) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    // The literal characters of the shape are lower case and each name character is lowered before
    // comparing, so ".SVDAT" and ".svdat" both match.
    if (kShape[i] == '#' ? !std::isdigit(c) : std::tolower(c) != kShape[i]) return false;
  }
  return true;
}

TIxCaptureFolder ListCaptureFolder(const std::string& dir) {
  TIxCaptureFolder folder;
  folder.Dir = dir;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) throw TIxFileError("cannot read folder '" + dir + "': " + ec.message());
  std::vector<std::string> skipped;
  // increment(ec) ends the loop on an error with ec set, which is thrown just after.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsLongRecordFileName(name)) {
      skipped.push_back(name);
      continue;
    }
    std::error_code size_ec;
    // A file with a long-record name that is not a regular file, or whose size cannot be read, is
    // skipped with a note as well.
    const bool regular = it->is_regular_file(size_ec);
    const auto bytes = regular ? it->file_size(size_ec) : 0;
    if (!regular || size_ec) {
      skipped.push_back(name);
      continue;
    }
    folder.Files.push_back({.Name = name, .Path = it->path().string(), .Bytes = static_cast<int64_t>(bytes)});
  }
  if (ec) throw TIxFileError("cannot read folder '" + dir + "': " + ec.message());
  std::sort(folder.Files.begin(), folder.Files.end(),
            [](const TIxFolderFile& a, const TIxFolderFile& b) { return a.Name < b.Name; });
  // Notes come sorted, whatever order the directory lists its entries in.
  std::sort(skipped.begin(), skipped.end());
  for (const auto& name : skipped)
    folder.Notes.push_back("skipped " + name + ": not a long-record capture file");
  return folder;
}

bool ReadCaptureFolder(TIxCaptureFolder& folder, const TIxFolderSink& sink,
                       const TIxFolderProgress& progress) {
  // One MiB of bytes and 512 Ki words, on the heap rather than the stack.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[kCaptureFolderChunk]);
  std::unique_ptr<uint16_t[]> words(new uint16_t[kCaptureFolderChunk / 2]);
  int64_t bytes_done = 0;
  std::optional<TIxTimeStampValues> previous_last;
  for (size_t f = 0; f < folder.Files.size(); ++f) {
    TIxFolderFile& file = folder.Files[f];
    TIxCaptureFileReader reader(file.Path);
    // The size is taken again on open, so a file that grew or shrank since the listing is read as
    // it is now.
    file.Bytes = reader.Size();
    file.Words = 0;
    file.FirstTimeStamp.reset();
    file.LastTimeStamp.reset();
    file.LongestStampStep = 0;
    std::optional<int64_t> last_seconds;
    TIxTimeStampReader stamps;
    for (int64_t remaining = file.Bytes; remaining > 0;) {
      const size_t want = static_cast<size_t>(std::min<int64_t>(remaining, kCaptureFolderChunk));
      const size_t got = reader.Read(bytes.get(), want);
      const auto n = static_cast<int32_t>(got / 2);
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(words.get(), bytes.get(), static_cast<size_t>(n) * 2);
      } else {
        for (int32_t k = 0; k < n; ++k)
          words[k] = static_cast<uint16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
      }
      for (int32_t k = 0; k < n; ++k) {
        // Only time-stamp words, and any word while a stamp is open, need the reader.
        const uint16_t w = words[k];
        // Other words are skipped without the stamp reader, which keeps this loop cheap for
        // character words.
        if (!stamps.Open() && !TIxDSVDataDecoder::IsTimeStamp(w)) continue;
        if (const auto stamp = stamps.Add(w)) {
          if (!file.FirstTimeStamp) file.FirstTimeStamp = stamp;
          file.LastTimeStamp = stamp;
          // Only stamps that TimeStampSeconds converts count for the step: seconds 100, 101, 160
          // give a longest step of 59.
          if (const auto seconds = TimeStampSeconds(*stamp)) {
            if (last_seconds)
              file.LongestStampStep = std::max(file.LongestStampStep, *seconds - *last_seconds);
            last_seconds = seconds;
          }
        }
      }
      // The index in this file of the chunk's first word, taken before the count grows.
      const int64_t first = file.Words;
      file.Words += n;
      bytes_done += static_cast<int64_t>(got);
      // A sink returning false ends at once; this file's clean end and the order note are then
      // left as they were.
      if (n > 0 && !sink(f, first, words.get(), n)) return false;
      if (progress) progress(f, bytes_done);
      if (got < want) break;  // the file got shorter while it was read
      remaining -= static_cast<int64_t>(got);
    }
    // 4097 bytes give 2048 words, and 4096 ≠ 4097 marks the half word.
    file.CleanEnd = file.Words * 2 == file.Bytes;
    // Compared with the last stamp of the nearest earlier file that had one.
    if (previous_last && file.FirstTimeStamp) {
      const auto before = TimeStampSeconds(*previous_last), begin = TimeStampSeconds(*file.FirstTimeStamp);
      if (before && begin && *begin < *before)
        folder.Notes.push_back(file.Name + " begins at " + TimeStampText(*file.FirstTimeStamp) +
                               ", before the file before it ends (" + TimeStampText(*previous_last) + ")");
    }
    if (file.LastTimeStamp) previous_last = file.LastTimeStamp;
    if (progress) progress(f + 1, bytes_done);
  }
  return true;
}

bool FindInCaptureFolder(TIxCaptureFolder& folder, const std::vector<uint8_t>& pattern, bool time_stamps,
                         const std::function<bool(const TIxFolderHit&)>& hit,
                         const TIxFolderProgress& progress) {
  TIxStreamSearch search(pattern, time_stamps);
  TIxCaptureClock clock;
  // Where each file begins in the stream, to name a hit's file; and the clock's reading at
  // each word that changed it since the occurrence under way began, to give a hit its time.
  std::vector<std::pair<int64_t, size_t>> file_start;  // (first stream index, file) of files with words
  // The entry at -1 holds no stamp, so the lookup below always finds an entry for any start of 0
  // or more and reads no time before the first stamp.
  std::vector<std::pair<int64_t, TIxClockReading>> readings{{-1, {}}};
  size_t oldest = 0;  // readings before it are no longer needed
  int64_t stream = 0;
  bool stopped = false;
  const bool read_all = ReadCaptureFolder(
      folder,
      [&](size_t file, int64_t index, const uint16_t* w, int32_t n) {
        // Only a file's first chunk adds an entry, so a file without words never gets one and no
        // hit is placed in it.
        if (index == 0) file_start.emplace_back(stream, file);
        // A reading is stored with the index of the word after the one that changed it: a stamp
        // completed at word 99 gives (100, reading), which a hit at 100 uses and a hit at 99 does
        // not.
        clock.Feed(w, n, stream, [&](int64_t from) { readings.emplace_back(from, clock.Reading()); });
        search.Feed(stream, w, n, [&](int64_t start, uint16_t first_word) {
          // Occurrences after the one refused by hit are ignored; the sink then returns false and
          // the read ends.
          if (stopped) return;
          const auto in = std::prev(std::upper_bound(file_start.begin(), file_start.end(), start,
                                                     [](int64_t i, const auto& f) { return i < f.first; }));
          const auto at = std::prev(std::upper_bound(readings.begin() + static_cast<std::ptrdiff_t>(oldest),
                                                     readings.end(), start,
                                                     [](int64_t i, const auto& r) { return i < r.first; }));
          TIxFolderHit h;
          h.File = in->second;
          h.Index = start - in->first;
          h.Stream = start;
          h.Last = search.LastEnd();
          h.Micros = at->second.Micros(time_stamps ? 0 : TIxDSVDataDecoder::GetLineNo(first_word) / 2);
          // The context is clipped to the words of the current chunk.
          const int64_t from = std::max(start, stream), to = std::min(start + 8, stream + n);
          if (from < to) h.Context.assign(w + (from - stream), w + (to - stream));
          stopped = !hit(h);
        });
        stream += n;
        // Only the reading at the start of the occurrence under way (or at the next word) is
        // needed from now on.
        const int64_t keep = search.PendingStart() >= 0 ? search.PendingStart() : stream;
        while (oldest + 1 < readings.size() && readings[oldest + 1].first <= keep) ++oldest;
        // Erases only when more than 4096 entries, and more than half of them, are dead, so the
        // cost of erasing stays small per reading.
        if (oldest > 4096 && oldest * 2 > readings.size()) {
          readings.erase(readings.begin(), readings.begin() + static_cast<std::ptrdiff_t>(oldest));
          oldest = 0;
        }
        return !stopped;
      },
      progress);
  return read_all && !stopped;
}

std::vector<uint16_t> ReadCaptureFolderSlice(TIxCaptureFolder& folder, int64_t first, int64_t count) {
  std::vector<uint16_t> words;
  const int64_t end = first + std::max<int64_t>(count, 0);
  // Files wholly before the slice are passed over by their size; the words are read only from
  // the files it overlaps.
  int64_t stream = 0;
  std::vector<uint8_t> bytes;
  for (const TIxFolderFile& file : folder.Files) {
    if (stream >= end) break;
    TIxCaptureFileReader reader(file.Path);
    // The stream indexes here come from each file's current size, not from its Words.
    const int64_t n = reader.Size() / 2;
    // Files of 10 and 20 words with first 8 and count 5 take words 8 and 9 of the first file and 0
    // to 2 of the second.
    const int64_t lo = std::max(first, stream), hi = std::min(end, stream + n);
    if (lo < hi) {
      reader.Seek((lo - stream) * 2);
      bytes.resize(static_cast<size_t>(hi - lo) * 2);
      const size_t got = reader.Read(bytes.data(), bytes.size());
      // A short read gives fewer words; an odd trailing byte gives none.
      for (size_t k = 0; k + 1 < got; k += 2)
        words.push_back(static_cast<uint16_t>(bytes[k] | (bytes[k + 1] << 8)));
    }
    stream += n;
  }
  return words;
}

std::vector<uint16_t> ReadCaptureFolderRange(TIxCaptureFolder& folder, int64_t from, int64_t to,
                                             size_t max_words, const TIxFolderProgress& progress) {
  using D = TIxDSVDataDecoder;
  // What places the run, kept up to date until it begins: per channel the settings words
  // (three kinds) and the line levels, and the last whole stamp.
  std::array<std::array<int32_t, 4>, 2> context{};
  for (auto& ch : context) ch.fill(-1);
  std::optional<TIxTimeStampValues> stamp;
  TIxTimeStampReader stamps;
  TIxCaptureClock clock;
  std::vector<uint16_t> run;
  bool started = false;
  size_t run_start = 0;  // where the words of the folder begin after the placing words
  ReadCaptureFolder(
      folder,
      [&](size_t, int64_t, const uint16_t* w, int32_t n) {
        for (int32_t k = 0; k < n; ++k) {
          const TIxClockReading& r = clock.Reading();
          const auto now = r.StampSeconds == TIxClockReading::kNoStamp
                               ? std::nullopt
                               : std::optional<int64_t>(std::max(*r.Micros(0), *r.Micros(1)));
          if (!started) {
            if (now && *now >= from) {
              // The first word at or after `from` is already past `to`: nothing lies in the range
              // and the run stays empty.
              if (*now > to) return false;
              started = true;
              // Channel 0's placing words come first, then channel 1's, each as settings and then
              // line levels.
              for (const auto& ch : context)
                for (int32_t word : ch)
                  if (word >= 0) run.push_back(static_cast<uint16_t>(word));
              if (stamp) {
                for (int v = 0; v < 6; ++v)
                  run.push_back(static_cast<uint16_t>(dsv::kTimeStampY + 0x100 * v + (*stamp)[v]));
                for (int ch = 0; ch < 2; ++ch) {
                  // An idle pair holds at most 22 bits of milliseconds.
                  const int64_t ms = std::min<int64_t>(r.IdleMs[ch], 0x3FFFFF);
                  if (ms == 0) continue;
                  run.push_back(static_cast<uint16_t>(dsv::kIdleH | (ch << 11) | (ms >> 11)));
                  run.push_back(static_cast<uint16_t>(dsv::kIdleL | (ch << 11) | (ms & 0x7FF)));
                }
              }
              // The trimming below never cuts into the placing words before this point.
              run_start = run.size();
            } else {
              const uint16_t type = D::GetDataType(w[k]);
              const int ch = (w[k] >> 11) & 1;
              // Maps the three settings kinds, 0x2000 apart, to slots 0 to 2.
              if (type == dsv::kChInfo1 || type == dsv::kChInfo2 || type == dsv::kChInfo3)
                context[ch][(type - dsv::kChInfo1) / 0x2000] = w[k];
              else if (type == dsv::kLineStatus)
                context[ch][3] = w[k];
              // Before the run begins, only the last whole stamp is kept, to place the run.
              if (const auto s = stamps.Add(w[k])) stamp = s;
            }
          } else if (now && *now > to) {
            return false;
          }
          if (started) {
            // The placing words count toward `max_words` too.
            if (run.size() >= max_words)
              throw TIxError("the words between the two times do not fit into " + std::to_string(max_words) +
                             " words: choose a shorter time range");
            run.push_back(w[k]);
          }
          // A stamp past the end is not part of the run: it belongs to its own, later time.
          if (clock.Add(w[k]) && started && D::IsTimeStamp(w[k])) {
            const TIxClockReading& after = clock.Reading();
            if (std::max(*after.Micros(0), *after.Micros(1)) > to) {
              // Drops the stamp's words just added, at most six, and never a placing word.
              run.resize(run.size() - std::min<size_t>(6, run.size() - run_start));
              return false;
            }
          }
        }
        return true;
      },
      progress);
  // Empty when no word reached `from` before the folder ended or a time past `to` came first.
  return run;
}

}  // namespace ix
