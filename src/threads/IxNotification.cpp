/*
 * Builds the texts that threads send to the window's log: the long-record error text and its
 * parser, plus the formatted log lines of the USB thread.
 */
#include "threads/IxNotification.h"

namespace ix {

std::string LongRecordErrorText(std::string_view reason) {
  return std::string(kMemoLongRecordError) + std::string(reason);
}

bool ParseLongRecordErrorText(std::string_view text, std::string& reason) {
  const std::string_view prefix(kMemoLongRecordError);
  // Example: "LONGRECORD:ERROR:disk full" gives "disk full". Any other text returns false and
  // leaves `reason` untouched.
  if (!text.starts_with(prefix)) return false;
  reason = std::string(text.substr(prefix.size()));
  return true;
}

// No separator before "dev_path=": the log line has always read this way.
std::string MemoOpenFailed(int32_t code, const std::string& dev_path) {
  // Example: code 2 and path p give "Device FTDI Open Failed. ret=2dev_path=p".
  return "Device FTDI Open Failed. ret=" + std::to_string(code) + "dev_path=" + dev_path;
}

std::string MemoOpenSuccess(const std::string& path) { return "Device FTDI Open Success. path=" + path; }

std::string MemoHardwareType(const std::string& type) { return "HardwareType = " + type; }

std::string MemoFirmwareVersion(int32_t version) { return "FirmwareVersion = " + std::to_string(version); }

std::string MemoBoxTextLine(const std::string& line) { return "> " + line; }

}  // namespace ix
