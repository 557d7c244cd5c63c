#pragma once
// The emulated capture box: the box's side of the command protocol and its capture stream,
// byte for byte. Bytes from the host go in with Receive; the box answers every command with
// exactly the reply length the protocol fixes (a packet with bad framing or checksum, an
// unknown code or a wrong parameter count gets no answer), and while capturing it turns the
// traffic of its scenario into capture words: data words with the parity (bit 11) and framing
// (bit 12) flags, an IDLE_H/IDLE_L pair before a character that follows a gap of 1 ms or more
// on its channel (the time since the channel's last character ended; modem-line changes and
// breaks do not interrupt it), line-status words when modem lines change, break on and off,
// and an overflow word when its bounded capture buffer filled because the host did not read.
//
// Time is box time in nanoseconds, supplied by the owner (real time, or a virtual clock for
// the fast mode): AdvanceTo runs the box up to a time, NextEventTime says when it will next
// do something by itself. Commands run in order; the waits and a slow box delay the ones
// after them. Firmware: after the header command the box takes the raw image bytes, then
// sends a few CR LF text lines and ACK (or NAK: when told to, for an inconsistent header, or
// when the image stops coming for 2 s); a chattering box goes on with a text line every
// 20 ms instead, never answers ACK or NAK and takes no more commands.
// Not thread-safe: one owner drives it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "boxsim/IxBoxConfig.h"
#include "boxsim/protocol/IxBoxPacketParser.h"
#include "boxsim/sources/IxBoxTraffic.h"
#include "comm/IxBoxProtocol.h"

namespace ix {

class TIxBoxEmulator {
 public:
  static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
  static constexpr int64_t kImageTimeoutNs = 2'000'000'000;
  static constexpr int64_t kAnswerLineGapNs = 20'000'000;
  static constexpr int32_t kMaxIdleMs = 0x3FFFFF;

  // The traffic of the config's scenario. Raises TIxFileError when a replay file cannot be read.
  explicit TIxBoxEmulator(const TIxBoxConfig& config);
  // Any other traffic (real serial ports); the config gives identity, buffer and faults.
  TIxBoxEmulator(const TIxBoxConfig& config, std::unique_ptr<TIxTrafficSource> traffic);

  const TIxBoxConfig& Config() const { return FConfig; }

  // Bytes from the host arriving at box time now (the box first runs up to now).
  void Receive(const uint8_t* data, size_t n, int64_t now);
  // Runs the box up to box time now; time never goes back.
  void AdvanceTo(int64_t now) { Run(now, SIZE_MAX); }
  // Runs the box up to `limit` but stops as soon as `out_bytes` wait for the host; box time is
  // then that of the last thing the box did. The fast mode reads with it, one step per read
  // instead of one per character.
  void AdvanceUntil(int64_t limit, size_t out_bytes) { Run(limit, out_bytes); }
  int64_t Now() const { return FNow; }
  // When the box will next produce output or finish a command by itself; kNever if idle.
  int64_t NextEventTime();

  size_t OutputSize() const { return FOut.size() - FOutHead; }
  size_t TakeOutput(uint8_t* buf, size_t n);
  // The chip's purge: what waits to go to the host is discarded.
  void Purge() {
    FOut.clear();
    FOutHead = 0;
  }

  bool Started() const { return FStarted; }
  // A firmware image is coming in (after its header, until it is complete or given up).
  bool ReceivingImage() const { return FFirm == TFirmState::Receiving; }
  const TIxLineFormat& Format(int ch) const { return FFormats[static_cast<size_t>(ch & 1)]; }
  uint8_t ModemLines(int ch) const { return FModem[static_cast<size_t>(ch & 1)]; }
  // Times the capture buffer overflowed, and capture words lost to it.
  uint64_t Overflows() const { return FOverflows; }
  uint64_t LostWords() const { return FLostWords; }
  uint64_t RejectedPackets() const { return FParser.Rejected(); }
  // The last firmware image received completely.
  const std::vector<uint8_t>& FirmwareImage() const { return FImage; }

 private:
  struct TChunk {
    int64_t Time;
    std::vector<uint8_t> Bytes;
    size_t Pos = 0;
  };
  struct TPending {
    int64_t Arrival;
    TIxBoxPacket Packet;
  };
  struct TDelayed {
    int64_t Time;
    std::string Bytes;
  };
  struct TWaitIo {
    uint32_t Adr;
    uint8_t Mask;
    uint8_t Exp;
    int64_t Deadline;
  };
  enum class TFirmState : uint8_t { None, Receiving };

  void Run(int64_t limit, size_t out_bytes);
  void ParseInput();
  int64_t Due(const TPending& p) const;
  void Execute(const TIxBoxPacket& p, int64_t t);
  void OnEvent(const TIxBoxEvent& e);
  void FinishImage(int64_t t);
  void AbortImage(int64_t t);
  void CheckWaitIo(int64_t t);

  void Reply(const std::string& bytes);
  void ReplyOk(bool ok) { Reply(ok ? "OK" : "NG"); }
  void Schedule(int64_t t, const std::string& bytes);
  // Capture words go out together or not at all (an idle pair is never split); a group that
  // does not fit the buffer is lost and an overflow word goes out before the next one.
  void Emit(const uint16_t* words, size_t n);
  void EmitOne(uint16_t w) { Emit(&w, 1); }
  uint8_t IoRead(uint32_t adr) const;
  void OutputCounter32(uint32_t num_bytes);

  TIxBoxConfig FConfig;
  std::unique_ptr<TIxTrafficSource> FTraffic;
  TIxBoxPacketParser FParser;
  int64_t FNow = 0;
  std::deque<TChunk> FIn;
  std::optional<TPending> FPending;
  int64_t FBusyUntil = 0;
  std::optional<TWaitIo> FWaitIo;
  std::deque<TDelayed> FDelayed;
  // Bytes waiting for the host: FOut from FOutHead on (taken bytes are dropped in bulk).
  std::vector<uint8_t> FOut;
  size_t FOutHead = 0;

  bool FStarted = false;
  std::array<TIxLineFormat, 2> FFormats{};
  std::array<int64_t, 2> FCharNs{FFormats[0].CharNs(), FFormats[1].CharNs()};  // follows FFormats
  std::array<uint8_t, 2> FModem{};
  std::array<int64_t, 2> FLastEnd{};
  bool FOverflowPending = false;
  uint64_t FOverflows = 0;
  uint64_t FLostWords = 0;

  std::unordered_map<uint32_t, uint8_t> FMemory;
  std::unordered_map<uint32_t, uint8_t> FIo;
  int64_t FTickBase = 0;
  uint16_t FCounter16 = 0;
  bool FCounter16High = false;
  uint32_t FCounter32 = 0;
  int FCounter32Byte = 0;

  TFirmState FFirm = TFirmState::None;
  uint32_t FImageExpected = 0;
  bool FHeaderOk = false;
  int64_t FChatterNext = kNever;  // box time of the next endless text line
  uint64_t FChatterLines = 0;
  int64_t FImageLast = 0;
  std::vector<uint8_t> FImageBuf;
  std::vector<uint8_t> FImage;
};

}  // namespace ix
