#include "storage/IxExportFormat.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace ix {
namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

std::optional<TExportFormat> ExportFormatNamed(const std::string& name) {
  const std::string n = Lower(name);
  if (n == "text") return TExportFormat::efText;
  if (n == "pcapng") return TExportFormat::efPcapng;
  if (n == "csv") return TExportFormat::efCsv;
  return std::nullopt;
}

std::optional<TExportFormat> ExportFormatOfFile(const std::string& path) {
  const std::string ext = Lower(std::filesystem::path(path).extension().string());
  if (ext == ".txt") return TExportFormat::efText;
  if (ext == ".pcapng") return TExportFormat::efPcapng;
  if (ext == ".csv") return TExportFormat::efCsv;
  return std::nullopt;
}

}  // namespace ix
