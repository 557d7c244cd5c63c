#pragma once
// The settings-file layer under every LoadFromIni/SaveToIni of the system. Wraps SimpleIni so
// that a file keeps every section, key, order and comment it had, whatever this program reads
// or writes. Section and key names compare without regard to letter case. Values are UTF-8.
// Not thread-safe: one owner at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ix {

class TIxIniFile {
 public:
  TIxIniFile();
  // Opens `path`; a missing file is an empty one. A file that exists but cannot be read or
  // parsed throws TIxFileError, so a damaged settings file is never silently replaced. Text
  // that a save could not give back is damaged too: a NUL byte, or a line that is neither a
  // [section], a key=value pair, a comment nor blank (the message names the line).
  explicit TIxIniFile(const std::string& path);
  ~TIxIniFile();
  TIxIniFile(const TIxIniFile&) = delete;
  TIxIniFile& operator=(const TIxIniFile&) = delete;

  const std::string& FileName() const { return FFileName; }

  // Loads INI text, replacing whatever the object held; damaged text (see above) throws
  // TIxFileError and leaves the object as it was.
  void LoadFromString(const std::string& text);
  std::string SaveToString() const;

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  // Section names in file order.
  std::vector<std::string> ReadSections() const;
  // Key names of one section in file order.
  std::vector<std::string> ReadSection(const std::string& section) const;
  void EraseSection(const std::string& section);
  void DeleteKey(const std::string& section, const std::string& key);

  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  // Decimal, or hexadecimal with a "$" or "0x" prefix; anything else yields `def`.
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
  // True for any non-zero integer; anything unparsable yields `def`.
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  double ReadFloat(const std::string& section, const std::string& key, double def) const;
  // A float kept within [lo, hi], so that a hand-edited value (1e308, inf) never reaches a
  // narrowing or integer conversion: values outside are clamped, NaN yields `def` as
  // unparsable text does.
  double ReadFloatInRange(const std::string& section, const std::string& key, double def, double lo,
                          double hi) const;

  // A value is one line of the file: one holding CR or LF throws TIxError and stores nothing.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int32_t value);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  // Written with a dot and the shortest text that reads back as the same double.
  void WriteFloat(const std::string& section, const std::string& key, double value);
  // Single precision values get the shortest text of the float, not of its double widening.
  void WriteFloat(const std::string& section, const std::string& key, float value);

  // Writes the file given at construction (or `path`). The new content goes to a temporary
  // file in the same folder that then replaces the old one, so a failed save never leaves a
  // half-written settings file. Missing folders are created only when `create_folders`.
  // Throws TIxFileError naming the file on failure.
  void UpdateFile(bool create_folders = false);
  void SaveToFile(const std::string& path, bool create_folders = false);

  // Number parsing shared with the option classes (same rules as ReadInteger/ReadFloat).
  static bool ParseInteger(const std::string& text, int32_t& out);
  static bool ParseFloat(const std::string& text, double& out);
  static std::string FloatToText(double value);
  static std::string FloatToText(float value);

 private:
  struct Impl;
  std::unique_ptr<Impl> FImpl;
  std::string FFileName;
};

}  // namespace ix
