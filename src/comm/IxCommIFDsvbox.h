#pragma once
// The capture box's own commands on top of the generic command layer: channel settings,
// capture start and stop, the test-pattern generators, the modem-line registers and the
// firmware update. Texts for the user's log and the firmware result go to a notification
// sink (the USB thread connects it to the window's notification queue).
// Not thread-safe: used by the USB thread that owns it.
#include <cstdint>
#include <string>
#include <vector>

#include "comm/IxCommIFBasic.h"

namespace ix {

class TIxCommOption;

// Receiver of the text notifications of the command layer ("Receive ACK.",
// "FIRMWRITE:PASS", "> " + a line of the box, ...). Called on the thread running the command.
class TIxCommNotify {
 public:
  virtual ~TIxCommNotify() = default;
  virtual void Notify(const std::string& text) = 0;
};

class TIxCommIFDsvbox : public TIxCommIFBasic {
 public:
  // The command codes are box::kCmd* (IxBoxProtocol.h).
  // I/O registers with the current modem-line levels of each channel (bits 0..5, in the
  // order of the line-status capture word).
  static constexpr uint32_t kIoModemLinesCh1 = box::kIoModemLinesCh1;
  static constexpr uint32_t kIoModemLinesCh2 = box::kIoModemLinesCh2;
  static constexpr uint32_t kFirmAdr1 = box::kFirmAdr1;
  static constexpr uint32_t kFirmAdr2 = box::kFirmAdr2;
  static constexpr int32_t kFirmBlockSize = 4096;
  static constexpr int32_t kFirmMaxSize = 65535;
  static constexpr int32_t kFirmLogSize = 32768;
  static constexpr int32_t kFirmLineSize = 4096;
  static constexpr int32_t kFirmAnswerTimeoutMs = 60000;
  static constexpr int32_t kFirmAnswerLimitMs = 300000;
  static constexpr uint8_t kAck = box::kAck;
  static constexpr uint8_t kNak = box::kNak;
  static constexpr const char* kFirmLogFile = "firm_write.log";

  void SetNotify(TIxCommNotify* notify) { FNotify = notify; }
  // Silence after which waiting for the firmware answer fails (60 s unless changed).
  void SetFirmAnswerTimeout(int32_t ms) { FFirmAnswerTimeout = ms; }
  int32_t FirmAnswerTimeout() const { return FFirmAnswerTimeout; }
  // The longest the whole answer may take, however much text the box sends without ACK or
  // NAK (5 minutes unless changed; programming takes seconds).
  void SetFirmAnswerLimit(int32_t ms) { FFirmAnswerLimit = ms; }
  int32_t FirmAnswerLimit() const { return FFirmAnswerLimit; }

  int32_t exec_start();
  int32_t exec_stop();
  // ch 0 = CH1, 1 = CH2; sends speed, data length, parity and stop bits as stored.
  int32_t exec_comm_setting(uint8_t ch, const TIxCommOption& comm_option);
  int32_t exec_firm_header(uint32_t adr1, uint16_t len1, uint32_t adr2, uint16_t len2);
  int32_t exec_test_c16reset(uint16_t init_val);
  int32_t exec_test_c16out(uint8_t ch, uint16_t num_bytes);
  int32_t exec_test_lsout(uint8_t ch, uint8_t linestatus);
  int32_t exec_test_waitmsec(uint16_t msec);
  int32_t exec_test_c32reset(uint32_t init_val);
  int32_t exec_test_c32outall(uint32_t num_bytes);

  // Capture start as the USB thread sends it: stop, both channel settings, start. Every
  // command is sent; the first non-zero result is returned.
  int32_t capture_start(const TIxCommOption& ch1, const TIxCommOption& ch2);
  int32_t capture_stop() { return exec_stop(); }
  // Reads both modem-line registers twice (CH1, CH2, CH1, CH2) and keeps the second
  // readings; stores them only when all four reads succeeded.
  int32_t read_line_status(uint8_t& ch1, uint8_t& ch2);

  // Writes a firmware image into the box; true when the box acknowledged it. Raises
  // TIxFileError for a file that cannot be read and TIxError for one larger than 65535 bytes
  // (nothing is sent then), "USB書き込みエラー" / "書き込みバイト数不一致" when sending the
  // image fails. Posts "FIRMWRITE:PASS" or "FIRMWRITE:FAIL" in every other case; the stop
  // flag (SetStopFlag) ends the wait for the answer with "FIRMWRITE:FAIL" within one read.
  bool firm_write(const std::string& fname);

 private:
  void notify(const std::string& text);
  void send_firm_file(const std::vector<uint8_t>& image);
  bool wait_firm_answer();

  TIxCommNotify* FNotify = nullptr;
  int32_t FFirmAnswerTimeout = kFirmAnswerTimeoutMs;
  int32_t FFirmAnswerLimit = kFirmAnswerLimitMs;
};

}  // namespace ix
