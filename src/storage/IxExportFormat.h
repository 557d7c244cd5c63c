#pragma once
// The formats a capture is exported in, and how a file name or a command-line word names one.
// The values are the positions of the formats in the window's export dialog filter and travel
// as the first parameter of the export request.
#include <cstdint>
#include <optional>
#include <string>

namespace ix {

enum class TExportFormat : int32_t { efText = 0, efPcapng = 1, efCsv = 2 };

// What is exported, the second parameter of the export request: the whole capture, or the
// selected words only.
enum class TExportScope : int32_t { esAll = 0, esSelection = 1 };

// Each format's word, file extension (without the dot) and file-dialog filter, in the order
// of TExportFormat.
struct TIxExportFormatInfo {
  const char* Name;
  const char* Suffix;
  const char* Filter;
};
inline constexpr TIxExportFormatInfo kExportFormats[] = {
    {"text", "txt", "Text (*.txt)"},
    {"pcapng", "pcapng", "Wireshark capture (*.pcapng)"},
    {"csv", "csv", "CSV (*.csv)"},
};

// "text", "pcapng", "csv" (any case); nothing for another word.
std::optional<TExportFormat> ExportFormatNamed(const std::string& name);
// The format the file name's extension (.txt, .pcapng, .csv, any case) names; nothing for
// another extension.
std::optional<TExportFormat> ExportFormatOfFile(const std::string& path);

}  // namespace ix
