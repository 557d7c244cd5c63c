#pragma once
// info and search over a long-record folder: its files read as one capture, front to back.
#include <cstdint>
#include <string>
#include <vector>

namespace ix::cli {

int RunFolderInfo(const std::string& dir);
// The words of `dir` between the times `from` and `to` (as typed), with what places them; at
// most a store's worth. Usage errors for missing or bad times, an error when none lie between.
std::vector<uint16_t> FolderStretch(const std::string& dir, const std::string& from, const std::string& to);
// `pattern` as the search bar reads it; `time_stamps` for --timestamp.
int RunFolderSearch(const std::string& dir, const std::vector<uint8_t>& pattern, bool time_stamps);

}  // namespace ix::cli
