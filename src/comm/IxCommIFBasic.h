#pragma once
// The command layer between the program and the box's firmware: frames each command as a
// packet (02, code, 00, parameter count, parameters, checksum, 03), writes it to the byte
// device and reads back the reply, whose length the command fixes; replies carry no framing.
// Offers the box's generic commands (identification, memory and I/O registers, waits, tick,
// jump) and the typed executors the box's own commands (TIxCommIFDsvbox) are built from.
//
// Commands run synchronously: the reply must be complete within Timeouts() ms, or the error
// "IxCommIFBasic read timeout" is raised ("IxCommIFBasic interrupted" once the stop flag is
// set). Results: 0, a positive device status, or -3 when an "OK" command got another answer.
// Batched mode (AsyncStart ... AsyncExecute ... AsyncEnd) queues packets, writes them in one
// go and takes the replies apart afterwards; it writes the log "tmp_async_log.txt" in the
// current directory.
//
// Owns its byte device. Not thread-safe: the USB thread owns an instance; the buffers are
// reused by every command, so a reply must be consumed before the next command.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "comm/IxBoxProtocol.h"
#include "comm/IxCommDeviceBasic.h"
#include "comm/IxSimpleBuffer.h"

namespace ix {

class TIxCommIFBasic {
 public:
  static constexpr int32_t kResultNotOk = -3;
  static constexpr const char* kReadTimeoutText = "IxCommIFBasic read timeout";
  static constexpr const char* kInterruptedText = "IxCommIFBasic interrupted";
  static constexpr const char* kAsyncLogFile = "tmp_async_log.txt";
  static constexpr const char* kAsyncDebugFile = "AsyncExecute_async_rx_packet_buffer.log";

  // The command codes are box::kCmd* (IxBoxProtocol.h).
  static constexpr int32_t kHwtLength = box::kHwtLength;

  TIxCommIFBasic();
  virtual ~TIxCommIFBasic();
  TIxCommIFBasic(const TIxCommIFBasic&) = delete;
  TIxCommIFBasic& operator=(const TIxCommIFBasic&) = delete;

  // The byte device (owned); set by the owner after construction.
  void SetCommDevice(std::unique_ptr<TIxCommDeviceBasic> device) { CommDevice = std::move(device); }
  TIxCommDeviceBasic* GetCommDevice() const { return CommDevice.get(); }

  bool UseAsync() const { return FUseAsync; }
  void SetUseAsync(bool value) { FUseAsync = value; }
  bool AsyncEnableDebug() const { return async_enable_debug; }
  void SetAsyncEnableDebug(bool value) { async_enable_debug = value; }
  int32_t Timeouts() const { return FTimeout; }
  void SetTimeouts(int32_t value) { FTimeout = value; }
  // A flag that every wait for the box polls (a command's reply, the firmware answer): once
  // it is set, a reply still missing raises kInterruptedText instead of being waited for.
  // Not owned, may be set from any thread; null (the default) never stops. The USB thread
  // passes its termination flag, so that it can end within a read time-out.
  void SetStopFlag(const std::atomic<bool>* stop) { FStop = stop; }
  bool StopRequested() const { return FStop && FStop->load(std::memory_order_acquire); }
  bool Batching() const { return async_enable; }

  TIxSimpleBuffer& Params() { return *FParams; }
  TIxSimpleBuffer& TxPacketBuffer() { return *tx_packet_buffer; }
  TIxSimpleBuffer& RxPacketBuffer() { return *rx_packet_buffer; }

  // Plumbing to the device; each returns its status.
  virtual int32_t SetPath(const std::string& device_path);
  virtual int32_t Open();
  virtual int32_t Close();
  virtual int32_t Purge();

  // Typed executors: send `cmd` with the current Params and take the reply of the stated
  // length. In batched mode they queue the packet, reserve the reply item and give 0 / empty.
  virtual int32_t exec_cmd_ok(uint8_t cmd);
  virtual int32_t exec_cmd_byte(uint8_t cmd, uint8_t& out);
  virtual int32_t exec_cmd_word(uint8_t cmd, uint16_t& out);
  virtual int32_t exec_cmd_long(uint8_t cmd, uint32_t& out);
  // out is empty when the device fails.
  void exec_cmd_string(uint8_t cmd, std::string& out, int32_t num);
  // The num reply bytes stay in RxPacketBuffer.
  int32_t exec_cmd_array(uint8_t cmd, int32_t num);
  // Sends a command that has no reply.
  int32_t exec_cmd_noreply(uint8_t cmd);

  // Generic commands.
  std::string exec_cmd_get_hwt();
  int32_t exec_cmd_get_ver(uint16_t& ver);
  // data_len bytes into data_buf (untouched on failure and in batched mode).
  int32_t exec_cmd_mem_rd(uint32_t adr, uint16_t data_len, uint8_t* data_buf);
  int32_t exec_cmd_mem_wr(uint32_t adr, uint16_t data_len, const uint8_t* data_buf);
  int32_t exec_cmd_io_rd(uint32_t adr, uint8_t& dat);
  int32_t exec_cmd_io_wr(uint32_t adr, uint8_t dat);
  int32_t exec_cmd_wait_io(uint32_t adr, uint8_t mask, uint8_t exp, uint16_t timeout_msec);
  int32_t exec_cmd_wait_usec(uint16_t time_usec);
  int32_t exec_cmd_wait_msec(uint16_t time_msec);
  int32_t exec_cmd_jump(uint32_t jump_adr, uint32_t write_size);
  int32_t exec_cmd_tick_clr();
  int32_t exec_cmd_tick_get(uint16_t& val);

  // Wider register accesses from single-byte I/O commands on consecutive addresses, lowest
  // address = least significant byte. Each stops at the first non-zero result and returns
  // it; a read stores its value only when all its reads succeeded.
  virtual int32_t io_reg_rd(uint32_t io_adr, uint8_t& dat);
  virtual int32_t io_reg_rd_word(uint32_t io_adr, uint16_t& dat);
  virtual int32_t io_reg_rd_long(uint32_t io_adr, uint32_t& dat);
  int32_t io_reg_rd_uint64(uint32_t io_adr, uint64_t& dat);
  virtual int32_t io_reg_wr(uint32_t io_adr, uint8_t dat);
  virtual int32_t io_reg_wr_word(uint32_t io_adr, uint16_t dat);
  virtual int32_t io_reg_wr_24(uint32_t io_adr, uint32_t dat);
  int32_t io_reg_wr_long(uint32_t io_adr, uint32_t dat);
  int32_t io_reg_wr_uint64(uint32_t io_adr, uint64_t dat);

  // Batched mode (only when UseAsync). AsyncExecute returns 0 or the device status and
  // raises on a short write, a reply time-out or a wrong "OK".
  void AsyncStart();
  int32_t AsyncExecute();
  void AsyncEnd();
  // Room left for queued packets.
  int32_t AsyncSpaceWrite() const { return tx_packet_buffer->RemainWr(); }

 protected:
  // Appends one packet for cmd and Params to tx_packet_buffer.
  void make_packet(uint8_t cmd);
  // Synchronous exchange (or only make_packet in batched mode); reply_len <= 0: no reply.
  int32_t exec_cmd(uint8_t cmd, int32_t reply_len);
  TIxCommDeviceBasic& Device();

 private:
  int32_t read_reply(TIxSimpleBuffer& into, int32_t count, std::string* log);
  int32_t read_bytes(uint32_t io_adr, int n, uint64_t& value);
  int32_t write_bytes(uint32_t io_adr, int n, uint64_t value);

  bool FUseAsync = true;
  bool async_enable_debug = false;
  int32_t FTimeout = 1000;
  const std::atomic<bool>* FStop = nullptr;
  std::unique_ptr<TIxSimpleBuffer> FParams;
  std::unique_ptr<TIxSimpleBuffer> tx_packet_buffer;
  std::unique_ptr<TIxSimpleBuffer> rx_packet_buffer;
  std::unique_ptr<IxSimpleBufferWithInfo> async_rx_packet_buffer;
  bool async_enable = false;
  std::unique_ptr<TIxCommDeviceBasic> CommDevice;
};

}  // namespace ix
