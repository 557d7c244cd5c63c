#pragma once
// The root of all user settings: it owns the view, draw, rendering, long-record, record and
// print options and the settings of the two channels, keeps the search box state and the
// recently used capture files, and reads and writes the whole tree as one INI file.
//
// Two sets exist. The live set is the one the program runs on and saves; StagingOption() is
// the copy the window and the view-settings dialog edit. No lock guards either (the view
// manager's lock does not cover options). The live set has two kinds of parts:
// - The view, draw and rendering options are the very objects the view manager and the
//   renderer read, and they belong to the data thread: it writes them on a request (client
//   size, zoom, start line), or the UI thread copies the staging set in while the data thread
//   waits for it (the apply-view and apply-draw requests run their copy through RunSync).
//   Another thread writes them directly only while the data thread is not running, or, for
//   printing, while the render stage is switched off. The print scale is the window's.
// - The channels, record, long-record and print options, the search box and the file
//   history belong to the window: written on the UI thread while no capture runs; the
//   workers read them when a capture starts, after the request that starts it. The only value
//   a worker reads while the window may change it, the time-stamp interval, is atomic.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "comm/IxCommOption.h"
#include "render/IxDrawOption.h"
#include "render/IxRenderingOption.h"
#include "storage/IxLongRecordOption.h"
#include "storage/IxPrintOption.h"
#include "view/IxViewOption.h"

namespace ix {

class TIxIniFile;

// How often a running capture gets an automatic time stamp: 60 at each minute of the wall
// clock, 1 at each second, any other value never. Section "Record", key "TimeStampInterval".
class TIxRecordOption {
 public:
  static constexpr int32_t kDefaultTimeStampInterval = 60;

  TIxRecordOption() = default;
  TIxRecordOption(const TIxRecordOption&) = delete;
  TIxRecordOption& operator=(const TIxRecordOption&) = delete;

  // An exact copy, the change flag included.
  void Assign(const TIxRecordOption& source) { source.AssignTo(*this); }
  void AssignTo(TIxRecordOption& dest) const;

  // A missing or unreadable key gives 60, through the setter.
  void LoadFromIni(const std::string& sect, const TIxIniFile& ini);
  void SaveToIni(const std::string& sect, TIxIniFile& ini) const;

  bool Modified() const { return FModified; }
  void SetModified(bool value) { FModified = value; }
  // Read by the data thread on every pass while the record-settings dialog may set it.
  int32_t TimeStampInterval() const { return FTimeStampInterval.load(std::memory_order_relaxed); }
  void SetTimeStampInterval(int32_t value);

 private:
  bool FModified = false;
  std::atomic<int32_t> FTimeStampInterval{kDefaultTimeStampInterval};
};

class TIxOption {
 public:
  // Files with a lower "Misc"/"IniVersion" (or none) are not read at all.
  static constexpr int32_t kIniVersion = 28;
  static constexpr int kCommOptionCount = 2;
  static constexpr int kFileHistoryCount = 3;
  // Search types of the window's selector: 0 text, 1 hexadecimal, 2 time stamp.
  static constexpr int32_t kSearchTypeCount = 3;

  using TFileHistory = std::array<std::string, kFileHistoryCount>;

  TIxOption() = default;
  TIxOption(const TIxOption&) = delete;
  TIxOption& operator=(const TIxOption&) = delete;

  // Reads the whole tree from `fname`. A missing file, or one whose version is below 28,
  // changes nothing and gives false. Within a qualifying file every missing key takes the
  // default its section names. A file that exists but cannot be read throws TIxFileError
  // before anything is changed.
  bool LoadFrominiFile(const std::string& fname);
  // Why the last LoadFrominiFile took nothing, for a message to the user: the file has no
  // version, an unreadable one, or one older than this program reads (the text names the file
  // and both versions). Empty after a load that read the file.
  const std::string& LoadRefusal() const { return FLoadRefusal; }
  // Writes the whole tree into `fname`, creating missing folders. Keys and sections this
  // program does not know keep their place and comments; in a new file the sections follow
  // in load order with "Misc" last. The file is read first: if it exists but cannot be read,
  // TIxFileError is thrown and the file is left as it was. A failed write keeps the old file.
  void SaveToIniFile(const std::string& fname) const;

  // Puts `fname` first; an equal entry (exact comparison) further down moves up instead of
  // being repeated, and the oldest entry drops out. Always three entries, empty for none.
  void AddFileHistory(const std::string& fname);
  const TFileHistory& FileHistory() const { return FFileHistory; }

  // Copies the view and draw options (the part of the set the window edits) from `source`
  // through their Assign, so Modified rises only where something changed.
  void AssignViewAndDrawOption(const TIxOption& source);
  // Copies the window's parts (channels, record, long-record and print options, print scale,
  // search box, file history) from `source`; view, draw and the zoom stay as they are.
  void AssignWindowParts(const TIxOption& source);

  // Any of the view, draw and two channel options changed; setting it sets all four.
  bool Modified() const;
  void SetModified(bool value);

  TIxViewOption& ViewOption() { return FViewOption; }
  const TIxViewOption& ViewOption() const { return FViewOption; }
  TIxDrawOption& DrawOption() { return FDrawOption; }
  const TIxDrawOption& DrawOption() const { return FDrawOption; }
  TIxRenderingOption& RenderingOption() { return FRenderingOption; }
  const TIxRenderingOption& RenderingOption() const { return FRenderingOption; }
  TIxLongRecordOption& LongRecordOption() { return FLongRecordOption; }
  const TIxLongRecordOption& LongRecordOption() const { return FLongRecordOption; }
  TIxRecordOption& RecordOption() { return FRecordOption; }
  const TIxRecordOption& RecordOption() const { return FRecordOption; }
  TIxPrintOption& PrintOption() { return FPrintOption; }
  const TIxPrintOption& PrintOption() const { return FPrintOption; }
  // Channel 0 = CH1, 1 = CH2; another index throws std::out_of_range.
  TIxCommOption& CommOptions(int index) { return FCommOptions.at(static_cast<size_t>(index)); }
  const TIxCommOption& CommOptions(int index) const { return FCommOptions.at(static_cast<size_t>(index)); }

  int32_t SearchTypeItemindex() const { return FSearchTypeItemindex; }
  void SetSearchTypeItemindex(int32_t value) { FSearchTypeItemindex = value; }
  const std::string& SearchText() const { return FSearchText; }
  void SetSearchText(const std::string& value) { FSearchText = value; }

 private:
  std::string FLoadRefusal;
  TIxViewOption FViewOption;
  TIxDrawOption FDrawOption;
  TIxRenderingOption FRenderingOption;
  TIxLongRecordOption FLongRecordOption;
  TIxRecordOption FRecordOption;
  TIxPrintOption FPrintOption;
  std::array<TIxCommOption, kCommOptionCount> FCommOptions;
  int32_t FSearchTypeItemindex = 0;
  std::string FSearchText;
  TFileHistory FFileHistory;
};

// The set the window and the view-settings dialog edit; created on first use, freed at exit.
// UI thread only.
TIxOption& StagingOption();

}  // namespace ix
