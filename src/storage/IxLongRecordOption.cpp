/*
 * Keeps the long-record folder and size limit, reads and writes them under the keys "MaxFileSize"
 * and "Path" of a settings section, and works out the default folder. The default is found from
 * $XDG_DOCUMENTS_DIR, then the last valid XDG_DOCUMENTS_DIR line of user-dirs.dirs, then
 * ~/Documents, joined with "Sentrova".
 */
#include "storage/IxLongRecordOption.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/IxIniFile.h"

namespace ix {

namespace {

constexpr const char* kKeyMaxFileSize = "MaxFileSize";
constexpr const char* kKeyPath = "Path";

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  // An unset or empty HOME gives ".", the current folder.
  return home && *home ? home : ".";
}

// One line of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents". Only "$HOME/" and absolute
// paths are allowed there, so no other expansion is needed.
bool ParseUserDirsLine(const std::string& line, std::string& out) {
  static const std::string key = "XDG_DOCUMENTS_DIR=";
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos || line.compare(start, key.size(), key) != 0) return false;
  std::string value = line.substr(start + key.size());
  if (value.size() < 2 || value.front() != '"') return false;
  size_t close = value.find('"', 1);
  if (close == std::string::npos) return false;
  value = value.substr(1, close - 1);
  // "$HOME/Docs" becomes HomeFolder() + "/Docs": substr(5) drops the five characters of "$HOME".
  if (value.starts_with("$HOME")) value = HomeFolder() + value.substr(5);
  // Relative results are refused and leave `out` unchanged, so an earlier valid line still counts.
  if (value.empty() || value.front() != '/') return false;
  out = value;
  return true;
}

}  // namespace

std::string DocumentsFolderPath() {
  namespace fs = std::filesystem;
  // The variable is used only when it holds an absolute path.
  if (const char* env = std::getenv("XDG_DOCUMENTS_DIR"); env && *env == '/') return env;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  fs::path dirs = (config && *config) ? fs::path(config) : fs::path(HomeFolder()) / ".config";
  // A missing file leaves the stream failed, so the loop reads nothing and the ~/Documents
  // fallback applies.
  std::ifstream in(dirs / "user-dirs.dirs");
  std::string line, found;
  while (std::getline(in, line)) ParseUserDirsLine(line, found);  // the last entry wins
  if (!found.empty()) return found;
  return (fs::path(HomeFolder()) / "Documents").string();
}

std::string DefaultLongRecordPath() {
  return (std::filesystem::path(DocumentsFolderPath()) / "Sentrova").string();
}

TIxLongRecordOption::TIxLongRecordOption() {
  SetMaxFileSize(kDefaultMaxFileSize);
  SetPath(DefaultLongRecordPath());
}

void TIxLongRecordOption::SetMaxFileSize(int32_t value) {
  // An equal value returns early, so Modified is not raised.
  if (FMaxFileSize == value) return;
  FMaxFileSize = value;
  FModified = true;
}

void TIxLongRecordOption::SetPath(const std::string& value) {
  if (FPath == value) return;
  FPath = value;
  FModified = true;
}

void TIxLongRecordOption::LoadFromIni(const std::string& sect, const TIxIniFile& ini) {
  const int32_t size = ini.ReadInteger(sect, kKeyMaxFileSize, kDefaultMaxFileSize);
  // For example, 500000 is below 1000000 and is replaced by 33554432.
  SetMaxFileSize(size >= kMinMaxFileSize ? size : kDefaultMaxFileSize);
  SetPath(ini.ReadString(sect, kKeyPath, DefaultLongRecordPath()));
}

void TIxLongRecordOption::SaveToIni(const std::string& sect, TIxIniFile& ini) const {
  ini.WriteInteger(sect, kKeyMaxFileSize, FMaxFileSize);
  ini.WriteString(sect, kKeyPath, FPath);
}

}  // namespace ix
