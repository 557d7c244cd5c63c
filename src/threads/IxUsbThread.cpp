#include "threads/IxUsbThread.h"

#include <chrono>
#include <exception>

#include <stdexcept>
#include "base/IxDebug.h"
#include "base/IxRequestId.h"
#include "base/app_const.h"
#include "capture/IxRawData.h"
#include "comm/IxCommIFDsvbox.h"
#include "storage/IxOption.h"
#include "threads/IxNotification.h"
#include "threads/IxUiBridge.h"

namespace ix {

// The command layer's texts ("Receive ACK.", "FIRMWRITE:PASS", ...) go to the window's log.
class TIxUsbThread::CommNotify : public TIxCommNotify {
 public:
  explicit CommNotify(TIxUiBridge& ui) : FUi(ui) {}
  void Notify(const std::string& text) override { FUi.ThreadedMemo(text); }

 private:
  TIxUiBridge& FUi;
};

// The thread knows no device kind of its own: the program that starts it says which device a
// box name means.
static TIxUsbThread::TDeviceFactory RequireFactory(TIxUsbThread::TDeviceFactory factory) {
  if (!factory) throw std::invalid_argument("TIxUsbThread needs a device factory");
  return factory;
}

TIxUsbThread::TIxUsbThread(TIxUsbRxQueue& queue, TIxOption& option, TIxUiBridge& ui, TIxEvent& end_event,
                           TDeviceFactory device_factory)
    : FQueue(queue),
      Option(option),
      FUi(ui),
      FEndEvent(end_event),
      FDeviceFactory(RequireFactory(std::move(device_factory))),
      FNotify(std::make_unique<CommNotify>(ui)),
      FRequest(NewUsbRequestQueue()),
      FThread([this] { Execute(); }) {}

TIxUsbThread::~TIxUsbThread() {
  Terminate();
  if (FThread.joinable()) FThread.join();
}

void TIxUsbThread::Terminate() { FTerminated = true; }

void TIxUsbThread::memo(const std::string& text) { FUi.ThreadedMemo(text); }

void TIxUsbThread::Execute() {
  using Clock = std::chrono::steady_clock;
  auto pass_start = Clock::now();
  auto spare = std::make_unique<TIxUsbRxData>();
  while (!FTerminated) {
    if (FConnected) {
      try {
        ReadBlock(spare);
      } catch (const std::exception& e) {
        DebugOut(std::string("DSV Error UsbThread comm_if.CommDevice.Read !!!!!!!!!!!! ") + e.what());
      }
    }
    if (auto m = FRequest->Pop()) {
      try {
        HandleRequest(*m);
      } catch (const std::exception& e) {
        DebugOut(std::string("DSV Error UsbThread Request.PopItem !!!!!!!!!!!! ") + e.what());
      }
    }
    if (FTerminated) break;
    if (!FConnected && Clock::now() - pass_start < std::chrono::milliseconds(20))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pass_start = Clock::now();
  }
  spare.reset();
  try {
    disconnect();
  } catch (const std::exception& e) {
    DebugOut(std::string("DSV Error UsbThread disconnect !!!!!!!!!!!! ") + e.what());
    release_comm_if();
  }
  FRequest->Clear();
  FEndEvent.Set();
  DebugOut("DSV IxUsbThread END.");
}

void TIxUsbThread::ReadBlock(std::unique_ptr<TIxUsbRxData>& spare) {
  uint32_t got = 0;
  const int32_t status = comm_if->GetCommDevice()->Read(spare->Buffer.get(), TIxUsbRxData::kBufferSize, got);
  if (status != 0) {
    // A device that keeps failing (or says it is gone) is a box that was unplugged: the
    // capture ends instead of spinning on a dead link.
    if (status == devstatus::kGone || ++FFailedReads >= kFailedReadsLimit) lost_box(status);
    return;
  }
  FFailedReads = 0;
  if (got == 0) return;
  spare->Size = static_cast<int32_t>(got);
  // The receive queue never drops a block: this waits for room, unless the thread must end.
  FQueue.Push(std::move(spare), &FTerminated);
  spare = std::make_unique<TIxUsbRxData>();
}

void TIxUsbThread::HandleRequest(const TIxMessage& m) {
  switch (m.ID) {
    case rqBoxStart: {
      bool started = false;
      try {
        started = connect();
        if (started) start_capture(m.Param1 == 1);
      } catch (const std::exception& e) {
        // A box that stops answering half-way ends like a failed connect, so the window
        // never stays in its connecting state.
        DebugOut(std::string("DSV Error UsbThread connect !!!!!!!!!!!! ") + e.what());
        memo(std::string("Connect failed: ") + e.what());
        release_comm_if();
        started = false;
      }
      if (!started) FUi.RunSync([this] { FUi.sync_fail_start(); });
      break;
    }
    case rqBoxStop:
      disconnect();
      break;
    case rqFirmWrite:
      firmware_write(m.Text);
      break;
    default:
      break;
  }
}

bool TIxUsbThread::connect() {
  FHardwareType.clear();
  FFirmwareVersion = 0;
  FConnected = false;
  FFailedReads = 0;
  comm_if = std::make_unique<TIxCommIFDsvbox>();
  comm_if->SetNotify(FNotify.get());
  // Every wait for the box ends when the thread must end, so that the loop (and the join in
  // the destructor) ends within a read time-out, also in the middle of a firmware update.
  comm_if->SetStopFlag(&FTerminated);
  memo(kMemoIfCreated);
  comm_if->SetCommDevice(FDeviceFactory(app_const::BoxSerial()));
  const std::string path = comm_if->GetCommDevice()->GetPath();
  const int32_t ret = comm_if->Open();
  if (ret != 0) {
    // The device's own words go with it ("box busy", "no box answers at ..."), so that the
    // log and the command line say why.
    const std::string why = comm_if->GetCommDevice()->LastErrorText();
    memo(MemoOpenFailed(ret, path) + (why.empty() ? "" : " (" + why + ")"));
    const std::string text = path + (why.empty() ? "" : ": " + why);
    FUi.RunSync([this, &text] { FUi.sync_fail_open(text); });
    release_comm_if();
    return false;
  }
  memo("Device FTDI Open Success. path=" + path);
  comm_if->GetCommDevice()->SetTimeOuts(50, 50);
  memo(kMemoSetTimeOut);
  comm_if->exec_stop();
  comm_if->Purge();
  FHardwareType = comm_if->exec_cmd_get_hwt();
  memo("HardwareType = " + FHardwareType);
  if (FHardwareType.empty()) {
    FUi.RunSync([this] { FUi.sync_fail_boxtype(); });
    release_comm_if();
    return false;
  }
  app_const::SetBoxHardwareType(FHardwareType);
  comm_if->exec_cmd_get_ver(FFirmwareVersion);
  memo("FirmwareVersion = " + std::to_string(FFirmwareVersion));
  if (FFirmwareVersion == 0) {
    FUi.RunSync([this] { FUi.sync_fail_version(); });
    release_comm_if();
    return false;
  }
  app_const::SetBoxFirmwareVersion(FFirmwareVersion);
  FConnected = true;
  return true;
}

void TIxUsbThread::PushMarker(bool start, bool enable_long_record) {
  auto marker = std::make_unique<TIxUsbRxData>();
  marker->ReqStart = start;
  marker->ReqStop = !start;
  marker->Generated = start;
  marker->EnableLongRecord = enable_long_record;
  FQueue.Push(std::move(marker), &FTerminated);
}

void TIxUsbThread::start_capture(bool enable_long_record) {
  comm_if->exec_stop();
  comm_if->exec_comm_setting(0, Option.CommOptions(0));
  comm_if->exec_comm_setting(1, Option.CommOptions(1));
  comm_if->exec_start();
  memo(kMemoStart);
  PushMarker(true, enable_long_record);
  read_line_status();
  FUi.ClearConnectPending();
}

void TIxUsbThread::read_line_status() {
  uint8_t ch1 = 0, ch2 = 0;
  comm_if->read_line_status(ch1, ch2);
  const uint16_t w1 = TIxDSVDataGenerator::Gen_LineStatus(0, ch1);
  const uint16_t w2 = TIxDSVDataGenerator::Gen_LineStatus(1, ch2);
  auto block = std::make_unique<TIxUsbRxData>();
  block->Buffer[0] = static_cast<uint8_t>(w1 & 0xFF);
  block->Buffer[1] = static_cast<uint8_t>(w1 >> 8);
  block->Buffer[2] = static_cast<uint8_t>(w2 & 0xFF);
  block->Buffer[3] = static_cast<uint8_t>(w2 >> 8);
  block->Size = 4;
  block->Generated = true;
  FQueue.Push(std::move(block), &FTerminated);
}

void TIxUsbThread::disconnect() {
  if (!FConnected) return;
  comm_if->exec_stop();
  memo(kMemoStop);
  release_comm_if();
  memo(kMemoDisconnected);
  PushMarker(false, false);
  FUi.ClearConnectPending();
}

void TIxUsbThread::release_comm_if() {
  if (comm_if) {
    comm_if->Close();
    comm_if.reset();
  }
  FConnected = false;
}

void TIxUsbThread::lost_box(int32_t status) {
  memo("Device lost. ret=" + std::to_string(status));
  DebugOut("DSV Error UsbThread device lost, status " + std::to_string(status));
  release_comm_if();
  PushMarker(false, false);
  FUi.RunSync([this] { FUi.sync_fail_start(); });
}

void TIxUsbThread::firmware_write(const std::string& fname) {
  if (FConnected) release_comm_if();
  try {
    if (!connect()) {
      memo(kMemoFirmWriteFail);
      return;
    }
    comm_if->exec_stop();
    comm_if->Purge();
    app_const::SetBoxFirmwareVersion(-1);
    app_const::SetBoxHardwareType("");
    comm_if->firm_write(fname);
  } catch (const std::exception& e) {
    // The update failed half-way: close the connection and say so.
    DebugOut(std::string("DSV Error UsbThread firm_write !!!!!!!!!!!! ") + e.what());
    memo(std::string("Firmware update failed: ") + e.what());
    memo(kMemoFirmWriteFail);
  }
  release_comm_if();
}

}  // namespace ix
