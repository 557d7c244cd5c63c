/*
 * Looks up an export format by word or by file extension, ignoring case, in kExportFormats, whose
 * positions are the enum values.
 */
#include "storage/IxExportFormat.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>

namespace ix {
namespace {

std::string Lower(std::string s) {
  // Each byte passes as unsigned char, since tolower of a negative char is undefined.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

std::optional<TExportFormat> ExportFormatNamed(const std::string& name) {
  const std::string n = Lower(name);
  for (size_t i = 0; i < std::size(kExportFormats); ++i)
    if (n == kExportFormats[i].Name) return static_cast<TExportFormat>(i);
  return std::nullopt;
}

std::optional<TExportFormat> ExportFormatOfFile(const std::string& path) {
  // extension() keeps the dot and only the last suffix: "Log.Old.CSV" gives ".csv"; a name without
  // one gives an empty string that matches nothing.
  const std::string ext = Lower(std::filesystem::path(path).extension().string());
  for (size_t i = 0; i < std::size(kExportFormats); ++i)
    if (ext == std::string(".") + kExportFormats[i].Suffix) return static_cast<TExportFormat>(i);
  return std::nullopt;
}

}  // namespace ix
