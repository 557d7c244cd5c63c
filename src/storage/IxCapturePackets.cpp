#include "storage/IxCapturePackets.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <optional>

#include "capture/IxDSVDataDecoder.h"
#include "capture/IxRawData.h"
#include "capture/IxWordSummary.h"

namespace ix {
namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kNsPerMs = 1'000'000;
constexpr uint16_t kParityFlag = 0x0800;
constexpr uint16_t kFramingFlag = 0x1000;

// A channel's settings from its third channel-information word and the speed the first two
// gave (none when 0).
void SetFromChInfo(TIxLineSettings& s, int32_t speed, uint16_t chinfo3) {
  if (speed > 0) s.Speed = speed;
  s.DataBits = static_cast<uint8_t>((chinfo3 >> 4) & 0xF);
  s.Parity = static_cast<uint8_t>((chinfo3 >> 2) & 3);
  s.StopBits = static_cast<uint8_t>(chinfo3 & 3);
}

// One pass over the words: keeps each channel's clock, settings, modem lines and pending idle
// time, and hands out packets. The same pass, without a receiver and stopping at the first
// time stamp, measures how far each channel's clock runs before that stamp.
class TPacketWalk {
 public:
  TPacketWalk(const uint16_t* words, int32_t count, const std::array<TIxLineSettings, 2>& settings,
              const std::array<int64_t, 2>& clock)
      : FWords(words), FCount(count), FSettings(settings) {
    for (int ch = 0; ch < 2; ++ch) {
      FLane[ch] = TLane{clock[ch], {clock[ch], clock[ch]}, kNoIdle};
      FCharNs[ch] = FSettings[ch].CharNs();
    }
  }

  // Returns true when it stopped at a complete time stamp (only with `stop_at_stamp`). Packets
  // go to `put` from word `first` on; the walk ends after word `last`. Earlier words still set
  // the clocks, settings and modem lines, and a run open at `first` is cut there.
  // `progress` hears of the words walked.
  bool Run(const std::function<void(const TIxPacket&)>* put, bool stop_at_stamp, int32_t first = 0,
           int32_t last = INT32_MAX, const TIxProgress* progress = nullptr) {
    const int32_t end = last < FCount ? last + 1 : FCount;
    for (int32_t i = 0; i < end; ++i) {
      if (progress && (i & 0xFFFFF) == 0) (*progress)(i, end);
      if (i == first) {
        EndRun(0);
        EndRun(1);
        FPut = put;
      }
      // Data words, most of a capture, go straight to their handler.
      if (const uint16_t w = FWords[i]; w < dsv::kIdleH) {
        FAfterIdleH = false;
        DataWord(i, w);
      } else if (Word(i) && stop_at_stamp) {
        return true;
      }
    }
    EndRun(0);
    EndRun(1);
    if (progress) (*progress)(end, end);
    return false;
  }

  // Each channel's time now: the end of its latest character.
  std::array<int64_t, 2> Clock() const { return {FLane[0].Now(), FLane[1].Now()}; }
  // The clocks just before the most recent time stamp set them.
  const std::array<int64_t, 2>& ClockBeforeStamp() const { return FClockBeforeStamp; }
  int64_t StampNs() const { return FStampNs; }

 private:
  // Returns true when the word completed a time stamp.
  bool Word(int32_t i) {
    const uint16_t w = FWords[i];
    const uint16_t type = TIxDSVDataDecoder::GetDataType(w);
    const bool after_idle_h = FAfterIdleH;
    FAfterIdleH = false;
    if (type == dsv::kData) {
      DataWord(i, w);
      return false;
    }
    const int ch = (w >> 11) & 3;
    // A word of one channel ends that channel's run; the other channel's run goes on, so that
    // a frame on one channel is one packet while the other channel talks at the same time.
    // Words of no channel end both.
    const bool of_channel =
        ch < 2 && (type == dsv::kIdleH || type == dsv::kIdleL || type == dsv::kLineStatus ||
                   type == dsv::kChInfo1 || type == dsv::kChInfo2 || type == dsv::kChInfo3);
    if (of_channel) {
      EndRun(ch);
    } else if (type == dsv::kBreakOn || type == dsv::kBreakOff) {
      EndRun(((w & 7) ^ 1) >> 1 & 1);
    } else {
      EndRun(0);
      EndRun(1);
    }
    // Any other word ends a stamp that has begun.
    std::optional<TIxTimeStampValues> stamp;
    if (TIxDSVDataDecoder::IsTimeStamp(w) || FStamps.Open()) stamp = FStamps.Add(w);
    switch (type) {
      case dsv::kIdleH:
        if (ch < 2) {
          FAfterIdleH = true;
          FIdleHChannel = ch;
          FIdleH = w & 0x7FF;
        }
        break;
      case dsv::kIdleL:
        if (ch < 2 && after_idle_h && FIdleHChannel == ch) {
          const int64_t ms = (static_cast<int64_t>(FIdleH) << 11) | (w & 0x7FF);
          TLane& lane = FLane[ch];
          lane.Ready = (lane.Ready == kNoIdle ? lane.Now() : lane.Ready) + ms * kNsPerMs;
          FIdleBefore[ch] += ms;
        }
        break;
      case dsv::kLineStatus:
        if (ch < 2) {
          FModem[ch] = static_cast<uint8_t>((w & 0x3F) | TIxCapturePackets::kModemKnown);
          Emit(TPacketEvent::peStatus, ch, -1, nullptr, 0, FLane[ch].Now());
        }
        break;
      case dsv::kChInfo1:
        if (ch < 2) FSpeedLow[ch] = w & 0x7FF;
        break;
      case dsv::kChInfo2:
        if (ch < 2) FSpeed[ch] = ((w & 0x7FF) << 11) | FSpeedLow[ch];
        break;
      case dsv::kChInfo3:
        if (ch < 2) {
          SetFromChInfo(FSettings[ch], FSpeed[ch], w);
          FCharNs[ch] = FSettings[ch].CharNs();
        }
        break;
      case dsv::kOverflow:
        Emit(TPacketEvent::peOverflow, FLastChannel, -1, nullptr, 0,
             std::max(FLane[0].Now(), FLane[1].Now()));
        break;
      case dsv::kBreakOn:
      case dsv::kBreakOff: {
        const int line = (w & 7) ^ 1;
        if (line < 4)
          Emit(type == dsv::kBreakOn ? TPacketEvent::peBreakOn : TPacketEvent::peBreakOff, line >> 1, line,
               nullptr, 0, FLane[line >> 1].Now());
        break;
      }
      default:
        if (stamp) {
          Stamped(*stamp);
          return true;
        }
        break;
    }
    return false;
  }

  void DataWord(int32_t i, uint16_t w) {
    if (FStamps.Open()) FStamps.Add(w);  // ends a stamp that has begun
    const int line = ((w >> 8) & 7) ^ 1;
    if (line >= 4) {
      EndRun(0);
      EndRun(1);
      return;
    }
    const int ch = line >> 1;
    // The box lists characters as they end, and reports an idle time only for a gap of a
    // millisecond or more after the channel's last character: so a character starts no
    // earlier than the one listed before it on its channel, than the end of the one before it
    // on its own line, and than the end of a reported gap. The two lines of a channel may
    // send at once.
    TLane& lane = FLane[ch];
    // kNoIdle is the smallest value, so an unset gap end changes nothing.
    const int64_t start = std::max({lane.Cursor, lane.LineEnd[line & 1], lane.Ready});
    lane.Cursor = start;
    lane.LineEnd[line & 1] = start + FCharNs[ch];
    lane.Ready = kNoIdle;
    if (w & (kParityFlag | kFramingFlag)) {
      EndRun(ch);
      // A character that broke its frame says nothing reliable about its parity.
      Emit(w & kFramingFlag ? TPacketEvent::peFramingError : TPacketEvent::peParityError, ch, line,
           &FWords[i], 1, start);
      return;
    }
    TRun& run = FRun[ch];
    if (run.Count > 0 && run.Line == line) {
      run.Push(w);
      return;
    }
    EndRun(ch);
    run.Push(w);
    run.Line = line;
    run.Time = start;
    run.Modem = FModem[ch];
    run.Idle = FIdleBefore[ch];
    FIdleBefore[ch] = 0;
    (void)i;
  }

  void EndRun(int ch) {
    TRun& run = FRun[ch];
    if (run.Count == 0) return;
    if (FPut) {
      TIxPacket p;
      p.TimeNs = run.Time;
      p.Channel = ch;
      p.Line = run.Line;
      p.Event = TPacketEvent::peData;
      p.Modem = run.Modem;
      p.IdleBeforeMs = run.Idle;
      p.Words = run.Words.data();
      p.WordCount = run.Count;
      p.Settings = &FSettings[ch];
      (*FPut)(p);
    }
    FLastChannel = ch;
    run.Count = 0;
  }

  void Emit(TPacketEvent event, int ch, int line, const uint16_t* words, int32_t n, int64_t time) {
    FLastChannel = ch;
    const int64_t idle = FIdleBefore[ch];
    FIdleBefore[ch] = 0;
    if (!FPut) return;
    TIxPacket p;
    p.TimeNs = time;
    p.Channel = ch;
    p.Line = line;
    p.Event = event;
    p.Modem = FModem[ch];
    p.IdleBeforeMs = event == TPacketEvent::peOverflow ? 0 : idle;
    p.Words = words;
    p.WordCount = n;
    p.Settings = &FSettings[ch];
    (*FPut)(p);
  }

  // A whole time stamp was read: it sets the clocks.
  void Stamped(const TIxTimeStampValues& v) {
    // Reading local time asks the system about the time zone each time; stamps of one minute
    // share that answer.
    if (!FMinuteKnown || !std::equal(v.begin(), v.begin() + 5, FMinute.begin())) {
      FMinute = v;
      FMinuteKnown = true;
      FMinuteSeconds = TIxCapturePackets::LocalStampSeconds(v[0], v[1], v[2], v[3], v[4], 0);
    }
    FStampNs = (FMinuteSeconds + v[5]) * kNsPerSecond;
    FClockBeforeStamp = Clock();
    // A stamp gives the second the recording PC read when it inserted the stamp, so the true
    // time is at least its start. A channel behind it (idle times are counted in whole
    // milliseconds, the stamp waited for a word to complete) moves up to it; one already past
    // it keeps its time, so that the times of a channel never go back.
    for (TLane& lane : FLane) {
      const int64_t behind = FStampNs - lane.Now();
      if (behind <= 0) continue;
      lane.Cursor += behind;
      lane.LineEnd[0] += behind;
      lane.LineEnd[1] += behind;
      if (lane.Ready != kNoIdle) lane.Ready += behind;
    }
  }

  const uint16_t* FWords;
  int32_t FCount;
  std::array<TIxLineSettings, 2> FSettings;
  std::array<int64_t, 2> FCharNs{};  // FSettings' character times
  // The timing of one channel's characters.
  struct TLane {
    int64_t Cursor;                  // start of the channel's latest character
    std::array<int64_t, 2> LineEnd;  // end of the latest character on the transmit, receive line
    int64_t Ready;                   // end of a reported idle gap not yet followed by a character
    int64_t Now() const { return std::max({Cursor, LineEnd[0], LineEnd[1]}); }
  };
  static constexpr int64_t kNoIdle = INT64_MIN;
  std::array<TLane, 2> FLane;
  std::array<int64_t, 2> FClockBeforeStamp{};
  const std::function<void(const TIxPacket&)>* FPut = nullptr;

  std::array<uint8_t, 2> FModem{};
  std::array<int64_t, 2> FIdleBefore{};
  std::array<int32_t, 2> FSpeedLow{};
  std::array<int32_t, 2> FSpeed{};
  bool FAfterIdleH = false;
  int FIdleHChannel = 0;
  int32_t FIdleH = 0;
  int FLastChannel = 0;

  // The run of data bytes each channel has open: its words (copied, since the other
  // channel's words may lie between them), line, start time, modem lines and idle before it.
  struct TRun {
    std::vector<uint16_t> Words = std::vector<uint16_t>(256);  // the first Count are the run's
    int32_t Count = 0;
    void Push(uint16_t w) {
      if (Count == static_cast<int32_t>(Words.size())) Words.resize(Words.size() * 2);
      Words[static_cast<size_t>(Count++)] = w;
    }
    int Line = 0;
    int64_t Time = 0;
    uint8_t Modem = 0;
    int64_t Idle = 0;
  };
  std::array<TRun, 2> FRun;

  TIxTimeStampReader FStamps;
  TIxTimeStampValues FMinute{};  // the stamp whose minute FMinuteSeconds is
  bool FMinuteKnown = false;
  int64_t FMinuteSeconds = 0;
  int64_t FStampNs = 0;
};

// Each channel's settings as its first channel-information words state them, so that the
// characters before those words are timed at the settings they were most likely sent with.
std::array<TIxLineSettings, 2> FirstSettings(const uint16_t* words, int32_t count,
                                             const std::array<TIxLineSettings, 2>& fallback) {
  std::array<TIxLineSettings, 2> result = fallback;
  bool found[2] = {false, false};
  int32_t speed_low[2] = {0, 0};
  int32_t speed[2] = {0, 0};
  for (int32_t i = 0; i < count && !(found[0] && found[1]); ++i) {
    const uint16_t w = words[i];
    if (w < dsv::kChInfo1 || w >= dsv::kOverflow) continue;
    const int ch = (w >> 11) & 3;
    if (ch >= 2) continue;
    switch (TIxDSVDataDecoder::GetDataType(w)) {
      case dsv::kChInfo1:
        speed_low[ch] = w & 0x7FF;
        break;
      case dsv::kChInfo2:
        speed[ch] = ((w & 0x7FF) << 11) | speed_low[ch];
        break;
      case dsv::kChInfo3:
        if (found[ch]) break;
        found[ch] = true;
        SetFromChInfo(result[ch], speed[ch], w);
        break;
      default:
        break;
    }
  }
  return result;
}

}  // namespace

int64_t TIxLineSettings::CharNs() const {
  if (Speed <= 0) return 0;
  const int64_t bits = 1 + DataBits + (Parity == 1 || Parity == 2 ? 1 : 0) + StopBits;
  return (bits * kNsPerSecond + Speed / 2) / Speed;
}

std::string TIxLineSettings::Text() const {
  static const char* const kParity[] = {"N", "O", "E", ""};
  return std::to_string(Speed) + "-" + std::to_string(DataBits) + "-" + kParity[Parity & 3] + "-" +
         std::to_string(StopBits);
}

TIxCapturePackets::TIxCapturePackets(const uint16_t* words, int32_t count, int64_t end_time_ns,
                                     const std::array<TIxLineSettings, 2>& fallback)
    : FWords(words),
      FCount(count),
      FEndTimeNs(end_time_ns),
      FFirstSettings(FirstSettings(words, count, fallback)) {}

TIxCapturePackets::TIxCapturePackets(const TIxRawData& store, int64_t end_time_ns,
                                     const std::array<TIxLineSettings, 2>& fallback)
    : TIxCapturePackets(store.DataPtr(), store.Count(), end_time_ns, fallback) {}

void TIxCapturePackets::ForEach(const std::function<void(const TIxPacket&)>& put) const {
  // How far each channel's clock runs up to the first time stamp (or the end) fixes where it
  // starts: that stamp's time (or the end time) minus that run.
  TPacketWalk measure(FWords, FCount, FFirstSettings, {0, 0});
  const bool stamped = measure.Run(nullptr, true);
  const int64_t anchor = stamped ? measure.StampNs() : FEndTimeNs;
  const std::array<int64_t, 2>& run = stamped ? measure.ClockBeforeStamp() : measure.Clock();
  const std::array<int64_t, 2> start = {anchor - run[0], anchor - run[1]};
  TPacketWalk walk(FWords, FCount, FFirstSettings, start);
  walk.Run(&put, false, FFirst, FLast, FProgress ? &FProgress : nullptr);
}

void TIxCapturePackets::Limit(int32_t first, int32_t last) {
  FFirst = std::clamp(first, 0, FCount);
  FLast = std::max(last, FFirst - 1);
}

int64_t TIxCapturePackets::LocalStampSeconds(int year2, int month, int day, int hour, int minute,
                                             int second) {
  std::tm tm{};
  tm.tm_year = 100 + year2;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

}  // namespace ix
