#pragma once
// The emulated box of sentrova-boxsim as a byte device: box name "tcp:HOST:PORT". Bytes travel
// in the frames of IxSocketLink. Like the FTDI device it has a reader thread that keeps
// receiving into a bounded buffer (1 MiB; when it is full the reader stops taking from the
// socket, and the box, no longer read, overflows as a real one would), and Read takes from
// that buffer with the count-or-time-out rule. Purge reaches the box: everything it sent
// before it saw the purge is dropped here.
//
// Nothing listening, or a box that is absent, makes Open fail with devstatus::kNotFound; a box
// that serves another host refuses with devstatus::kBusy ("box busy" in LastErrorText); a box
// whose traffic source cannot be opened fails with devstatus::kNotFound and the box's reason
// in LastErrorText; a link that dies gives devstatus::kGone (with the box's reason when its
// source failed). Used by one thread at a time.
#include <atomic>
#include <string>
#include <thread>

#include "comm/IxByteFifo.h"
#include "comm/IxCommDeviceBasic.h"

namespace ix {

class TIxCommDeviceSocket : public TIxCommDeviceBasic {
 public:
  static constexpr size_t kRxBufferSize = 1 << 20;
  static constexpr int kConnectTimeoutMs = 2000;

  TIxCommDeviceSocket() = default;
  explicit TIxCommDeviceSocket(const std::string& path) { SetPath(path); }
  ~TIxCommDeviceSocket() override;

  // "tcp:HOST:PORT" or "HOST:PORT".
  void SetPath(const std::string& dev_path) override;
  std::string GetPath() const override { return FPath; }
  int32_t Open() override;
  int32_t Close() override;
  int32_t Write(const uint8_t* buf, uint32_t wr_len, uint32_t& bytes_written) override;
  int32_t Read(uint8_t* buf, uint32_t rd_len, uint32_t& bytes_returned) override;
  int32_t SetTimeOuts(uint32_t read_timeout, uint32_t write_timeout) override;
  int32_t Purge() override;
  std::string LastErrorText() const override;

  // Receives from the socket since Open and the bytes they brought (frames included): the
  // stream should come in large blocks, not a receive per character.
  uint64_t Receives() const { return FReceives.load(std::memory_order_relaxed); }
  uint64_t ReceivedBytes() const { return FReceivedBytes.load(std::memory_order_relaxed); }
  // Times a waiting Read was woken by arriving data since Open.
  uint64_t ReadWakeups() const { return FRx.Signals(); }

 private:
  int32_t Fail(int32_t status, const std::string& text);
  // 0 when the box said hello, else the status for Open.
  int32_t AwaitHello();
  void ReaderLoop();

  std::string FPath;
  std::string FHostPort;
  int FSocket = -1;
  bool FDead = false;
  uint32_t FReadTimeOut = 500;
  uint32_t FWriteTimeOut = 500;
  TIxByteFifo FRx{kRxBufferSize};
  std::thread FReader;
  std::atomic<bool> FStopReader{false};
  std::atomic<uint32_t> FPurgeSeq{0};
  bool FSourceFailed = false;  // reader thread only, and Open before it starts
  std::atomic<uint64_t> FReceives{0};
  std::atomic<uint64_t> FReceivedBytes{0};
  mutable std::mutex FErrorLock;
  std::string FLastError;
};

}  // namespace ix
