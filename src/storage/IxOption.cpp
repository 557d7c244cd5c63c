#include "storage/IxOption.h"

#include <algorithm>

#include "base/IxIniFile.h"

namespace ix {

namespace {

// Sections in the order they are read and, in a new file, written.
constexpr const char* kSectViewOption = "ViewOption";
constexpr const char* kSectDrawOption = "DrawOption";
constexpr const char* kSectRenderingOption = "RenderingOption";
constexpr const char* kSectLongRecord = "LongRecord";
constexpr const char* kSectRecord = "Record";
constexpr const char* kSectPrint = "Prnt";
constexpr const char* kSectCommOption = "CommOption";  // followed by the channel index
constexpr const char* kSectSearch = "Search";
constexpr const char* kSectFileHistory = "FileHistory";  // keys "0", "1", "2"
constexpr const char* kSectMisc = "Misc";

constexpr const char* kKeyTimeStampInterval = "TimeStampInterval";
constexpr const char* kKeySearchTypeItemindex = "SearchTypeItemindex";
// The INI layer drops blanks at both ends of a value, but a search text may begin or end with
// one. Such a text is stored between double quotes ("  OK " as SearchText="  OK "), and so is
// a text that itself begins and ends with a double quote; reading removes one enclosing pair.
// Any other text, and every text of older files, is stored and read as it is.
constexpr const char* kKeySearchText = "SearchText";
constexpr const char* kKeyIniVersion = "IniVersion";

std::string CommSection(int channel) { return kSectCommOption + std::to_string(channel); }

// A value is one line of the file: a line break inside it would cut the file apart. Such a
// value (a file name with a line break, text pasted into the search box) is stored as empty.
std::string OneLineOrEmpty(const std::string& value) {
  return value.find_first_of("\r\n") == std::string::npos ? value : std::string();
}

bool IsIniBlank(char c) { return c == ' ' || c == '\t'; }

bool IsQuoted(const std::string& value) {
  return value.size() >= 2 && value.front() == '"' && value.back() == '"';
}

std::string QuoteEdges(const std::string& text) {
  if (text.empty() || !(IsIniBlank(text.front()) || IsIniBlank(text.back()) || IsQuoted(text))) return text;
  return '"' + text + '"';
}

std::string UnquoteEdges(const std::string& value) {
  return IsQuoted(value) ? value.substr(1, value.size() - 2) : value;
}

}  // namespace

void TIxRecordOption::AssignTo(TIxRecordOption& dest) const {
  dest.FModified = FModified;
  dest.FTimeStampInterval.store(TimeStampInterval(), std::memory_order_relaxed);
}

void TIxRecordOption::SetTimeStampInterval(int32_t value) {
  if (value == TimeStampInterval()) return;
  FTimeStampInterval.store(value, std::memory_order_relaxed);
  FModified = true;
}

void TIxRecordOption::LoadFromIni(const std::string& sect, const TIxIniFile& ini) {
  SetTimeStampInterval(ini.ReadInteger(sect, kKeyTimeStampInterval, kDefaultTimeStampInterval));
}

void TIxRecordOption::SaveToIni(const std::string& sect, TIxIniFile& ini) const {
  ini.WriteInteger(sect, kKeyTimeStampInterval, TimeStampInterval());
}

bool TIxOption::LoadFrominiFile(const std::string& fname) {
  const TIxIniFile ini(fname);
  const int32_t version = ini.ReadInteger(kSectMisc, kKeyIniVersion, -1);
  if (version < kIniVersion) {
    const std::string wanted = "; this program reads version " + std::to_string(kIniVersion) + " and later";
    if (!ini.ValueExists(kSectMisc, kKeyIniVersion))
      FLoadRefusal =
          "settings file '" + fname + "' has no version (" + kSectMisc + "/" + kKeyIniVersion + ")" + wanted;
    else if (version == -1 && ini.ReadInteger(kSectMisc, kKeyIniVersion, 0) != -1)
      FLoadRefusal = "settings file '" + fname + "' has an unreadable version \"" +
                     ini.ReadString(kSectMisc, kKeyIniVersion, "") + "\"" + wanted;
    else
      FLoadRefusal = "settings file '" + fname + "' has version " + std::to_string(version) +
                     ", older than this program reads (version " + std::to_string(kIniVersion) +
                     " and later)";
    return false;
  }
  FLoadRefusal.clear();

  FViewOption.LoadFromIni(kSectViewOption, ini);
  FDrawOption.LoadFromIni(kSectDrawOption, ini);
  FRenderingOption.LoadFromIni(kSectRenderingOption, ini);
  FLongRecordOption.LoadFromIni(kSectLongRecord, ini);
  FRecordOption.LoadFromIni(kSectRecord, ini);
  FPrintOption.LoadFromIni(kSectPrint, ini);
  for (int i = 0; i < kCommOptionCount; ++i) FCommOptions[i].LoadFromIni(CommSection(i), ini);

  // The window's selector has three entries; anything else would leave it without a choice.
  const int32_t type = ini.ReadInteger(kSectSearch, kKeySearchTypeItemindex, 0);
  FSearchTypeItemindex = type >= 0 && type < kSearchTypeCount ? type : 0;
  FSearchText = UnquoteEdges(ini.ReadString(kSectSearch, kKeySearchText, ""));

  for (int i = 0; i < kFileHistoryCount; ++i)
    FFileHistory[i] = ini.ReadString(kSectFileHistory, std::to_string(i), "");
  return true;
}

void TIxOption::SaveToIniFile(const std::string& fname) const {
  // Reading first keeps what other programs or hand edits put into the file; a file that
  // cannot be read throws here, before anything could overwrite it.
  TIxIniFile ini(fname);

  FViewOption.SaveToIni(kSectViewOption, ini);
  FDrawOption.SaveToIni(kSectDrawOption, ini);
  FRenderingOption.SaveToIni(kSectRenderingOption, ini);
  FLongRecordOption.SaveToIni(kSectLongRecord, ini);
  FRecordOption.SaveToIni(kSectRecord, ini);
  FPrintOption.SaveToIni(kSectPrint, ini);
  for (int i = 0; i < kCommOptionCount; ++i) FCommOptions[i].SaveToIni(CommSection(i), ini);

  ini.WriteInteger(kSectSearch, kKeySearchTypeItemindex, FSearchTypeItemindex);
  ini.WriteString(kSectSearch, kKeySearchText, QuoteEdges(OneLineOrEmpty(FSearchText)));

  for (int i = 0; i < kFileHistoryCount; ++i)
    ini.WriteString(kSectFileHistory, std::to_string(i), OneLineOrEmpty(FFileHistory[i]));

  ini.WriteInteger(kSectMisc, kKeyIniVersion, kIniVersion);
  ini.UpdateFile(true);
}

void TIxOption::AddFileHistory(const std::string& fname) {
  // Only the first equal entry moves; without one, the oldest entry is pushed out.
  auto found = std::find(FFileHistory.begin(), FFileHistory.end(), fname);
  auto last = found == FFileHistory.end() ? FFileHistory.end() - 1 : found;
  std::move_backward(FFileHistory.begin(), last, last + 1);
  FFileHistory.front() = fname;
}

void TIxOption::AssignViewAndDrawOption(const TIxOption& source) {
  FViewOption.Assign(source.FViewOption);
  FDrawOption.Assign(source.FDrawOption);
}

void TIxOption::AssignWindowParts(const TIxOption& source) {
  for (int i = 0; i < kCommOptionCount; ++i) FCommOptions[i].Assign(source.FCommOptions[i]);
  FRecordOption.Assign(source.FRecordOption);
  FLongRecordOption.SetMaxFileSize(source.FLongRecordOption.MaxFileSize());
  FLongRecordOption.SetPath(source.FLongRecordOption.Path());
  FPrintOption.SetMarginTop(source.FPrintOption.MarginTop());
  FPrintOption.SetMarginBottom(source.FPrintOption.MarginBottom());
  FPrintOption.SetMarginLeft(source.FPrintOption.MarginLeft());
  FPrintOption.SetMarginRight(source.FPrintOption.MarginRight());
  FRenderingOption.SetPrintScale(source.FRenderingOption.PrintScale());
  FSearchTypeItemindex = source.FSearchTypeItemindex;
  FSearchText = source.FSearchText;
  FFileHistory = source.FFileHistory;
}

bool TIxOption::Modified() const {
  return FViewOption.Modified() || FDrawOption.Modified() || FCommOptions[0].Modified() ||
         FCommOptions[1].Modified();
}

void TIxOption::SetModified(bool value) {
  FViewOption.SetModified(value);
  FDrawOption.SetModified(value);
  for (auto& comm : FCommOptions) comm.SetModified(value);
}

TIxOption& StagingOption() {
  static TIxOption staging;
  return staging;
}

}  // namespace ix
