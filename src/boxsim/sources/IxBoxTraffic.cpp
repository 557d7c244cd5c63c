/*
 * Produces the emulated box's line traffic by merging independent lanes, each producing
 * time-ordered events for one channel or one line. Start builds the lanes a scenario needs and
 * resets one queue, end flag and head time per lane. Peek refills empty queues on demand, picks
 * the lane whose first event is earliest and remembers it in FNext, so the following Pop removes
 * exactly that event and refills only that lane. Each lane keeps its own clock, so lanes never
 * coordinate with each other and may overlap in time.
 */
#include "boxsim/sources/IxBoxTraffic.h"

#include <algorithm>
#include <fstream>
#include <limits>

#include "base/IxError.h"
#include "boxsim/sources/IxModbusTraffic.h"
#include "capture/IxDSVDataDecoder.h"
#include "capture/IxSjis.h"

namespace ix {

// One source of events in its own time order (a channel's dialogue, a line's flood).
// Refill appends the next events, never earlier than those it gave before, and returns false
// once the lane has nothing more to give.
class TIxTrafficLane {
 public:
  // The character length and data mask are computed once per channel; the seed passes through a
  // multiply and an add before it seeds FRandom.
  TIxTrafficLane(int64_t t0, const std::array<TIxLineFormat, 2>& formats, uint32_t seed)
      : FTime(t0),
        FFormats(formats),
        FCharNs{formats[0].CharNs(), formats[1].CharNs()},
        FMask{formats[0].DataMask(), formats[1].DataMask()},
        FRandom(seed * 2654435761u + 0x9E3779B9u) {}
  virtual ~TIxTrafficLane() = default;
  // FillLane calls this repeatedly while the queue stays empty, so a call that returns true but
  // adds nothing (a replay chunk of skipped words) is simply followed by another.
  virtual bool Refill(std::deque<TIxBoxEvent>& out) = 0;

 protected:
  static constexpr int64_t kMs = 1'000'000;

  uint32_t Random() { return FRandom.Next(); }
  int64_t RandomMs(int lo, int hi) { return FRandom.Ms(lo, hi); }

  void Byte(std::deque<TIxBoxEvent>& out, int line, uint8_t b, bool parity_error, bool framing_error) {
    const auto ch = static_cast<size_t>(line >> 1);
    const TIxLineFormat& f = FFormats[ch];
    FTime += FCharNs[ch];
    TIxBoxEvent e;
    e.Time = FTime;
    e.Kind = TBoxEventKind::bekChar;
    e.Line = static_cast<uint8_t>(line);
    e.Value = static_cast<uint8_t>(b & FMask[ch]);
    e.ParityError = parity_error && f.Parity != 0;
    e.FramingError = framing_error;
    out.push_back(e);
  }
  // Characters back to back, with the rare line errors of a real line.
  void Text(std::deque<TIxBoxEvent>& out, int line, const std::string& bytes) {
    for (char c : bytes) {
      // One draw decides both errors, one residue in 400 for parity and one in 500 for framing;
      // they never fall on the same character, since the first needs r % 100 == 7 and the second r
      // % 100 == 11.
      const uint32_t r = Random();
      Byte(out, line, static_cast<uint8_t>(c), r % 400 == 7, r % 500 == 11);
    }
  }
  // Stamps the channel's modem-line levels at the current lane time without moving the clock; only
  // the low six bits are kept.
  void Lines(std::deque<TIxBoxEvent>& out, int ch, uint8_t bits) {
    TIxBoxEvent e;
    e.Time = FTime;
    e.Kind = TBoxEventKind::bekLineStatus;
    e.Line = static_cast<uint8_t>(ch);
    e.Value = static_cast<uint8_t>(bits & 0x3F);
    out.push_back(e);
  }
  // The on event takes the current time; the clock then moves by duration, which stamps the off
  // event and also delays everything the lane emits next.
  void Break(std::deque<TIxBoxEvent>& out, int line, int64_t duration) {
    TIxBoxEvent e;
    e.Line = static_cast<uint8_t>(line);
    e.Time = FTime;
    e.Kind = TBoxEventKind::bekBreakOn;
    out.push_back(e);
    FTime += duration;
    e.Time = FTime;
    e.Kind = TBoxEventKind::bekBreakOff;
    out.push_back(e);
  }
  void Wait(int64_t ns) { FTime += ns; }

  // The lane clock in box nanoseconds; every helper stamps from it and only moves it forward, so a
  // lane's events come out in non-decreasing time.
  int64_t FTime;
  std::array<TIxLineFormat, 2> FFormats;
  // Per channel, worked out once: the length of a character and the data mask.
  std::array<int64_t, 2> FCharNs;
  std::array<uint8_t, 2> FMask;

 private:
  TIxXorShift32 FRandom;
};

namespace {

// A string that Utf8ToSjis gives no value for becomes a single question mark.
std::string Sjis(const char* utf8) {
  auto s = Utf8ToSjis(utf8);
  return s ? *s : std::string("?");
}

// CH1: a terminal asks, a device answers; text with CR LF line ends, part of it Shift_JIS.
class TDialogueLane : public TIxTrafficLane {
 public:
  using TIxTrafficLane::TIxTrafficLane;

  bool Refill(std::deque<TIxBoxEvent>& out) override {
    // Built on the first call, when the Sjis conversions run.
    static const std::vector<std::pair<std::string, std::string>> kExchanges = {
        {"ID?\r\n", "SENTROVA DEMO UNIT 2\r\n"},
        {"STATUS?\r\n", "STATUS RUN TEMP=23.5C\r\n"},
        {"NAME?\r\n", "NAME=" + Sjis("第二工場 ポンプ3") + "\r\n"},
        {"MSG?\r\n", Sjis("運転中：異常なし") + "\r\n"},
        {"SET SPEED 1200\r\n", "OK\r\n"},
        {"ALARM?\r\n", Sjis("警報 0件") + "\r\n"},
    };
    const auto& [request, response] = kExchanges[FStep % kExchanges.size()];
    Wait(RandomMs(150, 400));
    Text(out, 0, request);
    Wait(RandomMs(10, 40));
    Text(out, 1, response);
    if (++FStep % 7 == 0) {
      Wait(RandomMs(20, 60));
      Break(out, 1, RandomMs(80, 150));
    }
    return true;
  }

 private:
  size_t FStep = 0;
};

// CH2: binary request/response frames (address, function, data, CRC-16), each framed by RTS
// and CTS.
class TFrameLane : public TIxTrafficLane {
 public:
  using TIxTrafficLane::TIxTrafficLane;

  bool Refill(std::deque<TIxBoxEvent>& out) override {
    const uint8_t count = static_cast<uint8_t>(1 + Random() % 8);
    const uint16_t reg = static_cast<uint16_t>(Random() % 0x200);
    // E.g. count 3 and reg 0x0105 give 01 03 01 05 00 03, and the response starts 01 03 06,
    // followed by six random bytes.
    std::string request = {
        0x01, 0x03, static_cast<char>(reg >> 8), static_cast<char>(reg), 0x00, static_cast<char>(count)};
    std::string response = {0x01, 0x03, static_cast<char>(2 * count)};
    for (int i = 0; i < 2 * count; ++i) response.push_back(static_cast<char>(Random()));
    Wait(RandomMs(80, 200));
    Frame(out, 2, WithCrc(request));
    Wait(RandomMs(5, 15));
    Frame(out, 3, WithCrc(response));
    if (++FStep % 11 == 0) {
      Wait(RandomMs(20, 40));
      Break(out, 2, RandomMs(60, 120));
    }
    return true;
  }

 private:
  // The CRC is appended low byte first.
  static std::string WithCrc(std::string frame) {
    const uint16_t crc = modbus::Crc16(reinterpret_cast<const uint8_t*>(frame.data()), frame.size());
    frame.push_back(static_cast<char>(crc & 0xFF));
    frame.push_back(static_cast<char>(crc >> 8));
    return frame;
  }

  // The modem lines are always reported on channel index 1 (CH2), whichever data line is used. RTS
  // rises, CTS follows 1 ms later, the data starts 0.2 ms after that; 0.2 ms after the data RTS
  // drops, and CTS drops 0.5 ms later. DTR and DSR stay up throughout.
  void Frame(std::deque<TIxBoxEvent>& out, int line, const std::string& bytes) {
    constexpr uint8_t kIdleLines = modem::kDTR | modem::kDSR;
    Lines(out, 1, kIdleLines | modem::kRTS);
    Wait(kMs);
    Lines(out, 1, kIdleLines | modem::kRTS | modem::kCTS);
    Wait(kMs / 5);
    Text(out, line, bytes);
    Wait(kMs / 5);
    Lines(out, 1, kIdleLines | modem::kCTS);
    Wait(kMs / 2);
    Lines(out, 1, kIdleLines);
  }

  size_t FStep = 0;
};

// A byte counter per line: 32 characters on the transmit line, 32 on the receive line, then
// a 2 ms gap.
class TCounterLane : public TIxTrafficLane {
 public:
  TCounterLane(int64_t t0, const std::array<TIxLineFormat, 2>& formats, uint32_t seed, int ch)
      : TIxTrafficLane(t0, formats, seed), FChannel(ch) {}

  // The receive burst starts only after the transmit burst ends, since both share the lane clock;
  // the uint8_t counters wrap after 255.
  bool Refill(std::deque<TIxBoxEvent>& out) override {
    for (int i = 0; i < 32; ++i) Byte(out, 2 * FChannel, FTx++, false, false);
    for (int i = 0; i < 32; ++i) Byte(out, 2 * FChannel + 1, FRx++, false, false);
    Wait(2 * kMs);
    return true;
  }

 private:
  int FChannel;
  uint8_t FTx = 0;
  uint8_t FRx = 0;
};

// One line sending without a pause: a byte counter.
class TFloodLane : public TIxTrafficLane {
 public:
  TFloodLane(int64_t t0, const std::array<TIxLineFormat, 2>& formats, uint32_t seed, int line)
      : TIxTrafficLane(t0, formats, seed), FLine(line) {}

  // 256 characters per call with no gap. Each of the four lines has its own lane and clock, so the
  // two lines of a channel overlap in time.
  bool Refill(std::deque<TIxBoxEvent>& out) override {
    for (int i = 0; i < 256; ++i) Byte(out, FLine, FValue++, false, false);
    return true;
  }

 private:
  int FLine;
  uint8_t FValue = 0;
};

// A capture file played back, one lane per channel so that each channel keeps its own
// timing: data words become characters on their lines (back to back unless an idle pair says
// how long the channel was quiet), line-status and break words become modem-line changes and
// breaks; words of the other channel and words the box does not produce are skipped.
class TReplayLane : public TIxTrafficLane {
 public:
  // This FCharNs is this channel's character time only; it hides the base class's per-channel
  // array. The lane draws no random numbers, so its seed is fixed.
  TReplayLane(int64_t t0, const std::array<TIxLineFormat, 2>& formats, const std::vector<uint16_t>& words,
              int ch)
      : TIxTrafficLane(t0, formats, 1),
        FWords(words),
        FChannel(ch),
        FCharNs(formats[static_cast<size_t>(ch)].CharNs()) {
    FLineEnd.fill(t0);
  }

  // Converts at most 1024 words per call; returns false once the last word has been handled.
  bool Refill(std::deque<TIxBoxEvent>& out) override {
    const size_t stop = std::min(FWords.size(), FIndex + 1024);
    for (; FIndex < stop; ++FIndex) Replay(out, FWords[FIndex]);
    return FIndex < FWords.size();
  }

 private:
  // Lifts the time to no earlier than the lane's previous event. This is needed because status and
  // break words are stamped at FCursor, which lies before the end of the last character.
  void Push(std::deque<TIxBoxEvent>& out, TIxBoxEvent e) {
    e.Time = std::max(e.Time, FLast);
    FLast = e.Time;
    out.push_back(e);
  }

  void Replay(std::deque<TIxBoxEvent>& out, uint16_t w) {
    const uint16_t type = TIxDSVDataDecoder::GetDataType(w);
    const bool idle_valid = FIdleValid;
    FIdleValid = false;  // an idle pair holds only when its two words are adjacent
    TIxBoxEvent e;
    if (type == dsv::kData) {
      const int line = ((w >> 8) & 7) ^ 1;
      if ((line >> 1) != FChannel) return;
      // A character starts no earlier than the cursor, the end of the last character on its own
      // line and the end of a pending idle time (FReady 0 means none). E.g. with a 1 ms character,
      // cursor 5 ms and this line ending at 6 ms, the event time is 7 ms.
      const int64_t start = std::max({FCursor, FLineEnd[static_cast<size_t>(line & 1)], FReady});
      e.Time = start + FCharNs;
      e.Kind = TBoxEventKind::bekChar;
      e.Line = static_cast<uint8_t>(line);
      e.Value = static_cast<uint8_t>(w & FFormats[static_cast<size_t>(FChannel)].DataMask());
      // Bits 11 and 12 carry the parity and framing errors.
      e.ParityError = (w & 0x0800) != 0;
      e.FramingError = (w & 0x1000) != 0;
      Push(out, e);
      FLineEnd[static_cast<size_t>(line & 1)] = FLast;
      // The cursor is the start of the last character, so a character on the other line may run
      // alongside it, as on a full-duplex channel.
      FCursor = FLast - FCharNs;
      // An idle time delays only the next character.
      FReady = 0;
      return;
    }
    // Non-data words carry their channel in bits 11 and 12.
    const int field_ch = (w >> 11) & 3;
    if (type == dsv::kIdleH) {
      if (field_ch != FChannel) return;
      FIdleH = w & 0x7FF;
      FIdleValid = true;
    } else if (type == dsv::kIdleL) {
      if (field_ch != FChannel || !idle_valid) return;
      // The high word's 11 bits followed by the low word's 11 bits give milliseconds: high 1 and
      // low 5 give 2053 ms, counted from the later of the two line ends.
      const int64_t ms = (static_cast<int64_t>(FIdleH) << 11) | (w & 0x7FF);
      FReady = std::max(FLineEnd[0], FLineEnd[1]) + ms * kMs;
    } else if (type == dsv::kLineStatus) {
      if (field_ch != FChannel) return;
      e.Time = FCursor;
      e.Kind = TBoxEventKind::bekLineStatus;
      e.Line = static_cast<uint8_t>(FChannel);
      e.Value = static_cast<uint8_t>(w & 0x3F);
      Push(out, e);
    } else if (type == dsv::kBreakOn || type == dsv::kBreakOff) {
      // Break words carry the line in bits 0 to 2, low bit flipped like in data words.
      const int line = (w & 7) ^ 1;
      if ((line >> 1) != FChannel) return;
      e.Time = FCursor;
      e.Kind = type == dsv::kBreakOn ? TBoxEventKind::bekBreakOn : TBoxEventKind::bekBreakOff;
      e.Line = static_cast<uint8_t>(line);
      Push(out, e);
    }
  }

  const std::vector<uint16_t>& FWords;
  const int FChannel;
  const int64_t FCharNs;
  size_t FIndex = 0;
  // FTime is set by the base constructor, so it already holds t0 here.
  int64_t FCursor = FTime;
  int64_t FLast = 0;
  int64_t FReady = 0;
  std::array<int64_t, 2> FLineEnd{};  // transmit, receive line of the channel
  int32_t FIdleH = 0;
  bool FIdleValid = false;
};

// A Modbus RTU master and its slaves on one channel.
class TModbusLane : public TIxTrafficLane {
 public:
  TModbusLane(int64_t t0, const std::array<TIxLineFormat, 2>& formats, uint32_t seed, int ch)
      : TIxTrafficLane(t0, formats, seed), FChannel(ch), FBus(ch, formats[static_cast<size_t>(ch)], seed) {}

  bool Refill(std::deque<TIxBoxEvent>& out) override {
    FSteps.clear();
    FBus.NextExchange(FSteps);
    for (const TIxModbusStep& s : FSteps) {
      Wait(s.WaitNs);
      if (s.Kind == TIxModbusStep::TKind::ModemLines) {
        Lines(out, FChannel, s.ModemLines);
      } else {
        for (uint8_t b : s.Bytes) Byte(out, s.Line, b, false, false);
      }
    }
    return true;
  }

 private:
  int FChannel;
  TIxModbusChannel FBus;
  std::vector<TIxModbusStep> FSteps;
};

// Reads the whole file as little-endian words (bytes 34 12 give 0x1234); an odd last byte is
// dropped.
std::vector<uint16_t> LoadWords(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw TIxFileError("replay file cannot be read: " + path);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) throw TIxFileError("replay file cannot be read: " + path);
  std::vector<uint16_t> words(bytes.size() / 2);
  for (size_t i = 0; i < words.size(); ++i)
    words[i] = static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                     (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  return words;
}

}  // namespace

// Only modbus has its own format; every other scenario leaves the host's settings alone.
std::optional<TIxLineFormat> ScenarioLineFormat(TBoxScenario scenario) {
  if (scenario == TBoxScenario::bsModbus) return modbus::kLineFormat;
  return std::nullopt;
}

TIxBoxTraffic::TIxBoxTraffic(const TIxBoxConfig& config) : FConfig(config) {
  // The file is read once, so every Start replays the same words without reading the file again.
  if (FConfig.Scenario == TBoxScenario::bsReplay) FReplayWords = LoadWords(FConfig.ReplayFile);
}

TIxBoxTraffic::~TIxBoxTraffic() = default;

void TIxBoxTraffic::Start(int64_t start_ns, const std::array<TIxLineFormat, 2>& formats) {
  // Stop first, so a restart drops the old lanes and any queued events.
  Stop();
  const int64_t t0 = start_ns + kLeadInNs;
  const uint32_t seed = FConfig.Seed;
  switch (FConfig.Scenario) {
    case TBoxScenario::bsDemo:
      FLanes.push_back(std::make_unique<TDialogueLane>(t0, formats, seed));
      FLanes.push_back(std::make_unique<TFrameLane>(t0, formats, seed + 1));
      break;
    case TBoxScenario::bsCounter:
      // Both counter lanes get the same seed; they draw no random numbers.
      for (int ch = 0; ch < 2; ++ch) FLanes.push_back(std::make_unique<TCounterLane>(t0, formats, seed, ch));
      break;
    case TBoxScenario::bsFlood:
      for (int line = 0; line < 4; ++line)
        FLanes.push_back(std::make_unique<TFloodLane>(t0, formats, seed, line));
      break;
    case TBoxScenario::bsModbus:
      for (int ch = 0; ch < 2; ++ch) FLanes.push_back(std::make_unique<TModbusLane>(t0, formats, seed, ch));
      break;
    case TBoxScenario::bsReplay:
      // The file's own first idle times say how quiet the start was.
      for (int ch = 0; ch < 2; ++ch)
        FLanes.push_back(std::make_unique<TReplayLane>(start_ns, formats, FReplayWords, ch));
      break;
  }
  // Queues, end flags and heads stay index-aligned with FLanes; the first Peek fills them.
  FQueues.assign(FLanes.size(), {});
  FEnded.assign(FLanes.size(), false);
  FHead.assign(FLanes.size(), kNoHead);
  FHeadsKnown = false;
  FNext = -1;
}

void TIxBoxTraffic::Stop() {
  FLanes.clear();
  FQueues.clear();
  FEnded.clear();
  FHead.clear();
  FHeadsKnown = false;
  FNext = -1;
}

// A lane that has ended and has an empty queue gets kNoHead, which Peek skips.
void TIxBoxTraffic::FillLane(size_t i) {
  auto& q = FQueues[i];
  while (q.empty() && !FEnded[i]) FEnded[i] = !FLanes[i]->Refill(q);
  FHead[i] = q.empty() ? kNoHead : q.front().Time;
}

// Only the demo starts with DTR and DSR up, the level its frame lane returns to between frames; ch
// is not used.
uint8_t TIxBoxTraffic::InitialModemLines(int ch) const {
  (void)ch;
  return FConfig.Scenario == TBoxScenario::bsDemo ? (modem::kDTR | modem::kDSR) : 0;
}

// A choice cached by an earlier Peek is returned as it is, since the queues change only in Pop.
// Every lane is filled only on the first call after Start; after that only Pop refills the lane it
// took from.
const TIxBoxEvent* TIxBoxTraffic::Peek() {
  if (FNext >= 0) return &FQueues[static_cast<size_t>(FNext)].front();
  if (!FHeadsKnown) {
    for (size_t i = 0; i < FLanes.size(); ++i) FillLane(i);
    FHeadsKnown = true;
  }
  // The earliest head; on a tie the lane that comes first.
  int best = -1;
  // The strict < keeps the lower lane index on a tie.
  for (size_t i = 0; i < FHead.size(); ++i)
    if (FHead[i] != kNoHead && (best < 0 || FHead[i] < FHead[static_cast<size_t>(best)]))
      best = static_cast<int>(i);
  FNext = best;
  return best < 0 ? nullptr : &FQueues[static_cast<size_t>(best)].front();
}

void TIxBoxTraffic::Pop() {
  // A Pop without a Peek chooses the event first and does nothing when none is left; clearing
  // FNext makes the next Peek compare the heads again.
  if (FNext < 0 && !Peek()) return;
  const auto lane = static_cast<size_t>(FNext);
  FQueues[lane].pop_front();
  FillLane(lane);
  FNext = -1;
}

}  // namespace ix
