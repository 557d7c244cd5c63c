#pragma once
// info and search over a long-record folder: its files read as one capture, front to back.
#include <cstdint>
#include <string>
#include <vector>

namespace ix::cli {

int RunFolderInfo(const std::string& dir);
// `pattern` as the search bar reads it; `time_stamps` for --timestamp.
int RunFolderSearch(const std::string& dir, const std::vector<uint8_t>& pattern, bool time_stamps);

}  // namespace ix::cli
