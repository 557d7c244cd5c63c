#pragma once
// Where long recording writes and when it begins a new file: the folder and the size limit,
// kept in the settings-file section the root names ("LongRecord"). Setters store a value and
// raise Modified only when it changes. Owned by the option root; the window sets the folder
// before it requests a long recording, the data thread reads it at the start.
#include <cstdint>
#include <string>

namespace ix {

class TIxIniFile;

class TIxLongRecordOption {
 public:
  static constexpr int32_t kDefaultMaxFileSize = 33554432;  // 32 MiB
  // The smallest size limit the settings file may give (the record dialog's lower bound):
  // smaller limits would start a new file every few writes.
  static constexpr int32_t kMinMaxFileSize = 1000000;

  TIxLongRecordOption();
  TIxLongRecordOption(const TIxLongRecordOption&) = delete;
  TIxLongRecordOption& operator=(const TIxLongRecordOption&) = delete;

  // Keys "MaxFileSize" and "Path"; missing keys take the defaults above, through the setters.
  // A size limit below kMinMaxFileSize (zero, negative, unreadable) is refused: the default
  // applies.
  void LoadFromIni(const std::string& sect, const TIxIniFile& ini);
  void SaveToIni(const std::string& sect, TIxIniFile& ini) const;

  int32_t MaxFileSize() const { return FMaxFileSize; }
  void SetMaxFileSize(int32_t value);
  bool Modified() const { return FModified; }
  void SetModified(bool value) { FModified = value; }
  const std::string& Path() const { return FPath; }
  void SetPath(const std::string& value);

 private:
  int32_t FMaxFileSize = 0;
  bool FModified = false;
  std::string FPath;
};

// The user's documents folder: $XDG_DOCUMENTS_DIR, else the XDG_DOCUMENTS_DIR entry of
// user-dirs.dirs in $XDG_CONFIG_HOME (or ~/.config), else ~/Documents. Creates nothing.
std::string DocumentsFolderPath();

// The documents folder joined with "Sentrova": the default long-record folder.
std::string DefaultLongRecordPath();

}  // namespace ix
