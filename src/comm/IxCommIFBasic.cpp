/*
 * Turns each command into a framed packet and exchanges it with the owned byte device, either at
 * once or queued for a batch. In synchronous mode exec_cmd clears tx_packet_buffer, appends one
 * packet with make_packet and writes it. read_reply then fills rx_packet_buffer from its start
 * with the fixed reply length, and the typed executors decode it. In batched mode exec_cmd only
 * appends packets, and each executor reserves its reply item in async_rx_packet_buffer.
 * AsyncExecute writes them all, reads the summed reply bytes and repacks the items, in order, into
 * rx_packet_buffer. FParams is filled by each command wrapper right before its executor runs.
 */
#include "comm/IxCommIFBasic.h"

#include <chrono>
#include <cstring>
#include <fstream>

#include "base/IxDebug.h"
#include "base/IxError.h"

namespace ix {
namespace {

using box::kEtx;
using box::kStx;
// Framing bytes around the parameters: STX, command, the 00 byte, the two count bytes, checksum
// and ETX. With the six parameter bytes of a memory read (address and length), a packet is 6 + 7 =
// 13 bytes.
constexpr int32_t kPacketOverhead = 7;

// Replaces the file with the text. A failure to open or write is only reported through DebugOut
// and never raised, so a batch goes on without its log.
void WriteTextFile(const std::string& fname, const std::string& text) {
  std::ofstream f(fname, std::ios::binary | std::ios::trunc);
  if (f) f << text;
  if (!f) DebugOut("DSV Error cannot write " + fname);
}

}  // namespace

TIxCommIFBasic::TIxCommIFBasic()
    : FParams(std::make_unique<TIxSimpleBuffer>()),
      tx_packet_buffer(std::make_unique<TIxSimpleBuffer>()),
      rx_packet_buffer(std::make_unique<TIxSimpleBuffer>()),
      async_rx_packet_buffer(std::make_unique<IxSimpleBufferWithInfo>()) {}

TIxCommIFBasic::~TIxCommIFBasic() = default;

// Every device call goes through here, so using the interface before SetCommDevice raises TIxError
// instead of dereferencing null.
TIxCommDeviceBasic& TIxCommIFBasic::Device() {
  if (!CommDevice) throw TIxError("TIxCommIFBasic: no byte device");
  return *CommDevice;
}

int32_t TIxCommIFBasic::SetPath(const std::string& device_path) {
  Device().SetPath(device_path);
  return 0;
}
int32_t TIxCommIFBasic::Open() { return Device().Open(); }
int32_t TIxCommIFBasic::Close() { return Device().Close(); }
int32_t TIxCommIFBasic::Purge() { return Device().Purge(); }

// Appends and never clears, so in batched mode successive packets pile up in tx_packet_buffer.
void TIxCommIFBasic::make_packet(uint8_t cmd) {
  TIxSimpleBuffer& p = *FParams;
  TIxSimpleBuffer& tx = *tx_packet_buffer;
  const int32_t n = p.GetIndexWr();
  // The count must fit the 16-bit count word and the whole packet must fit the room left;
  // otherwise nothing is appended and TIxError is raised.
  if (n > 0xFFFF || n + kPacketOverhead > tx.RemainWr())
    throw TIxError("TIxCommIFBasic: a packet with " + std::to_string(n) + " parameter bytes does not fit (" +
                   std::to_string(tx.RemainWr()) + " bytes left)");
  // The checksum is the parameter bytes summed modulo 256, without the header bytes: parameters F0
  // and 20 (hex) give 10.
  uint8_t sum = 0;
  for (int32_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + p.Data()[i]);
  tx.AddByte(kStx);
  tx.AddByte(cmd);
  tx.AddByte(0x00);
  tx.AddWord(static_cast<uint16_t>(n));
  tx.AddBytes(p.Data(), n);
  tx.AddByte(sum);
  tx.AddByte(kEtx);
}

int32_t TIxCommIFBasic::exec_cmd(uint8_t cmd, int32_t reply_len) {
  // Batched: the packet is only queued and 0 is returned without writing; the calling executor
  // reserves the reply.
  if (async_enable) {
    make_packet(cmd);
    return 0;
  }
  // The reply length is checked against the reply buffer before anything is written, so an
  // oversized request raises without reaching the box. In batched mode this check is skipped here
  // and done for the summed replies in AsyncExecute.
  if (reply_len > rx_packet_buffer->Capacity())
    throw TIxError("TIxCommIFBasic: a reply of " + std::to_string(reply_len) +
                   " bytes exceeds the reply buffer");
  TIxCommDeviceBasic& dev = Device();
  // Clearing first makes the write carry this single packet only.
  tx_packet_buffer->Clear();
  make_packet(cmd);
  uint32_t written = 0;
  const int32_t code =
      dev.Write(tx_packet_buffer->Data(), static_cast<uint32_t>(tx_packet_buffer->GetIndexWr()), written);
  // A device failure returns its status before any read, leaving rx_packet_buffer as the previous
  // command left it.
  if (code != 0) return code;
  if (reply_len <= 0) return 0;
  rx_packet_buffer->Clear();
  return read_reply(*rx_packet_buffer, reply_len, nullptr);
}

// Reads exactly `count` bytes into `into` from its start, asking each time for the bytes
// still missing, until they are all there or FTimeout ms have passed.
int32_t TIxCommIFBasic::read_reply(TIxSimpleBuffer& into, int32_t count, std::string* log) {
  TIxCommDeviceBasic& dev = Device();
  const auto start = std::chrono::steady_clock::now();
  int32_t got = 0;
  uint32_t last = 0;
  if (log) *log += "remain start=" + std::to_string(count) + "\r\n";
  auto log_end = [&] {
    if (log)
      *log += "remain end=" + std::to_string(count - got) + "\r\n" + "loaded end=" + std::to_string(last) +
              "\r\n";
  };
  try {
    for (;;) {
      // Each Read asks only for the bytes still missing and writes them behind those already
      // received, so a reply split across device reads is joined. For example, a 4-byte reply
      // arriving as 1 and 3 bytes makes the second Read ask for 3 bytes at offset 1.
      const auto missing = static_cast<uint32_t>(count - got);
      uint32_t n = 0;
      const int32_t code = dev.Read(into.Data() + got, missing, n);
      if (code != 0) {
        log_end();
        return code;
      }
      if (n > missing) throw TIxError("TIxCommIFBasic: the device returned more bytes than asked");
      got += static_cast<int32_t>(n);
      last = n;
      if (log)
        *log += "remain=" + std::to_string(count - got) + "\r\n" + "loaded=" + std::to_string(n) + "\r\n";
      // The buffer's write index is set only when the reply is complete; on any failure it stays
      // where the caller's Clear left it.
      if (got == count) {
        into.SetIndexWr(count);
        log_end();
        return 0;
      }
      // Stop and time-out are checked only after a Read returns, so the whole wait can exceed
      // FTimeout by up to one device read time-out. A Read that returns 0 bytes with status 0
      // simply loops.
      if (StopRequested()) throw TIxError(kInterruptedText);
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
              .count();
      if (elapsed >= FTimeout) throw TIxError(kReadTimeoutText);
    }
  } catch (...) {
    // The log is finished before the exception travels on, so the caller can still write it out.
    log_end();
    throw;
  }
}

int32_t TIxCommIFBasic::exec_cmd_ok(uint8_t cmd) {
  // In batched mode exec_cmd returns 0 without a reply, so the OK check is deferred: the
  // reservation makes AsyncExecute compare the two bytes with "OK".
  const int32_t code = exec_cmd(cmd, 2);
  if (async_enable) {
    async_rx_packet_buffer->ReservationAddOk();
    return 0;
  }
  if (code != 0) return code;
  return rx_packet_buffer->GetString(2) == "OK" ? 0 : kResultNotOk;
}

int32_t TIxCommIFBasic::exec_cmd_byte(uint8_t cmd, uint8_t& out) {
  const int32_t code = exec_cmd(cmd, 1);
  if (async_enable) {
    // Batched results are placeholders. out is 0 here, and the real value appears in
    // RxPacketBuffer after AsyncExecute; the word and long executors behave the same way.
    async_rx_packet_buffer->ReservationAddByte();
    out = 0;
    return 0;
  }
  if (code != 0) return code;
  out = rx_packet_buffer->GetByte();
  return 0;
}

int32_t TIxCommIFBasic::exec_cmd_word(uint8_t cmd, uint16_t& out) {
  const int32_t code = exec_cmd(cmd, 2);
  if (async_enable) {
    async_rx_packet_buffer->ReservationAddWord();
    out = 0;
    return 0;
  }
  if (code != 0) return code;
  out = rx_packet_buffer->GetWord();
  return 0;
}

int32_t TIxCommIFBasic::exec_cmd_long(uint8_t cmd, uint32_t& out) {
  const int32_t code = exec_cmd(cmd, 4);
  if (async_enable) {
    async_rx_packet_buffer->ReservationAddLong();
    out = 0;
    return 0;
  }
  if (code != 0) return code;
  out = rx_packet_buffer->GetLong();
  return 0;
}

void TIxCommIFBasic::exec_cmd_string(uint8_t cmd, std::string& out, int32_t num) {
  const int32_t code = exec_cmd(cmd, num);
  // Cleared before both branches, so out is also empty in batched mode.
  out.clear();
  if (async_enable) {
    async_rx_packet_buffer->ReservationAddString(num);
    return;
  }
  if (code == 0) out = rx_packet_buffer->GetString(num);
}

int32_t TIxCommIFBasic::exec_cmd_array(uint8_t cmd, int32_t num) {
  const int32_t code = exec_cmd(cmd, num);
  // No decoding happens here. Synchronously the bytes stay in rx_packet_buffer for the caller;
  // batched, the array reservation makes AsyncExecute raise kUnsupportedTypeText.
  if (async_enable) async_rx_packet_buffer->ReservationAddArray(num);
  return code;
}

int32_t TIxCommIFBasic::exec_cmd_noreply(uint8_t cmd) { return exec_cmd(cmd, 0); }

std::string TIxCommIFBasic::exec_cmd_get_hwt() {
  FParams->Clear();
  std::string hwt;
  exec_cmd_string(box::kCmdGetHwt, hwt, kHwtLength);
  return hwt;
}

int32_t TIxCommIFBasic::exec_cmd_get_ver(uint16_t& ver) {
  FParams->Clear();
  return exec_cmd_word(box::kCmdGetVer, ver);
}

int32_t TIxCommIFBasic::exec_cmd_mem_rd(uint32_t adr, uint16_t data_len, uint8_t* data_buf) {
  FParams->Clear();
  FParams->AddLong(adr);
  FParams->AddWord(data_len);
  const int32_t code = exec_cmd_array(box::kCmdMemRd, data_len);
  // The copy happens only after a synchronous success and only for a non-empty read, so data_buf
  // is not touched when data_len is 0.
  if (code == 0 && !async_enable && data_len > 0) std::memcpy(data_buf, rx_packet_buffer->Data(), data_len);
  return code;
}

int32_t TIxCommIFBasic::exec_cmd_mem_wr(uint32_t adr, uint16_t data_len, const uint8_t* data_buf) {
  FParams->Clear();
  FParams->AddLong(adr);
  FParams->AddWord(data_len);
  // The data follow the six address and length bytes, so 6 + data_len parameter bytes plus 7
  // framing bytes must fit the room left in the tx buffer.
  FParams->AddBytes(data_buf, data_len);
  return exec_cmd_ok(box::kCmdMemWr);
}

int32_t TIxCommIFBasic::exec_cmd_io_rd(uint32_t adr, uint8_t& dat) {
  FParams->Clear();
  FParams->AddLong(adr);
  return exec_cmd_byte(box::kCmdIoRd, dat);
}

int32_t TIxCommIFBasic::exec_cmd_io_wr(uint32_t adr, uint8_t dat) {
  FParams->Clear();
  FParams->AddLong(adr);
  FParams->AddByte(dat);
  return exec_cmd_ok(box::kCmdIoWr);
}

int32_t TIxCommIFBasic::exec_cmd_wait_io(uint32_t adr, uint8_t mask, uint8_t exp, uint16_t timeout_msec) {
  FParams->Clear();
  FParams->AddLong(adr);
  FParams->AddByte(mask);
  FParams->AddByte(exp);
  FParams->AddWord(timeout_msec);
  return exec_cmd_ok(box::kCmdWaitIo);
}

int32_t TIxCommIFBasic::exec_cmd_wait_usec(uint16_t time_usec) {
  FParams->Clear();
  FParams->AddWord(time_usec);
  return exec_cmd_ok(box::kCmdWaitUsec);
}

int32_t TIxCommIFBasic::exec_cmd_wait_msec(uint16_t time_msec) {
  FParams->Clear();
  FParams->AddWord(time_msec);
  return exec_cmd_ok(box::kCmdWaitMsec);
}

int32_t TIxCommIFBasic::exec_cmd_jump(uint32_t jump_adr, uint32_t write_size) {
  FParams->Clear();
  FParams->AddLong(jump_adr);
  FParams->AddLong(write_size);
  return exec_cmd_ok(box::kCmdJump);
}

int32_t TIxCommIFBasic::exec_cmd_tick_clr() {
  FParams->Clear();
  return exec_cmd_ok(box::kCmdTickClr);
}

int32_t TIxCommIFBasic::exec_cmd_tick_get(uint16_t& val) {
  FParams->Clear();
  return exec_cmd_word(box::kCmdTickGet, val);
}

int32_t TIxCommIFBasic::read_bytes(uint32_t io_adr, int n, uint64_t& value) {
  uint64_t v = 0;
  // Each byte costs one io_rd command and its round trip, least significant first: 34 at io_adr
  // and 12 at io_adr+1 give 0x1234. In batched mode every read yields 0, so the assembled value is
  // 0 and the bytes arrive later in RxPacketBuffer.
  for (int i = 0; i < n; ++i) {
    uint8_t b = 0;
    const int32_t code = exec_cmd_io_rd(io_adr + static_cast<uint32_t>(i), b);
    if (code != 0) return code;
    v |= static_cast<uint64_t>(b) << (8 * i);
  }
  value = v;
  return 0;
}

int32_t TIxCommIFBasic::write_bytes(uint32_t io_adr, int n, uint64_t value) {
  // Writes the low byte first, one io_wr each. For io_reg_wr_24 with 0x00ABCDEF, that is EF, CD
  // and AB at io_adr, io_adr+1 and io_adr+2, and the top byte is not sent. A failure leaves the
  // earlier bytes already written.
  for (int i = 0; i < n; ++i) {
    const int32_t code =
        exec_cmd_io_wr(io_adr + static_cast<uint32_t>(i), static_cast<uint8_t>(value >> (8 * i)));
    if (code != 0) return code;
  }
  return 0;
}

int32_t TIxCommIFBasic::io_reg_rd(uint32_t io_adr, uint8_t& dat) { return exec_cmd_io_rd(io_adr, dat); }

int32_t TIxCommIFBasic::io_reg_rd_word(uint32_t io_adr, uint16_t& dat) {
  uint64_t v = 0;
  const int32_t code = read_bytes(io_adr, 2, v);
  if (code == 0) dat = static_cast<uint16_t>(v);
  return code;
}

int32_t TIxCommIFBasic::io_reg_rd_long(uint32_t io_adr, uint32_t& dat) {
  uint64_t v = 0;
  const int32_t code = read_bytes(io_adr, 4, v);
  if (code == 0) dat = static_cast<uint32_t>(v);
  return code;
}

int32_t TIxCommIFBasic::io_reg_rd_uint64(uint32_t io_adr, uint64_t& dat) {
  uint64_t v = 0;
  const int32_t code = read_bytes(io_adr, 8, v);
  if (code == 0) dat = v;
  return code;
}

int32_t TIxCommIFBasic::io_reg_wr(uint32_t io_adr, uint8_t dat) { return exec_cmd_io_wr(io_adr, dat); }
int32_t TIxCommIFBasic::io_reg_wr_word(uint32_t io_adr, uint16_t dat) { return write_bytes(io_adr, 2, dat); }
int32_t TIxCommIFBasic::io_reg_wr_24(uint32_t io_adr, uint32_t dat) { return write_bytes(io_adr, 3, dat); }
int32_t TIxCommIFBasic::io_reg_wr_long(uint32_t io_adr, uint32_t dat) { return write_bytes(io_adr, 4, dat); }
int32_t TIxCommIFBasic::io_reg_wr_uint64(uint32_t io_adr, uint64_t dat) {
  return write_bytes(io_adr, 8, dat);
}

void TIxCommIFBasic::AsyncStart() {
  // Without FUseAsync, this and AsyncEnd do nothing and AsyncExecute returns 0, so commands issued
  // in between run synchronously. The full Clear of async_rx_packet_buffer, unlike the base-class
  // Clear in AsyncExecute, also drops earlier reservations.
  if (!FUseAsync) return;
  async_enable = true;
  tx_packet_buffer->Clear();
  async_rx_packet_buffer->Clear();
  rx_packet_buffer->Clear();
}

int32_t TIxCommIFBasic::AsyncExecute() {
  if (!FUseAsync) return 0;
  TIxCommDeviceBasic& dev = Device();
  const auto asked = static_cast<uint32_t>(tx_packet_buffer->GetIndexWr());
  uint32_t written = 0;
  const int32_t code = dev.Write(tx_packet_buffer->Data(), asked, written);
  // A short write raises before the status is looked at, so a failed write that sent fewer bytes
  // raises rather than returning its status.
  if (written < asked)
    throw TIxError("■error! ASYNC WR num_write=" + std::to_string(asked) +
                   " num_written=" + std::to_string(written));
  if (code != 0) return code;

  IxSimpleBufferWithInfo& arx = *async_rx_packet_buffer;
  // read_reply treats the reservation count as a byte count and reads that many bytes into the
  // buffer's start. With no reservations, as in a batch of no-reply commands, nothing is read.
  const int32_t expected = arx.RxReserveCount();
  if (expected > 0) {
    if (expected > arx.Capacity())
      throw TIxError("TIxCommIFBasic: batched replies of " + std::to_string(expected) +
                     " bytes exceed the reply buffer");
    arx.TIxSimpleBuffer::Clear();  // keeps the reserved items
    std::string log;
    int32_t read_code = 0;
    try {
      read_code = read_reply(arx, expected, &log);
    } catch (...) {
      // The log is written on both paths, so a time-out or stop still leaves its partial trace in
      // kAsyncLogFile.
      WriteTextFile(kAsyncLogFile, log);
      throw;
    }
    WriteTextFile(kAsyncLogFile, log);
    if (read_code != 0) return read_code;
  }
  if (async_enable_debug) arx.DebugSave(kAsyncDebugFile);

  TIxSimpleBuffer& rx = *rx_packet_buffer;
  rx.Clear();
  // Items are taken in reservation order, which is command order, and their values are appended to
  // rx_packet_buffer for the caller to read in that same order. OK answers are checked but not
  // copied, and a wrong answer raises with its text.
  while (arx.ExistsInfoData()) {
    const IxSimpleDataInfo item = arx.InfoData();
    switch (item.DataType) {
      case IxSimpleDataType::sdtByte:
        rx.AddByte(arx.GetByte());
        break;
      case IxSimpleDataType::sdtWord:
        rx.AddWord(arx.GetWord());
        break;
      case IxSimpleDataType::sdtLong:
        rx.AddLong(arx.GetLong());
        break;
      case IxSimpleDataType::sdtString:
        rx.AddString(arx.GetString(item.Count), item.Count);
        break;
      case IxSimpleDataType::sdtStringOk: {
        const std::string answer = arx.GetString(2);
        if (answer != "OK") throw TIxError("Error return not OK -> " + answer);
        break;
      }
      // These item types are not unpacked here and raise.
      case IxSimpleDataType::sdtSingle:
      case IxSimpleDataType::sdtArray:
        throw TIxError(IxSimpleBufferWithInfo::kUnsupportedTypeText);
    }
  }
  return 0;
}

void TIxCommIFBasic::AsyncEnd() {
  if (!FUseAsync) return;
  // Only tx_packet_buffer is cleared; rx_packet_buffer keeps the unpacked results, so they stay
  // readable after the batch ends.
  async_enable = false;
  tx_packet_buffer->Clear();
}

}  // namespace ix
