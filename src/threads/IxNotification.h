#pragma once
// Texts that threads send to the main window through its MemoQueue. The window logs every
// text and acts on the command texts; comparisons are exact. The rest are log lines whose
// wording the log keeps.
#include <cstdint>
#include <string>
#include <string_view>

namespace ix {

// Command texts.
inline constexpr const char* kMemoCmdReqStart = "CMD:REQ:START";          // start a normal recording
inline constexpr const char* kMemoCmdReqStartLong = "CMD:REQ:STARTLONG";  // start a long recording
inline constexpr const char* kMemoCmdReqStop = "CMD:REQ:STOP";            // the store is full: stop
inline constexpr const char* kMemoFirmWritePass = "FIRMWRITE:PASS";
inline constexpr const char* kMemoFirmWriteFail = "FIRMWRITE:FAIL";

// Long recording ended on an error (file not created, disk full, write failed) while the
// capture goes on: this prefix, then the reason. The window shows the reason to the user and
// leaves the recording running.
inline constexpr const char* kMemoLongRecordError = "LONGRECORD:ERROR:";
std::string LongRecordErrorText(std::string_view reason);
// The reason of a long-record error text; false for any other text.
bool ParseLongRecordErrorText(std::string_view text, std::string& reason);

// Log lines of the USB thread.
inline constexpr const char* kMemoIfCreated = "IF Dssvbox Created.";
inline constexpr const char* kMemoSetTimeOut = "Set TimeOut";
inline constexpr const char* kMemoStart = "start.";
inline constexpr const char* kMemoStop = "stop.";
inline constexpr const char* kMemoDisconnected = "DisConnected.";
std::string MemoOpenFailed(int32_t code, const std::string& dev_path);  // "Device FTDI Open Failed. ret=..."
std::string MemoOpenSuccess(const std::string& path);   // "Device FTDI Open Success. path=..."
std::string MemoHardwareType(const std::string& type);  // "HardwareType = ..."
std::string MemoFirmwareVersion(int32_t version);       // "FirmwareVersion = ..."

// Log lines of the firmware writer and of the data thread.
inline constexpr const char* kMemoReceiveAck = "Receive ACK.";
inline constexpr const char* kMemoReceiveNak = "Receive NAK.";
std::string MemoBoxTextLine(const std::string& line);  // "> " + a line the box sent
inline constexpr const char* kMemoBreakThread = "Break Thread.";

}  // namespace ix
