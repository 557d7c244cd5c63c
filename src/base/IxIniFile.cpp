/*
 * Settings live in a SimpleIni object behind Impl, and text enters it only through Impl::Load.
 * Load first checks that the parser would keep every line (no NUL byte; each non-blank line a
 * comment, a [section] or a key=value pair). It also stores any comments after the last entry in
 * trailing_comment, because the parser has nothing to attach them to, and SaveToString appends
 * them after the parser's own output. Reads fetch the raw value and parse it with ParseInteger or
 * ParseFloat, falling back to the caller's default. Writes all go through WriteString, and saving
 * hands the whole SaveToString text to TIxAtomicFile::WriteWhole.
 */
#include "base/IxIniFile.h"

#include <SimpleIni.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/IxAtomicFile.h"
#include "base/IxError.h"

namespace ix {

struct TIxIniFile::Impl {
  CSimpleIniA ini{true, false, false};  // UTF-8, single keys, no multi-line values
  // Comment lines after the last section or key: SimpleIni has no entry to hang them on.
  std::string trailing_comment;
  // Entries are written as "key=value", without spaces around the equals sign.
  Impl() { ini.SetSpaces(false); }
  // `what` names the source in error messages.
  void Load(const std::string& text, const std::string& what);
};

namespace {

bool IsIniSpace(char c) { return c == ' ' || c == '\t'; }
bool IsIniComment(char c) { return c == ';' || c == '#'; }

// What the parser does with one line of INI text.
enum class TLineKind { Blank, Comment, Entry, Lost };

// Leading spaces and tabs are skipped first. For example, "  ; note" is a Comment, "[x" is Lost, "
// = v" is Lost (empty key) and "k=" is an Entry.
TLineKind Classify(std::string_view line) {
  while (!line.empty() && IsIniSpace(line.front())) line.remove_prefix(1);
  if (line.empty()) return TLineKind::Blank;
  if (IsIniComment(line.front())) return TLineKind::Comment;
  // An unclosed section name would run into the next line; a line without "=" or with an
  // empty key is skipped. Either way the line would be gone after the next save.
  if (line.front() == '[')
    return line.find(']') == std::string_view::npos ? TLineKind::Lost : TLineKind::Entry;
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return TLineKind::Lost;
  std::string_view key = line.substr(0, eq);
  while (!key.empty() && IsIniSpace(key.back())) key.remove_suffix(1);
  return key.empty() ? TLineKind::Lost : TLineKind::Entry;
}

// Splits at "\r\n", "\n" or a lone "\r", as the parser does.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    // A CR followed by LF is one line break. A final break adds no empty line, so "a\r\nb\n" gives
    // {"a","b"}, while "a\n\nb" gives {"a","","b"}.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Text without a final line break still yields its last line.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

template <typename Entries>
std::vector<std::string> InLoadOrder(Entries entries) {
  // The parser hands back names in its own order; sorting the copy (taken by value) by load order
  // restores file order, with names added later coming after the loaded ones.
  entries.sort(typename CSimpleIniA::Entry::LoadOrder());
  std::vector<std::string> out;
  for (const auto& e : entries) out.emplace_back(e.pItem);
  return out;
}

// strerror reads errno at the moment of the call, so this must be called straight after the call
// that failed.
std::string ErrnoText() { return std::strerror(errno); }

}  // namespace

void TIxIniFile::Impl::Load(const std::string& text, const std::string& what) {
  // The parser would silently drop everything after a NUL byte and every line it cannot
  // place; a later save would then lose them for good. Such text is refused instead.
  std::string_view body = text;
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  // The offset is counted in the whole text, BOM included: a NUL at offset 5 of the body after a
  // BOM is reported at 5 + 3 = 8.
  if (const size_t nul = body.find('\0'); nul != std::string_view::npos)
    throw TIxFileError(what + " is damaged: NUL byte at offset " +
                       std::to_string(nul + text.size() - body.size()));
  const std::vector<std::string_view> lines = SplitLines(body);
  // A comment block at the very start (up to the first line that is no comment) is the file
  // comment, which the parser keeps; so are comments above a section or key.
  size_t kept = 0;
  // The file comment counts only when the very first byte is a comment sign; a leading blank line
  // or an indented comment ends the block.
  if (!body.empty() && IsIniComment(body.front()))
    while (kept < lines.size() && Classify(lines[kept]) == TLineKind::Comment &&
           IsIniComment(lines[kept].front()))
      ++kept;
  // After this loop, `kept` is one past the last entry line. A Lost line throws before the parser
  // is touched, so refused text leaves the previous content in place. Example: "; a", "; b", "",
  // "k=v" gives kept = 2 from the block above, then 4.
  for (size_t i = 0; i < lines.size(); ++i) {
    const TLineKind kind = Classify(lines[i]);
    if (kind == TLineKind::Lost)
      throw TIxFileError(what + " is damaged at line " + std::to_string(i + 1) +
                         ": neither a [section], a key=value pair nor a comment");
    if (kind == TLineKind::Entry) kept = i + 1;
  }
  // Comments after the last entry have nothing to hang on in the parser: they are kept here
  // and written after everything else.
  size_t first = kept, last = lines.size();
  while (first < last && Classify(lines[first]) == TLineKind::Blank) ++first;
  while (last > first && Classify(lines[last - 1]) == TLineKind::Blank) --last;
  // Every line from `kept` on is blank or a comment. Blank lines are trimmed at both ends, and a
  // single "\n" stands in for the blank lines that separated the comment from the last entry. For
  // "k=v", "", "; end", "" the values are kept = 1, first = 2, last = 3, and trailing becomes "\n;
  // end\n".
  std::string trailing = first < last && first > kept ? "\n" : "";
  for (size_t i = first; i < last; ++i) trailing.append(lines[i]).push_back('\n');
  // The parser is reset only after all checks have passed, and trailing_comment is replaced only
  // after a successful parse.
  ini.Reset();
  if (ini.LoadData(text) < 0) throw TIxFileError("cannot parse " + what);
  trailing_comment = std::move(trailing);
}

TIxIniFile::TIxIniFile() : FImpl(std::make_unique<Impl>()) {}

TIxIniFile::TIxIniFile(const std::string& path) : FImpl(std::make_unique<Impl>()), FFileName(path) {
  std::error_code ec;
  // A missing path, or one whose existence cannot be checked, gives an empty object that keeps the
  // name, so a later UpdateFile creates the file.
  if (!std::filesystem::exists(path, ec)) return;
  if (!std::filesystem::is_regular_file(path, ec))
    throw TIxFileError("settings file \"" + path + "\" is not a regular file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TIxFileError("cannot read settings file \"" + path + "\": " + ErrnoText());
  std::stringstream buf;
  buf << in.rdbuf();
  // The whole file is read through rdbuf; only a hard read error sets badbit.
  if (in.bad()) throw TIxFileError("cannot read settings file \"" + path + "\"");
  FImpl->Load(buf.str(), "settings file \"" + path + "\"");
}

TIxIniFile::~TIxIniFile() = default;

void TIxIniFile::LoadFromString(const std::string& text) { FImpl->Load(text, "settings text"); }

std::string TIxIniFile::SaveToString() const {
  std::string out;
  FImpl->ini.Save(out, false);
  // Trailing comments go after all sections, as they stood in the loaded text.
  return out + FImpl->trailing_comment;
}

bool TIxIniFile::SectionExists(const std::string& section) const {
  return FImpl->ini.GetSection(section.c_str()) != nullptr;
}

bool TIxIniFile::ValueExists(const std::string& section, const std::string& key) const {
  // A null default tells a missing key apart from an empty value: "k=" exists and reads as "".
  return FImpl->ini.GetValue(section.c_str(), key.c_str(), nullptr) != nullptr;
}

std::vector<std::string> TIxIniFile::ReadSections() const {
  CSimpleIniA::TNamesDepend names;
  FImpl->ini.GetAllSections(names);
  return InLoadOrder(names);
}

std::vector<std::string> TIxIniFile::ReadSection(const std::string& section) const {
  CSimpleIniA::TNamesDepend names;
  FImpl->ini.GetAllKeys(section.c_str(), names);
  return InLoadOrder(names);
}

// A null key removes the whole section together with all of its keys.
void TIxIniFile::EraseSection(const std::string& section) { FImpl->ini.Delete(section.c_str(), nullptr); }

void TIxIniFile::DeleteKey(const std::string& section, const std::string& key) {
  FImpl->ini.Delete(section.c_str(), key.c_str());
}

std::string TIxIniFile::ReadString(const std::string& section, const std::string& key,
                                   const std::string& def) const {
  const char* v = FImpl->ini.GetValue(section.c_str(), key.c_str(), nullptr);
  return v ? std::string(v) : def;
}

// Examples: " 42 " gives 42, "+7" gives 7, "-5" gives -5, "$ff" and "0xff" give 255, while "0x",
// "++1" and "3000000000" (out of int32 range) give false and leave `out` unchanged.
bool TIxIniFile::ParseInteger(const std::string& text, int32_t& out) {
  std::string_view s = text;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  int base = 10;
  if (s.starts_with('$')) {
    s.remove_prefix(1);
    base = 16;
  } else if (s.starts_with("0x") || s.starts_with("0X")) {
    s.remove_prefix(2);
    base = 16;
  }
  if (s.empty()) return false;
  if (base == 16) {
    // Hexadecimal is a 32-bit pattern: $FFC0C0C0 reads as the signed value -4144960.
    if (s.size() > 8) return false;
    uint32_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (ec != std::errc() || p != s.data() + s.size()) return false;
    out = static_cast<int32_t>(v);
    return true;
  }
  if (s.starts_with('+')) s.remove_prefix(1);
  // from_chars takes a minus sign but not a plus, so one plus is removed here; a second sign or a
  // space after it is refused.
  if (s.empty() || s.front() == '+' || s.front() == ' ') return false;
  int32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  out = v;
  return true;
}

// from_chars in general format accepts forms such as "1e3", "inf" and "nan", but no hex prefix.
// "1,5" is refused because parsing must consume the whole text.
bool TIxIniFile::ParseFloat(const std::string& text, double& out) {
  std::string_view s = text;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return false;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  out = v;
  return true;
}

std::string TIxIniFile::FloatToText(double value) {
  char buf[64];
  // Without a format argument, to_chars gives the shortest text that reads back as the same value,
  // with a dot whatever the locale; if conversion fails, "0" is written.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, p) : std::string("0");
}

std::string TIxIniFile::FloatToText(float value) {
  char buf[64];
  // Converting as float keeps short text: 0.1f gives "0.1", not the digits of its double widening.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, p) : std::string("0");
}

int32_t TIxIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t def) const {
  const char* v = FImpl->ini.GetValue(section.c_str(), key.c_str(), nullptr);
  int32_t out = def;
  return v && ParseInteger(v, out) ? out : def;
}

bool TIxIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  const char* v = FImpl->ini.GetValue(section.c_str(), key.c_str(), nullptr);
  int32_t out = 0;
  // Any non-zero integer is true: "2" and "$10" read as true, while "yes" yields `def`.
  return v && ParseInteger(v, out) ? out != 0 : def;
}

double TIxIniFile::ReadFloat(const std::string& section, const std::string& key, double def) const {
  const char* v = FImpl->ini.GetValue(section.c_str(), key.c_str(), nullptr);
  double out = def;
  return v && ParseFloat(v, out) ? out : def;
}

double TIxIniFile::ReadFloatInRange(const std::string& section, const std::string& key, double def, double lo,
                                    double hi) const {
  const double v = ReadFloat(section, key, def);
  // With lo = 0 and hi = 100, "1e308" gives 100, "-inf" gives 0 and "nan" gives `def`. A missing
  // or unparsable value also gives `def`, passed through the clamp.
  return std::isnan(v) ? def : std::clamp(v, lo, hi);
}

void TIxIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  // A value is one line: a line break would cut the file apart on the next read.
  if (value.find_first_of("\r\n") != std::string::npos)
    throw TIxError("settings value " + section + "/" + key + " holds a line break");
  // SetValue reports failure with a negative result.
  if (FImpl->ini.SetValue(section.c_str(), key.c_str(), value.c_str()) < 0)
    throw TIxError("cannot store settings key " + section + "/" + key);
}

void TIxIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
  // Always written in decimal, so a hand-written "$FF" comes back as "255" after a write.
  WriteString(section, key, std::to_string(value));
}

void TIxIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TIxIniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
  WriteString(section, key, FloatToText(value));
}

void TIxIniFile::WriteFloat(const std::string& section, const std::string& key, float value) {
  WriteString(section, key, FloatToText(value));
}

void TIxIniFile::UpdateFile(bool create_folders) {
  // Only the path constructor sets a file name.
  if (FFileName.empty()) throw TIxFileError("settings file has no name");
  SaveToFile(FFileName, create_folders);
}

void TIxIniFile::SaveToFile(const std::string& path, bool create_folders) {
  namespace fs = std::filesystem;
  fs::path target(path);
  fs::path folder = target.parent_path();
  // A bare file name has an empty parent path and needs no folder.
  if (create_folders && !folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw TIxFileError("cannot create folder \"" + folder.string() + "\": " + ec.message());
  }
  // The complete text is built before writing starts, and WriteWhole replaces the target only once
  // all of it has been written.
  const std::string text = SaveToString();
  TIxAtomicFile::WriteWhole(path, "settings file \"" + path + "\"", text.data(), text.size());
}

}  // namespace ix
