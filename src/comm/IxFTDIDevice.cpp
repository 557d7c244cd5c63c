/*
 * Lists the attached FTDI chips through libftdi and libusb and drives one opened interface.
 * CreateDeviceInfoList builds a process-wide snapshot, one entry per interface, under a shared
 * lock, and GetDeviceInfoDetail copies an entry into a device object by index. OpenBySerial walks
 * the USB devices again, matches the stored serial number including its interface letter, opens
 * that interface and starts a reader thread that strips the status bytes from each USB packet and
 * pushes the payload into the receive FIFO that Read takes from. Close stops the FIFO and joins
 * the reader before closing the handle.
 */
#include "comm/IxFTDIDevice.h"

#include <ftdi.h>
#include <libusb.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "base/IxDebug.h"
#include "comm/IxCommDeviceBasic.h"

namespace ix {
namespace {

// Bit of the line-status byte (second byte of every packet the chip sends) for an overrun.
constexpr uint8_t kLineStatusOverrun = 0x02;
// A USB transfer of the reader returns at least this often, so that closing is prompt.
constexpr unsigned kReaderTransferTimeoutMs = 100;

// The steady clock is used so that a change of the wall clock cannot shorten or stretch the
// one-second spacing of the overrun log lines.
int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A negative libusb code r becomes 1000 - r, so -1 gives 1001; a vanished device maps to the
// dedicated kGone status instead.
int32_t LibusbStatus(int r) { return r == LIBUSB_ERROR_NO_DEVICE ? devstatus::kGone : 1000 - r; }

// One entry of the driver's device list.
struct ListEntry {
  TIxFTDIDeviceInfo Info;
  int32_t Status = 0;  // non-zero when the entry's data could not be read
};

// Function-local statics: one lock and one snapshot shared by every device object in the process.
std::mutex& ListLock() {
  static std::mutex m;
  return m;
}

std::vector<ListEntry>& SnapshotList() {
  static std::vector<ListEntry> list;
  return list;
}

struct FtdiContextDeleter {
  void operator()(ftdi_context* c) const { ftdi_free(c); }
};
using FtdiContextPtr = std::unique_ptr<ftdi_context, FtdiContextDeleter>;

struct DeviceListDeleter {
  void operator()(ftdi_device_list* l) const { ftdi_list_free(&l); }
};
using DeviceListPtr = std::unique_ptr<ftdi_device_list, DeviceListDeleter>;

std::string ContextError(ftdi_context* ctx) {
  const char* s = ftdi_get_error_string(ctx);
  return s ? s : "";
}

// Location as hexadecimal digits: bus number, then each port of the path to the device.
uint32_t BaseLocation(libusb_device* dev) {
  // Each level adds one hexadecimal digit: bus 1 with ports 1 and 2 gives 0x112, which is 274.
  uint32_t loc = libusb_get_bus_number(dev);
  uint8_t ports[8];
  const int n = libusb_get_port_numbers(dev, ports, 8);
  for (int i = 0; i < n; ++i) loc = (loc << 4) | (ports[i] & 0xF);
  return loc;
}

// Reads the entries of one USB device (one per interface). The strings need the device
// opened for a moment; without permission they stay empty and the entry is still listed.
void DescribeDevice(ftdi_context* ctx, libusb_device* dev, std::vector<ListEntry>& out) {
  libusb_device_descriptor d{};
  ListEntry base;
  if (libusb_get_device_descriptor(dev, &d) != 0) {
    base.Status = devstatus::kIoError;
    out.push_back(base);
    return;
  }
  TIxFTDIDeviceInfo& info = base.Info;
  // The serial-string index tells an early BM from an AM chip when both report release 0x200.
  info.DeviceType = TIxFTDIDevice::DeviceTypeFromBcd(d.bcdDevice, d.iSerialNumber != 0);
  info.DeviceID = (static_cast<uint32_t>(d.idVendor) << 16) | d.idProduct;
  // Only the high-speed bit is derived here; bit 0 (opened by some process) is never set by this
  // enumeration.
  if (libusb_get_device_speed(dev) >= LIBUSB_SPEED_HIGH) info.Flags |= 2;
  char description[128] = {};
  char serial[64] = {};
  const int r =
      ftdi_usb_get_strings(ctx, dev, nullptr, 0, description, sizeof description, serial, sizeof serial);
  // A string read failure is kept as the entry's status, and that status is copied into every
  // interface entry below.
  if (r < 0) base.Status = -r;
  const uint32_t loc = BaseLocation(dev);
  const int interfaces = TIxFTDIDevice::InterfaceCount(info.DeviceType);
  for (int i = 0; i < interfaces; ++i) {
    // Each interface starts as a copy of the shared descriptor data, so type, ID and flags are the
    // same for all of them.
    ListEntry e = base;
    if (interfaces > 1) {
      const char letter = static_cast<char>('A' + i);
      if (r >= 0) {
        e.Info.SerialNumber = std::string(serial) + letter;
        e.Info.Description = std::string(description) + " " + letter;
      }
      // The interface number is appended as one more digit: interface A of the device at 0x112
      // gets 0x1121, the 4385 shown in GetText's example.
      e.Info.LocID = (loc << 4) | static_cast<uint32_t>(i + 1);
    } else {
      if (r >= 0) {
        e.Info.SerialNumber = serial;
        e.Info.Description = description;
      }
      e.Info.LocID = loc;
    }
    out.push_back(e);
  }
}

}  // namespace

TIxFTDIDevice::TIxFTDIDevice() { FDeviceTypeText = DeviceTypeName(FDeviceType); }

TIxFTDIDevice::~TIxFTDIDevice() { Close(); }

std::string TIxFTDIDevice::DeviceTypeName(uint32_t device_type) {
  static const char* const kNames[] = {"FT_DEVICE_232BM",   "FT_DEVICE_232AM", "FT_DEVICE_100AX",
                                       "FT_DEVICE_UNKNOWN", "FT_DEVICE_2232C", "FT_DEVICE_232R",
                                       "FT_DEVICE_2232H",   "FT_DEVICE_4232H"};
  return device_type < 8 ? kNames[device_type] : "unknown DeviceID";
}

uint32_t TIxFTDIDevice::DeviceTypeFromBcd(uint16_t bcd_device, bool has_serial_string) {
  switch (bcd_device) {
    case 0x0400:
      return 0;  // 232BM
    case 0x0200:
      return has_serial_string ? 1 : 0;  // an early BM reports 0x200 without a serial string
    case 0x0500:
      return 4;  // 2232C/D
    case 0x0600:
      return 5;  // 232R
    case 0x0700:
      return 6;  // 2232H
    case 0x0800:
      return 7;  // 4232H
    case 0x0900:
      return 8;  // 232H
    case 0x1000:
      return 9;  // X series
    default:
      return 3;  // unknown
  }
}

int TIxFTDIDevice::InterfaceCount(uint32_t device_type) {
  switch (device_type) {
    case 4:
    case 6:
      return 2;
    case 7:
      return 4;
    default:
      return 1;
  }
}

// The context and device list are owned by unique_ptrs, so they are freed on every return path.
int32_t TIxFTDIDevice::CreateDeviceInfoList(uint32_t& count) {
  count = 0;
  FtdiContextPtr ctx(ftdi_new());
  if (!ctx) return devstatus::kIoError;
  ftdi_device_list* raw = nullptr;
  const int n = ftdi_usb_find_all(ctx.get(), &raw, 0, 0);
  DeviceListPtr list(raw);
  if (n < 0) {
    DebugOut("DSV FTDI device list failed: " + ContextError(ctx.get()));
    return -n;
  }
  // The entries are built without the lock and swapped in under it, so GetDeviceInfoDetail never
  // sees a half-built list; on a failing driver list the previous snapshot stays and count is 0.
  std::vector<ListEntry> entries;
  for (ftdi_device_list* p = list.get(); p; p = p->next) DescribeDevice(ctx.get(), p->dev, entries);
  std::lock_guard g(ListLock());
  SnapshotList() = std::move(entries);
  count = static_cast<uint32_t>(SnapshotList().size());
  return 0;
}

// The index is stored before the range check, so even a refused index shows up in GetText.
int32_t TIxFTDIDevice::GetDeviceInfoDetail(int32_t index_of_entry) {
  FIndex = index_of_entry;
  ListEntry e;
  {
    std::lock_guard g(ListLock());
    const auto& list = SnapshotList();
    if (index_of_entry < 0 || static_cast<size_t>(index_of_entry) >= list.size())
      return Fail(devstatus::kNotFound, "no device list entry " + std::to_string(index_of_entry));
    // The entry is copied under the lock and applied after it, so a concurrent
    // CreateDeviceInfoList cannot change it mid-copy.
    e = list[static_cast<size_t>(index_of_entry)];
  }
  SetInfo(e.Info);
  // A non-zero status still fills the object with whatever data the entry holds.
  return e.Status;
}

void TIxFTDIDevice::SetInfo(const TIxFTDIDeviceInfo& info) {
  FFlags = info.Flags;
  // Bit 0 becomes Opened and bit 1 HiSpeed; DeviceTypeName gives "unknown DeviceID" for types 8
  // and 9, which DeviceTypeFromBcd can return.
  FOpened = (FFlags & 1) != 0;
  FHiSpeed = (FFlags & 2) != 0;
  FDeviceType = info.DeviceType;
  FDeviceTypeText = DeviceTypeName(info.DeviceType);
  FDeviceID = info.DeviceID;
  FLocID = info.LocID;
  FSerialNumber = info.SerialNumber;
  FDescription = info.Description;
}

std::string TIxFTDIDevice::GetText() const {
  char flags[16], id[16];
  std::snprintf(flags, sizeof flags, "%08X", FFlags);
  std::snprintf(id, sizeof id, "%08X", FDeviceID);
  return "Index = " + std::to_string(FIndex) + " ,Flags = " + flags + " ,DeviceType = " + FDeviceTypeText +
         " ,DeviceID(VID+PID) = $" + id + " ,LocID = " + std::to_string(FLocID) +
         " ,SerialNumber = " + FSerialNumber + " ,Description = " + FDescription;
}

int32_t TIxFTDIDevice::Fail(int32_t status, const std::string& text) {
  {
    // The reader thread also calls Fail, so the text is written under its own lock.
    std::lock_guard g(FErrorLock);
    FLastError = text;
  }
  DebugOut("DSV FTDI " + text + " (status " + std::to_string(status) + ")");
  return status;
}

int32_t TIxFTDIDevice::FailFtdi(int ret, const char* what) {
  // libftdi reports failures as negative numbers; they are turned positive into a device status,
  // with libftdi's last error text attached.
  return Fail(-ret, std::string(what) + ": " + ContextError(FHandle));
}

std::string TIxFTDIDevice::LastErrorText() const {
  std::lock_guard g(FErrorLock);
  return FLastError;
}

int32_t TIxFTDIDevice::OpenBySerial() {
  // Closing first joins any earlier reader thread and frees its context before a new one is made.
  Close();
  if (FSerialNumber.size() > kMaxSerialLength)
    return Fail(devstatus::kBadPath, "serial number longer than 63 characters: " + FSerialNumber);
  FtdiContextPtr ctx(ftdi_new());
  if (!ctx) return Fail(devstatus::kIoError, "ftdi_new failed");
  ftdi_device_list* raw = nullptr;
  const int n = ftdi_usb_find_all(ctx.get(), &raw, 0, 0);
  DeviceListPtr list(raw);
  if (n < 0) return Fail(-n, "device list failed: " + ContextError(ctx.get()));

  libusb_device* found = nullptr;
  int interface_index = 0;
  // The devices are described again rather than taken from the snapshot, so the match uses the bus
  // as it is now. The entry index inside one device is the interface index, 0 for A.
  for (ftdi_device_list* p = list.get(); p && !found; p = p->next) {
    std::vector<ListEntry> entries;
    DescribeDevice(ctx.get(), p->dev, entries);
    for (size_t i = 0; i < entries.size(); ++i) {
      // Entries whose strings could not be read carry a non-zero status and are skipped even
      // though their serial number is empty.
      if (entries[i].Status == 0 && entries[i].Info.SerialNumber == FSerialNumber) {
        found = p->dev;
        interface_index = static_cast<int>(i);
        break;
      }
    }
  }
  if (!found) return Fail(devstatus::kNotFound, "device not found: " + FSerialNumber);

  // Until ctx is released, the context is still owned by ctx and freed on each early return, which
  // is why FHandle is only cleared there.
  FHandle = ctx.get();
  int r = ftdi_set_interface(FHandle, static_cast<ftdi_interface>(INTERFACE_A + interface_index));
  if (r < 0) {
    const int32_t s = FailFtdi(r, "set interface failed");
    FHandle = nullptr;
    return s;
  }
  r = ftdi_usb_open_dev(FHandle, found);
  if (r < 0) {
    const int32_t s = FailFtdi(r, "open failed");
    FHandle = nullptr;
    return s;
  }
  r = ftdi_set_latency_timer(FHandle, kLatencyTimerMs);
  if (r < 0) {
    const int32_t s = FailFtdi(r, "latency timer failed");
    // Only this failure happens after the USB open, so only here the device is closed before
    // returning.
    ftdi_usb_close(FHandle);
    FHandle = nullptr;
    return s;
  }
  // The stored write time-out, possibly set by SetTimeOuts while closed, takes effect at this
  // point.
  FHandle->usb_write_timeout = static_cast<int>(FWriteTimeOut);
  // From here the context is owned through FHandle and freed by Close.
  ctx.release();
  // The FIFO and overrun counters are reset before the reader starts, since the reader is the only
  // other user of them and starts filling at once.
  FRx.Reset();
  FOverruns = 0;
  FOverrunsLogged = 0;
  FStopReader = false;
  FReader = std::thread([this] { ReaderLoop(); });
  return 0;
}

int32_t TIxFTDIDevice::Close() {
  if (!FHandle) return 0;
  // FRx.Stop wakes a reader waiting on a full buffer; otherwise the join could wait until space
  // appeared. A reader inside a transfer returns within the 100 ms transfer time-out.
  FStopReader = true;
  FRx.Stop();
  if (FReader.joinable()) FReader.join();
  // The handle is closed only after the join, so the reader never uses it while it is being
  // closed.
  const int r = ftdi_usb_close(FHandle);
  int32_t status = 0;
  if (r < 0) status = FailFtdi(r, "close failed");
  ftdi_free(FHandle);
  FHandle = nullptr;
  return status;
}

void TIxFTDIDevice::ReaderLoop() {
  // The packet size decides where the status bytes are; a reported size of 2 or less would leave
  // no payload, so 64 is used instead.
  const int packet = FHandle->max_packet_size > 2 ? static_cast<int>(FHandle->max_packet_size) : 64;
  std::vector<uint8_t> chunk(FChunkSize);
  std::vector<uint8_t> payload;
  payload.reserve(FChunkSize);
  uint64_t overruns = 0;
  while (!FStopReader) {
    // Taken before the transfer starts and handed to Push with the data read during it.
    const uint64_t generation = FRx.Generation();
    int actual = 0;
    const int r =
        libusb_bulk_transfer(FHandle->usb_dev, static_cast<unsigned char>(FHandle->out_ep), chunk.data(),
                             static_cast<int>(chunk.size()), &actual, kReaderTransferTimeoutMs);
    // A time-out is no failure: the transfer may still have delivered bytes in actual, which are
    // handled below.
    if (r < 0 && r != LIBUSB_ERROR_TIMEOUT) {
      const int32_t status = LibusbStatus(r);
      Fail(status, std::string("USB read failed: ") + libusb_error_name(r));
      // The error is stored in the FIFO, so a Read that finds no more data returns this status
      // after the reader has ended.
      FRx.SetError(status);
      return;
    }
    payload.clear();
    // Each packet starts with two status bytes: 130 bytes in packets of 64 split into 64, 64 and
    // 2, giving 62 + 62 + 0 = 124 payload bytes.
    for (int off = 0; off < actual; off += packet) {
      const int len = std::min(packet, actual - off);
      if (len < 2) continue;
      if (chunk[static_cast<size_t>(off) + 1] & kLineStatusOverrun) ++overruns;
      payload.insert(payload.end(), chunk.begin() + off + 2, chunk.begin() + off + len);
    }
    // The running count is published only when it grew, so quiet transfers cost no atomic store or
    // log work.
    if (overruns != FOverruns.load()) NoteOverruns(overruns);
    // A false Push ends the reader, as a stopped FIFO does during Close.
    if (!payload.empty() && !FRx.Push(payload.data(), payload.size(), generation)) return;
  }
}

// Host-side loss must never pass unnoticed: every overrun is counted, and the log gets a line
// when the count grows (at most one a second while it keeps growing).
void TIxFTDIDevice::NoteOverruns(uint64_t total) {
  FOverruns = total;
  const int64_t now = MonotonicMs();
  // The first overrun after an open is logged at once; later growth at most once per second, each
  // line giving the growth since the last line. With 5 logged and 4 more arriving over the next
  // second, the next line reads "4 more, 9 since open".
  if (FOverrunsLogged == 0 || now - FOverrunLogTime >= 1000) {
    DebugOut("DSV FTDI overrun reported by the chip: " + std::to_string(total - FOverrunsLogged) + " more, " +
             std::to_string(total) + " since open");
    FOverrunsLogged = total;
    FOverrunLogTime = now;
  }
}

int32_t TIxFTDIDevice::Purge() {
  if (!FHandle) return Fail(devstatus::kNotOpen, "purge on a closed device");
  const int r = ftdi_tcioflush(FHandle);
  // The host-side FIFO is emptied as well, so data the reader already took from the chip is
  // dropped with the chip's buffers.
  FRx.Clear();
  return r < 0 ? FailFtdi(r, "purge failed") : 0;
}

int32_t TIxFTDIDevice::PurgeRx() {
  if (!FHandle) return Fail(devstatus::kNotOpen, "purge on a closed device");
  const int r = ftdi_tciflush(FHandle);
  FRx.Clear();
  return r < 0 ? FailFtdi(r, "receive purge failed") : 0;
}

int32_t TIxFTDIDevice::PurgeTx() {
  if (!FHandle) return Fail(devstatus::kNotOpen, "purge on a closed device");
  // Only the chip's transmit side is flushed; received data in the FIFO is kept.
  const int r = ftdi_tcoflush(FHandle);
  return r < 0 ? FailFtdi(r, "transmit purge failed") : 0;
}

int32_t TIxFTDIDevice::SetTimeOuts(uint32_t read_timeout, uint32_t write_timeout) {
  // The values are stored even while closed; the write time-out is applied at the next open and
  // the read time-out is used by each Read.
  FReadTimeOut = read_timeout;
  FWriteTimeOut = write_timeout;
  if (!FHandle) return Fail(devstatus::kNotOpen, "time-outs on a closed device");
  FHandle->usb_write_timeout = static_cast<int>(write_timeout);
  return 0;
}

int32_t TIxFTDIDevice::Write(const uint8_t* buffer, uint32_t bytes_to_write, uint32_t& bytes_written) {
  bytes_written = 0;
  if (!FHandle) return Fail(devstatus::kNotOpen, "write on a closed device");
  const int r = ftdi_write_data(FHandle, buffer, static_cast<int>(bytes_to_write));
  if (r < 0) return FailFtdi(r, "write failed");
  bytes_written = static_cast<uint32_t>(r);
  return 0;
}

int32_t TIxFTDIDevice::Read(uint8_t* buffer, uint32_t bytes_to_read, uint32_t& bytes_returned) {
  bytes_returned = 0;
  if (!FHandle) return Fail(devstatus::kNotOpen, "read on a closed device");
  // Pop waits until the requested count arrives or this deadline passes, and may return fewer
  // bytes, even none, on time-out.
  const auto deadline = TIxByteFifo::Clock::now() + std::chrono::milliseconds(FReadTimeOut);
  bytes_returned = static_cast<uint32_t>(FRx.Pop(buffer, bytes_to_read, deadline));
  // The reader's error is reported only when nothing was returned, so data read before the failure
  // is delivered first.
  if (bytes_returned == 0 && FRx.Error() != 0) return FRx.Error();
  return 0;
}

int32_t TIxFTDIDevice::SetUSBParameters(uint32_t dwInTransferSize, uint32_t dwOutTransferSize) {
  if (!FHandle) return Fail(devstatus::kNotOpen, "transfer sizes on a closed device");
  // Rounded down to a multiple of 64, so 1000 becomes 960; sizes below 64 are ignored. The reader
  // sizes its buffer once at its start, so the new size is used from the next open.
  if (dwInTransferSize >= 64) FChunkSize = dwInTransferSize / 64 * 64;  // taken by the next open
  const int r = ftdi_write_data_set_chunksize(FHandle, dwOutTransferSize);
  return r < 0 ? FailFtdi(r, "transfer size failed") : 0;
}

}  // namespace ix
