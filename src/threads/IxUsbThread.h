#pragma once
// Owns the connection to the capture box. Idle until the data thread forwards a start
// request; then opens the box, identifies it, configures both channels, starts the capture
// and reads the byte stream as it arrives, handing each block to the data thread. Stops the
// capture on request and writes firmware. Failures reach the window through the UI bridge.
//
// Threads: its own loop; `Request` is fed by the data thread only, the receive queue is read
// by the data thread only. Connected may be read from any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "comm/IxCommDeviceBasic.h"
#include "threads/IxEvent.h"
#include "threads/IxMessage.h"

namespace ix {

class TIxCommIFDsvbox;
class TIxOption;
class TIxUiBridge;

class TIxUsbThread {
 public:
  // Makes the byte device for a box name (BoxSerial): the FTDI box, the emulated box or the
  // socket to sentrova-boxsim. The program that starts the thread passes it (the standard one
  // is wiring/IxCommDeviceFactory); tests pass their own.
  using TDeviceFactory = std::function<std::unique_ptr<TIxCommDeviceBasic>(const std::string& box_serial)>;

  // Reads after which a capture whose device keeps failing counts as a box that went away.
  static constexpr int kFailedReadsLimit = 20;

  // Starts the loop at once. `end_event` is set when the loop has ended.
  TIxUsbThread(TIxUsbRxQueue& queue, TIxOption& option, TIxUiBridge& ui, TIxEvent& end_event,
               TDeviceFactory device_factory);
  // Asks the loop to end and waits for it. Every wait of the loop for the box (reads, command
  // replies, the firmware answer) looks at the termination flag, so this takes at most about
  // one read time-out, also in the middle of a firmware update.
  ~TIxUsbThread();
  TIxUsbThread(const TIxUsbThread&) = delete;
  TIxUsbThread& operator=(const TIxUsbThread&) = delete;

  void Terminate();
  bool Connected() const { return FConnected.load(); }
  TIxMessageQueue& Request() { return *FRequest; }
  const std::string& HardwareType() const { return FHardwareType; }
  uint16_t FirmwareVersion() const { return FFirmwareVersion; }

 private:
  class CommNotify;
  void Execute();
  void HandleRequest(const TIxMessage& m);
  void ReadBlock(std::unique_ptr<TIxUsbRxData>& spare);
  bool connect();
  void start_capture(bool enable_long_record);
  void read_line_status();
  void disconnect();
  void firmware_write(const std::string& fname);
  // Closes the device without a stop command (box gone, or a failed command).
  void release_comm_if();
  void lost_box(int32_t status);
  void memo(const std::string& text);
  void PushMarker(bool start, bool enable_long_record);

  TIxUsbRxQueue& FQueue;
  TIxOption& Option;
  TIxUiBridge& FUi;
  TIxEvent& FEndEvent;
  TDeviceFactory FDeviceFactory;
  std::unique_ptr<CommNotify> FNotify;
  std::unique_ptr<TIxCommIFDsvbox> comm_if;
  std::atomic<bool> FConnected{false};
  std::atomic<bool> FTerminated{false};
  std::string FHardwareType;
  uint16_t FFirmwareVersion = 0;
  int FFailedReads = 0;
  std::unique_ptr<TIxMessageQueue> FRequest;
  std::thread FThread;
};

}  // namespace ix
