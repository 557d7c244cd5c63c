/*
 * Steps the emulated box through box time as a discrete-event loop. Host bytes are queued as
 * timestamped chunks and parsed into at most one pending command at a time, or copied into a
 * firmware image. Run then repeatedly takes the earliest due item among a scheduled reply, an
 * I/O-wait deadline, the pending command, the next traffic event, the image timeout and the next
 * chatter line. Replies and capture words share one output buffer that the host drains with
 * TakeOutput, and capture words are limited by the configured buffer size. FBusyUntil holds each
 * command back until the one before it has finished.
 */
#include "boxsim/protocol/IxBoxEmulator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ix {
namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kUs = 1'000;
constexpr char kAck = static_cast<char>(box::kAck);
constexpr char kNak = static_cast<char>(box::kNak);

// Little-endian reads of a packet's parameters.
struct TParams {
  const std::vector<uint8_t>& p;
  uint8_t U8(size_t at) const { return p[at]; }
  // Little-endian: bytes 0x34, 0x12 give 0x1234. Execute checks the parameter count before any
  // read.
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(p[at] | (p[at + 1] << 8)); }
  uint32_t U32(size_t at) const {
    return static_cast<uint32_t>(p[at]) | (static_cast<uint32_t>(p[at + 1]) << 8) |
           (static_cast<uint32_t>(p[at + 2]) << 16) | (static_cast<uint32_t>(p[at + 3]) << 24);
  }
};

std::string Le16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

}  // namespace

TIxBoxEmulator::TIxBoxEmulator(const TIxBoxConfig& config)
    : FConfig(config), FTraffic(std::make_unique<TIxBoxTraffic>(config)) {}

TIxBoxEmulator::TIxBoxEmulator(const TIxBoxConfig& config, std::unique_ptr<TIxTrafficSource> traffic)
    : FConfig(config), FTraffic(std::move(traffic)) {}

void TIxBoxEmulator::Receive(const uint8_t* data, size_t n, int64_t now) {
  AdvanceTo(now);
  if (FConfig.Mute || n == 0) return;
  // Stamped with FNow rather than now, because AdvanceTo never moves time back. A mute box
  // discards all input, so it never answers.
  FIn.push_back(TChunk{FNow, std::vector<uint8_t>(data, data + n)});
  // Runs again so that a command already due at FNow executes in this call.
  AdvanceTo(FNow);
}

size_t TIxBoxEmulator::TakeOutput(uint8_t* buf, size_t n) {
  const size_t take = std::min(n, OutputSize());
  if (take > 0) std::memcpy(buf, FOut.data() + FOutHead, take);
  FOutHead += take;
  // When everything is taken the buffer is reset. Otherwise consumed bytes are erased only once 64
  // KiB have piled up at the front, which keeps small reads cheap while the vector stays bounded.
  if (FOutHead == FOut.size()) {
    FOut.clear();
    FOutHead = 0;
  } else if (FOutHead >= 65536) {
    FOut.erase(FOut.begin(), FOut.begin() + static_cast<std::ptrdiff_t>(FOutHead));
    FOutHead = 0;
  }
  return take;
}

int64_t TIxBoxEmulator::Due(const TPending& p) const {
  // kNever while a WaitIo or a chattering box keeps the box busy; the command then waits for
  // CheckWaitIo or the deadline to set FBusyUntil. Example: arrival at 5 ms, busy until 8 ms and
  // slow=2 give a due time of 10 ms.
  if (FBusyUntil == kNever) return kNever;
  return std::max(p.Arrival, FBusyUntil) + FConfig.SlowMs * kMs;
}

// Moves input into the next pending command, or into the firmware image while one is due.
void TIxBoxEmulator::ParseInput() {
  // Parses at most one command ahead. While FPending holds a packet no more bytes are consumed, so
  // each later command keeps its own arrival time.
  while (!FPending && !FIn.empty()) {
    TChunk& c = FIn.front();
    if (FFirm == TFirmState::Receiving) {
      // Takes only as many bytes as the image still lacks; the rest of the chunk stays for the
      // command parser.
      const size_t take =
          std::min(static_cast<size_t>(FImageExpected) - FImageBuf.size(), c.Bytes.size() - c.Pos);
      FImageBuf.insert(FImageBuf.end(), c.Bytes.begin() + static_cast<std::ptrdiff_t>(c.Pos),
                       c.Bytes.begin() + static_cast<std::ptrdiff_t>(c.Pos + take));
      c.Pos += take;
      // The 2 s image timeout counts from the arrival of the newest image byte.
      FImageLast = std::max(FImageLast, c.Time);
      // FinishImage resets FFirm to None, so the loop goes on parsing commands from the same
      // chunk.
      if (FImageBuf.size() == FImageExpected) FinishImage(FImageLast);
    } else {
      while (c.Pos < c.Bytes.size()) {
        if (FParser.Feed(c.Bytes[c.Pos++])) {
          // The command keeps its chunk's arrival time, which Due starts from.
          FPending = TPending{c.Time, FParser.Packet()};
          break;
        }
      }
    }
    // A partly consumed chunk stays queued, with Pos marking where parsing resumes.
    if (c.Pos == c.Bytes.size()) FIn.pop_front();
  }
}

int64_t TIxBoxEmulator::NextEventTime() {
  // Parses first so that a newly completed command counts. Traffic is considered only while
  // capturing has started.
  ParseInput();
  int64_t t = kNever;
  if (FPending) t = std::min(t, Due(*FPending));
  if (FStarted) {
    if (const TIxBoxEvent* e = FTraffic->Peek()) t = std::min(t, e->Time);
  }
  if (!FDelayed.empty()) t = std::min(t, FDelayed.front().Time);
  if (FWaitIo) t = std::min(t, FWaitIo->Deadline);
  if (FFirm == TFirmState::Receiving) t = std::min(t, FImageLast + kImageTimeoutNs);
  // FChatterNext is kNever unless the box is chattering.
  return std::min(t, FChatterNext);
}

void TIxBoxEmulator::Run(int64_t now, size_t out_bytes) {
  // Clamped so box time never goes back.
  now = std::max(now, FNow);
  for (;;) {
    // With AdvanceUntil this returns as soon as enough output waits, leaving FNow at the last
    // event run rather than at the limit.
    if (OutputSize() >= out_bytes) return;
    ParseInput();
    const int64_t t_delayed = FDelayed.empty() ? kNever : FDelayed.front().Time;
    const int64_t t_wait = FWaitIo ? FWaitIo->Deadline : kNever;
    const int64_t t_cmd = FPending ? Due(*FPending) : kNever;
    const TIxBoxEvent* ev = FStarted ? FTraffic->Peek() : nullptr;
    const int64_t t_traffic = ev ? ev->Time : kNever;
    const int64_t t_image = FFirm == TFirmState::Receiving ? FImageLast + kImageTimeoutNs : kNever;
    const int64_t t = std::min({t_delayed, t_wait, t_cmd, t_traffic, t_image, FChatterNext});
    // When nothing is queued every time is kNever, and the loop ends; events later than now stay
    // queued.
    if (t > now || t == kNever) break;
    // An event stamped earlier than FNow runs at FNow, so the clock stays monotonic.
    FNow = std::max(FNow, t);
    // Ties go in this order: chatter, scheduled reply, wait deadline, command, traffic, then the
    // image timeout as the only case left. A scheduled OK that falls at the same time as the next
    // command's due time therefore goes out first.
    if (t == FChatterNext) {
      Reply("BUSY " + std::to_string(++FChatterLines) + "\r\n");
      FChatterNext += kAnswerLineGapNs;
    } else if (t == t_delayed) {
      const std::string bytes = std::move(FDelayed.front().Bytes);
      FDelayed.pop_front();
      Reply(bytes);
    } else if (t == t_wait) {
      // The deadline passed without the condition holding: the box answers NG and takes commands
      // again from t.
      FWaitIo.reset();
      FBusyUntil = t;
      ReplyOk(false);
    } else if (t == t_cmd) {
      // Cleared before Execute so that ParseInput can take the next command on the next pass.
      const TIxBoxPacket packet = std::move(FPending->Packet);
      FPending.reset();
      Execute(packet, t);
    } else if (t == t_traffic) {
      // The event is copied before Pop so OnEvent does not use the peeked pointer after it.
      const TIxBoxEvent e = *ev;
      FTraffic->Pop();
      OnEvent(e);
    } else {
      // Only the image timeout is left here: t equals FImageLast plus 2 s.
      AbortImage(t);
    }
  }
  // Reached only when nothing more is due by now, so the box clock moves to now.
  FNow = now;
}

void TIxBoxEmulator::Reply(const std::string& bytes) { FOut.insert(FOut.end(), bytes.begin(), bytes.end()); }

void TIxBoxEmulator::Schedule(int64_t t, const std::string& bytes) {
  // upper_bound keeps replies with equal times in the order they were scheduled.
  auto it = std::upper_bound(FDelayed.begin(), FDelayed.end(), t,
                             [](int64_t v, const TDelayed& d) { return v < d.Time; });
  FDelayed.insert(it, TDelayed{t, bytes});
}

void TIxBoxEmulator::Emit(const uint16_t* words, size_t n) {
  // Counts the pending overflow word too. Example: with a 32768-byte buffer and 32764 bytes
  // waiting, 2 words plus the overflow word need 6 bytes and are lost. Reply bytes waiting in FOut
  // count against the buffer as well.
  const size_t needed = 2 * (n + (FOverflowPending ? 1 : 0));
  if (OutputSize() + needed > static_cast<size_t>(FConfig.BufferBytes)) {
    // One overflow is counted for each run of lost groups, while every lost word adds to
    // FLostWords.
    if (!FOverflowPending) ++FOverflows;
    FOverflowPending = true;
    FLostWords += n;
    return;
  }
  auto put = [this](uint16_t w) {
    FOut.push_back(static_cast<uint8_t>(w & 0xFF));
    FOut.push_back(static_cast<uint8_t>(w >> 8));
  };
  // The overflow word 0xE000 goes out just before the first group that fits after a loss.
  if (FOverflowPending) put(0xE000);
  FOverflowPending = false;
  for (size_t i = 0; i < n; ++i) put(words[i]);
}

uint8_t TIxBoxEmulator::IoRead(uint32_t adr) const {
  // Modem registers read the line state that traffic events set, not FIo; addresses never written
  // read 0.
  if (adr == box::kIoModemLinesCh1) return FModem[0];
  if (adr == box::kIoModemLinesCh2) return FModem[1];
  auto it = FIo.find(adr);
  return it == FIo.end() ? 0 : it->second;
}

void TIxBoxEmulator::CheckWaitIo(int64_t t) {
  // Answers OK once the masked value equals Exp. Otherwise the wait stays until a line-status
  // event or its deadline.
  if (!FWaitIo || (IoRead(FWaitIo->Adr) & FWaitIo->Mask) != FWaitIo->Exp) return;
  FWaitIo.reset();
  FBusyUntil = t;
  ReplyOk(true);
}

void TIxBoxEmulator::OnEvent(const TIxBoxEvent& e) {
  const size_t ch = (e.Kind == TBoxEventKind::bekLineStatus ? e.Line : e.Line >> 1) & 1;
  const uint16_t chbits = static_cast<uint16_t>(ch << 11);
  switch (e.Kind) {
    case TBoxEventKind::bekChar: {
      uint16_t words[8];
      size_t n = 0;
      // The gap runs from the channel's previous character end to this character's start, in whole
      // milliseconds. A 5.7 ms gap gives 5, and anything under 1 ms gives no idle pair.
      const int64_t start = e.Time - FCharNs[ch];
      int64_t gap_ms = (start - FLastEnd[ch]) / kMs;
      // Each idle pair carries up to kMaxIdleMs, split into 11-bit high and low halves. Three
      // pairs fit beside the data word in eight slots, and any remaining gap is not reported.
      while (gap_ms > 0 && n + 3 <= 8) {
        const auto part = static_cast<uint16_t>(std::min<int64_t>(gap_ms, kMaxIdleMs));
        words[n++] = static_cast<uint16_t>(0x2000 | chbits | ((part >> 11) & 0x7FF));
        words[n++] = static_cast<uint16_t>(0x4000 | chbits | (part & 0x7FF));
        gap_ms -= std::min<int64_t>(gap_ms, kMaxIdleMs);
      }
      words[n++] = static_cast<uint16_t>(((e.Line ^ 1) << 8) | (e.FramingError ? 0x1000 : 0) |
                                         (e.ParityError ? 0x0800 : 0) | e.Value);
      // max keeps the channel's last end from moving back.
      FLastEnd[ch] = std::max(FLastEnd[ch], e.Time);
      Emit(words, n);
      break;
    }
    case TBoxEventKind::bekLineStatus:
      // Only the low six bits are kept, and a WaitIo on a modem register may be waiting for this
      // change.
      FModem[ch] = e.Value & 0x3F;
      EmitOne(static_cast<uint16_t>(0x6000 | chbits | FModem[ch]));
      CheckWaitIo(e.Time);
      break;
    case TBoxEventKind::bekBreakOn:
      EmitOne(static_cast<uint16_t>(0xE100 | (e.Line ^ 1)));
      break;
    case TBoxEventKind::bekBreakOff:
      EmitOne(static_cast<uint16_t>(0xE200 | (e.Line ^ 1)));
      break;
    case TBoxEventKind::bekOverrun:
      // The receiver lost characters: the same word as a full capture buffer.
      if (!FOverflowPending) {
        ++FOverflows;
        EmitOne(0xE000);
      }
      break;
  }
}

void TIxBoxEmulator::OutputCounter32(uint32_t num_bytes) {
  uint32_t done = 0;
  // Stops short of the buffer limit by 10 bytes, which is four words plus a possible overflow
  // word, so every group that is started fits.
  for (; done < num_bytes && OutputSize() + 10 <= static_cast<size_t>(FConfig.BufferBytes); ++done) {
    // Sends the counter low byte first, one byte on all four lines at a time. Example: 0x01020304
    // gives 04, 03, 02, 01, and then the counter is 0x01020305.
    const auto b = static_cast<uint8_t>(FCounter32 >> (8 * FCounter32Byte));
    if (++FCounter32Byte == 4) {
      FCounter32Byte = 0;
      ++FCounter32;
    }
    uint16_t words[4];
    for (int line = 0; line < 4; ++line) words[line] = static_cast<uint16_t>(((line ^ 1) << 8) | b);
    Emit(words, 4);
  }
  if (done == num_bytes) return;
  // The rest cannot fit the buffer: it is lost as it would be in the box, and the counter
  // moves on as if it had gone out.
  const uint64_t rest = num_bytes - done;
  if (!FOverflowPending) ++FOverflows;
  FOverflowPending = true;
  FLostWords += 4 * rest;
  // Example: at byte 3 with 6 bytes lost, total is 9, which advances the counter by 2 and leaves
  // it at byte 1.
  const uint64_t total = FCounter32Byte + rest;
  FCounter32 += static_cast<uint32_t>(total / 4);
  FCounter32Byte = static_cast<int>(total % 4);
}

void TIxBoxEmulator::Execute(const TIxBoxPacket& packet, int64_t t) {
  // An unknown code or a wrong parameter count gets no answer.
  const box::TCommand* command = box::FindCommand(packet.Cmd);
  if (!command) return;
  const int expected = command->Params;
  const size_t n = packet.Params.size();
  if (expected != box::kByLength && n != static_cast<size_t>(expected)) return;
  const TParams p{packet.Params};
  // Length-carrying commands have a 6-byte head whose 16-bit length at offset 4 must match the
  // data after it. Example: a MemWr of 3 bytes has 9 parameters.
  if (expected == box::kByLength && (n < 6 || n != 6u + p.U16(4))) return;

  switch (packet.Cmd) {
    case box::kCmdStart:
      FStarted = true;
      // The new capture starts without a leftover overflow word, and each channel's gap is
      // measured from the start time t.
      FOverflowPending = false;
      FTraffic->Start(t, FFormats);
      for (int ch = 0; ch < 2; ++ch) {
        FModem[static_cast<size_t>(ch)] = FTraffic->InitialModemLines(ch);
        FLastEnd[static_cast<size_t>(ch)] = t;
      }
      ReplyOk(true);
      break;
    case box::kCmdStop:
      // Stop sends no reply.
      FStarted = false;
      FTraffic->Stop();
      break;
    case box::kCmdCommSetting: {  // channel settings
      const uint8_t ch = p.U8(0);
      TIxLineFormat f;
      f.Speed = static_cast<int32_t>(p.U32(1));
      f.DataBits = p.U8(5);
      f.Parity = p.U8(6);
      f.StopBits = p.U8(7);
      // The traffic source may also refuse a format. FFormats and the character time change only
      // when every check passes; otherwise the reply is NG.
      const bool valid = ch <= 1 && f.Speed > 0 && f.Speed <= 0x3FFFFF && f.DataBits >= 5 &&
                         f.DataBits <= 8 && f.Parity <= 2 && f.StopBits >= 1 && f.StopBits <= 2 &&
                         FTraffic->SetFormat(ch, f);
      if (valid) {
        FFormats[ch] = f;
        FCharNs[ch] = f.CharNs();
      }
      ReplyOk(valid);
      break;
    }
    case box::kCmdFirmHeader: {  // firmware header; the raw image follows
      const uint32_t adr1 = p.U32(0), adr2 = p.U32(6);
      const uint16_t len1 = p.U16(4), len2 = p.U16(10);
      // The header counts as consistent only with the fixed addresses and a second length 2048
      // below the first. The image is taken either way and judged in FinishImage.
      FHeaderOk = adr1 == box::kFirmAdr1 && adr2 == box::kFirmAdr2 && len1 >= 2048 && len2 == len1 - 2048;
      FImageExpected = len1;
      FImageBuf.clear();
      FImageLast = t;
      ReplyOk(true);
      // A zero-length image finishes at once; otherwise the following len1 bytes go into the
      // image.
      if (len1 == 0)
        FinishImage(t);
      else
        FFirm = TFirmState::Receiving;
      break;
    }
    case box::kCmdTestC16Reset:
      FCounter16 = p.U16(0);
      FCounter16High = false;
      break;
    case box::kCmdTestC16Out: {
      const uint8_t ch = p.U8(0);
      const uint16_t count = p.U16(1);
      // Emits the low byte, then the high byte, then advances the counter: 0x1234 gives 34, 12,
      // and the counter becomes 0x1235. A channel above 1 still advances the counter but emits
      // nothing.
      for (uint32_t i = 0; i < count; ++i) {
        const auto b = static_cast<uint8_t>(FCounter16High ? FCounter16 >> 8 : FCounter16 & 0xFF);
        if (FCounter16High) ++FCounter16;
        FCounter16High = !FCounter16High;
        if (ch <= 1) EmitOne(static_cast<uint16_t>((((2 * ch) ^ 1) << 8) | b));
      }
      break;
    }
    case box::kCmdTestLsOut:
      if (p.U8(0) <= 1) EmitOne(static_cast<uint16_t>(0x6000 | (p.U8(0) << 11) | (p.U8(1) & 0x3F)));
      break;
    case box::kCmdTestWaitMsec:
      // Only delays later commands; unlike WaitMsec it sends nothing back.
      FBusyUntil = t + p.U16(0) * kMs;
      break;
    case box::kCmdTestC32Reset:
      FCounter32 = p.U32(0);
      FCounter32Byte = 0;
      break;
    case box::kCmdTestC32OutAll:
      OutputCounter32(p.U32(0));
      break;
    case box::kCmdGetHwt: {
      // Cut or padded with NUL bytes to exactly kHwtLength.
      std::string hwt = FConfig.HardwareType.substr(0, box::kHwtLength);
      hwt.resize(box::kHwtLength, '\0');
      Reply(hwt);
      break;
    }
    case box::kCmdGetVer:
      Reply(Le16(FConfig.FirmwareVersion));
      break;
    case box::kCmdMemRd: {
      const uint32_t adr = p.U32(0);
      // Memory that was never written reads as zero.
      std::string data(p.U16(4), '\0');
      for (size_t i = 0; i < data.size(); ++i) {
        auto it = FMemory.find(adr + static_cast<uint32_t>(i));
        if (it != FMemory.end()) data[i] = static_cast<char>(it->second);
      }
      Reply(data);
      break;
    }
    case box::kCmdMemWr: {
      const uint32_t adr = p.U32(0);
      // Data starts after the 6-byte head, and the address arithmetic wraps at 32 bits.
      for (size_t i = 6; i < n; ++i) FMemory[adr + static_cast<uint32_t>(i - 6)] = packet.Params[i];
      ReplyOk(true);
      break;
    }
    case box::kCmdIoRd:
      Reply(std::string(1, static_cast<char>(IoRead(p.U32(0)))));
      break;
    case box::kCmdIoWr: {
      const uint32_t adr = p.U32(0);
      // The modem registers are read-only.
      if (adr != box::kIoModemLinesCh1 && adr != box::kIoModemLinesCh2) FIo[adr] = p.U8(4);
      ReplyOk(true);
      break;
    }
    case box::kCmdWaitIo:
      // The box stays busy until the condition holds or the deadline passes. If the condition
      // already holds, CheckWaitIo answers OK at once.
      FWaitIo = TWaitIo{p.U32(0), p.U8(4), p.U8(5), t + p.U16(6) * kMs};
      FBusyUntil = kNever;
      CheckWaitIo(t);
      break;
    case box::kCmdWaitUsec:
      FBusyUntil = t + p.U16(0) * kUs;
      // The OK is scheduled for the end of the wait, so it reaches the host only when the wait is
      // over.
      Schedule(FBusyUntil, "OK");
      break;
    case box::kCmdWaitMsec:
      FBusyUntil = t + p.U16(0) * kMs;
      Schedule(FBusyUntil, "OK");
      break;
    case box::kCmdJump:
      ReplyOk(true);
      break;
    case box::kCmdTickClr:
      FTickBase = t;
      ReplyOk(true);
      break;
    case box::kCmdTickGet:
      // Milliseconds since the last TickClr, taken modulo 65536 and sent little-endian.
      Reply(Le16(static_cast<uint16_t>(((t - FTickBase) / kMs) & 0xFFFF)));
      break;
    default:
      break;
  }
}

// The box programs the image and reports on it line by line, then acknowledges.
void TIxBoxEmulator::FinishImage(int64_t t) {
  FFirm = TFirmState::None;
  FImage = FImageBuf;
  std::vector<std::string> lines;
  // The nak option forces a NAK, and the report then says VERIFY NG.
  bool ok = FHeaderOk && !FConfig.Nak;
  if (!FHeaderOk) {
    lines.push_back("SIZE NG");
  } else {
    uint32_t sum = 0;
    // A 32-bit byte sum that wraps, printed as 8 hex digits.
    for (uint8_t b : FImage) sum += b;
    char sum_text[16];
    std::snprintf(sum_text, sizeof sum_text, "%08X", sum);
    lines.push_back("ERASE OK");
    lines.push_back("WRITE " + std::to_string(FImage.size()) + " BYTES");
    lines.push_back(std::string("SUM ") + sum_text);
    lines.push_back(ok ? "VERIFY OK" : "VERIFY NG");
  }
  // Each line goes 20 ms after the one before. Four lines from t leave at t+20 through t+80 ms,
  // and ACK or NAK follows at t+100 ms.
  int64_t when = t;
  for (const std::string& line : lines) {
    when += kAnswerLineGapNs;
    Schedule(when, line + "\r\n");
  }
  when += kAnswerLineGapNs;
  if (FConfig.Chatter) {
    // The box hangs in its report: text without end, no answer, no further command.
    FChatterNext = when;
    FBusyUntil = kNever;
    return;
  }
  Schedule(when, std::string(1, ok ? kAck : kNak));
  // Commands wait until the ACK or NAK; max keeps any later busy time.
  FBusyUntil = std::max(FBusyUntil, when);
}

void TIxBoxEmulator::AbortImage(int64_t t) {
  FFirm = TFirmState::None;
  FImageBuf.clear();
  // TIMEOUT at t and NAK 20 ms later; commands resume after the NAK.
  Schedule(t, "TIMEOUT\r\n");
  Schedule(t + kAnswerLineGapNs, std::string(1, kNak));
  FBusyUntil = std::max(FBusyUntil, t + kAnswerLineGapNs);
}

}  // namespace ix
