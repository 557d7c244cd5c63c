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

// "text", "pcapng", "csv" (any case); nothing for another word.
std::optional<TExportFormat> ExportFormatNamed(const std::string& name);
// The format the file name's extension (.txt, .pcapng, .csv, any case) names; nothing for
// another extension.
std::optional<TExportFormat> ExportFormatOfFile(const std::string& path);

}  // namespace ix
