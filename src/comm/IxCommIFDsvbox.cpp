/*
 * Builds the box's own commands on the typed executors of TIxCommIFBasic: each wrapper clears
 * Params, appends its arguments and runs an OK or no-reply executor. capture_start chains stop,
 * the two channel settings and start. firm_write runs the firmware update: ReadImage loads the
 * whole file, exec_firm_header announces the sizes, send_firm_file streams the image outside
 * packet framing, and wait_firm_answer collects the box's text and its ACK or NAK. Progress and
 * the result reach the optional FNotify sink as text, and the answer bytes are kept in
 * kFirmLogFile.
 */
#include "comm/IxCommIFDsvbox.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

#include "base/IxDebug.h"
#include "base/IxError.h"
#include "capture/IxSjis.h"
#include "comm/IxCommOption.h"

namespace ix {
namespace {

constexpr uint8_t kCR = 0x0D;
constexpr uint8_t kLF = 0x0A;

std::vector<uint8_t> ReadImage(const std::string& fname) {
  std::ifstream f(fname, std::ios::binary);
  if (!f) throw TIxFileError("firmware file cannot be read: " + fname);
  std::vector<uint8_t> image;
  char buf[4096];
  // The gcount test keeps the last, partial chunk, for which read reports failure at end of file.
  while (f.read(buf, sizeof buf) || f.gcount() > 0) {
    image.insert(image.end(), buf, buf + f.gcount());
    // Checked after each chunk, so an oversized file is rejected after reading at most one chunk
    // past the limit, before anything is sent.
    if (image.size() > static_cast<size_t>(TIxCommIFDsvbox::kFirmMaxSize))
      throw TIxError("firmware file too large: " + fname +
                     " has more than 65535 bytes, the most the header can describe");
  }
  // bad() separates a real read error from the ordinary end of file, which also ends the loop.
  if (f.bad()) throw TIxFileError("firmware file cannot be read: " + fname);
  return image;
}

}  // namespace

void TIxCommIFDsvbox::notify(const std::string& text) {
  if (FNotify) FNotify->Notify(text);
}

int32_t TIxCommIFDsvbox::exec_start() {
  Params().Clear();
  return exec_cmd_ok(box::kCmdStart);
}

int32_t TIxCommIFDsvbox::exec_stop() {
  Params().Clear();
  return exec_cmd_noreply(box::kCmdStop);
}

int32_t TIxCommIFDsvbox::exec_comm_setting(uint8_t ch, const TIxCommOption& comm_option) {
  Params().Clear();
  // Eight parameter bytes: channel, speed as 32 bits, data length, parity and stop bits.
  Params().AddByte(ch);
  Params().AddLong(static_cast<uint32_t>(comm_option.Speed()));
  Params().AddByte(comm_option.DataLength());
  Params().AddByte(static_cast<uint8_t>(comm_option.Parity()));
  Params().AddByte(comm_option.StopBit());
  return exec_cmd_ok(box::kCmdCommSetting);
}

int32_t TIxCommIFDsvbox::exec_firm_header(uint32_t adr1, uint16_t len1, uint32_t adr2, uint16_t len2) {
  Params().Clear();
  Params().AddLong(adr1);
  Params().AddWord(len1);
  Params().AddLong(adr2);
  Params().AddWord(len2);
  return exec_cmd_ok(box::kCmdFirmHeader);
}

int32_t TIxCommIFDsvbox::exec_test_c16reset(uint16_t init_val) {
  Params().Clear();
  Params().AddWord(init_val);
  return exec_cmd_noreply(box::kCmdTestC16Reset);
}

int32_t TIxCommIFDsvbox::exec_test_c16out(uint8_t ch, uint16_t num_bytes) {
  Params().Clear();
  Params().AddByte(ch);
  Params().AddWord(num_bytes);
  return exec_cmd_noreply(box::kCmdTestC16Out);
}

int32_t TIxCommIFDsvbox::exec_test_lsout(uint8_t ch, uint8_t linestatus) {
  Params().Clear();
  Params().AddByte(ch);
  Params().AddByte(linestatus);
  return exec_cmd_noreply(box::kCmdTestLsOut);
}

int32_t TIxCommIFDsvbox::exec_test_waitmsec(uint16_t msec) {
  Params().Clear();
  Params().AddWord(msec);
  return exec_cmd_noreply(box::kCmdTestWaitMsec);
}

int32_t TIxCommIFDsvbox::exec_test_c32reset(uint32_t init_val) {
  Params().Clear();
  Params().AddLong(init_val);
  return exec_cmd_noreply(box::kCmdTestC32Reset);
}

int32_t TIxCommIFDsvbox::exec_test_c32outall(uint32_t num_bytes) {
  Params().Clear();
  Params().AddLong(num_bytes);
  return exec_cmd_noreply(box::kCmdTestC32OutAll);
}

int32_t TIxCommIFDsvbox::capture_start(const TIxCommOption& ch1, const TIxCommOption& ch2) {
  // A braced list is evaluated left to right, so all four commands are always sent in this order,
  // even after one fails; only then is the first non-zero result returned.
  const int32_t results[] = {exec_stop(), exec_comm_setting(0, ch1), exec_comm_setting(1, ch2), exec_start()};
  for (int32_t r : results)
    if (r != 0) return r;
  return 0;
}

int32_t TIxCommIFDsvbox::read_line_status(uint8_t& ch1, uint8_t& ch2) {
  uint8_t v[4] = {};
  // Each channel's register is read twice and only the second pair, v[2] and v[3], is returned;
  // the first reads still have to succeed.
  const uint32_t regs[4] = {kIoModemLinesCh1, kIoModemLinesCh2, kIoModemLinesCh1, kIoModemLinesCh2};
  for (int i = 0; i < 4; ++i) {
    const int32_t code = exec_cmd_io_rd(regs[i], v[i]);
    if (code != 0) return code;
  }
  ch1 = v[2];
  ch2 = v[3];
  return 0;
}

bool TIxCommIFDsvbox::firm_write(const std::string& fname) {
  const std::vector<uint8_t> image = ReadImage(fname);
  const auto size = static_cast<uint32_t>(image.size());
  // The header carries the low 16 bits of each length; the result is not examined.
  exec_firm_header(kFirmAdr1, static_cast<uint16_t>(size), kFirmAdr2, static_cast<uint16_t>(size - 2048));
  // The header goes first and the raw image right after it; a missing or too large file raises in
  // ReadImage before anything is sent.
  send_firm_file(image);
  return wait_firm_answer();
}

// The image travels raw, without packet framing, in blocks of 4096 bytes.
void TIxCommIFDsvbox::send_firm_file(const std::vector<uint8_t>& image) {
  TIxCommDeviceBasic& dev = Device();
  std::vector<uint8_t> block(kFirmBlockSize);
  // Blocks are written with their true length n, so a 5000-byte image goes as 4096 and 904 bytes,
  // and an empty image sends nothing. The stop flag is checked before each block.
  for (size_t pos = 0; pos < image.size(); pos += kFirmBlockSize) {
    if (StopRequested()) throw TIxError(kInterruptedText);
    std::fill(block.begin(), block.end(), 0xFF);
    const size_t n = std::min(image.size() - pos, static_cast<size_t>(kFirmBlockSize));
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(pos), n, block.begin());
    uint32_t written = 0;
    const int32_t code = dev.Write(block.data(), static_cast<uint32_t>(n), written);
    if (code != 0) throw TIxError("USB書き込みエラー");
    if (written != n) throw TIxError("書き込みバイト数不一致");
  }
}

// Collects the box's answer: text lines (CR LF ended, posted with "> " in front) and then
// ACK or NAK. The log buffer and the current line are capped (32768 and 4096 bytes; bytes
// beyond are not kept). A silence of FirmAnswerTimeout ms, an answer that goes on for
// FirmAnswerLimit ms without ACK or NAK, and the stop flag each end the wait like a NAK:
// the flag is looked at between reads, which return within 100 ms.
bool TIxCommIFDsvbox::wait_firm_answer() {
  TIxCommDeviceBasic& dev = Device();
  // Short read time-outs let the loop check the stop flag and both timers about every 100 ms.
  dev.SetTimeOuts(100, 100);
  std::string log;
  std::string line;
  std::vector<uint8_t> rx(4096);
  const auto answer_start = std::chrono::steady_clock::now();
  auto last_data = answer_start;
  const auto ms_since = [](std::chrono::steady_clock::time_point from,
                           std::chrono::steady_clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
  };
  // Every ending except a device error passes through here: the receive text first, then PASS or
  // FAIL, then the collected bytes replace kFirmLogFile.
  auto finish = [&](bool ok, const char* receive_text) {
    if (receive_text) notify(receive_text);
    notify(ok ? "FIRMWRITE:PASS" : "FIRMWRITE:FAIL");
    std::ofstream f(kFirmLogFile, std::ios::binary | std::ios::trunc);
    if (f) f << log;
    if (!f) DebugOut(std::string("DSV Error cannot write ") + kFirmLogFile);
    return ok;
  };
  for (;;) {
    if (StopRequested()) return finish(false, "Firmware update interrupted.");
    uint32_t n = 0;
    const int32_t code = dev.Read(rx.data(), static_cast<uint32_t>(rx.size()), n);
    if (code != 0) {
      // The window waits for a firmware result, so a lost device is reported as a failure.
      notify("USB read error while waiting for the firmware answer. ret=" + std::to_string(code));
      notify("FIRMWRITE:FAIL");
      return false;
    }
    const auto now = std::chrono::steady_clock::now();
    // Only silence is measured here; last_data is reset by every read that brings bytes.
    if (n == 0) {
      if (ms_since(last_data, now) >= FFirmAnswerTimeout) return finish(false, "Receive Timeout.");
      continue;
    }
    last_data = now;
    for (uint32_t i = 0; i < n && i < rx.size(); ++i) {
      const uint8_t b = rx[i];
      // The byte is logged before the ACK/NAK test, so the log ends with that byte, and any bytes
      // after it in the same read are dropped.
      if (log.size() < static_cast<size_t>(kFirmLogSize)) log.push_back(static_cast<char>(b));
      if (b == kAck) return finish(true, "Receive ACK.");
      if (b == kNak) return finish(false, "Receive NAK.");
      // CR and LF are kept out of the line and LF posts it, so a line not ended by LF before ACK
      // or NAK is never posted.
      if (b != kCR && b != kLF && line.size() < static_cast<size_t>(kFirmLineSize))
        line.push_back(static_cast<char>(b));
      if (b == kLF) {
        notify("> " + SjisToUtf8(line));
        line.clear();
      }
    }
    // The overall limit is checked only after a read that brought data; a box that goes silent is
    // caught by the silence check instead.
    if (ms_since(answer_start, now) >= FFirmAnswerLimit) return finish(false, "Receive Timeout.");
  }
}

}  // namespace ix
