#pragma once
// What the emulated box captures: a source of traffic events on the tapped lines in time
// order. The scenarios (IxBoxTraffic) make them up on box time; the serial-port source
// (IxPortTraffic) reads them from real ports on the monotonic clock. Times are nanoseconds of
// box time; a character's event time is when the receiver had it complete.
#include <array>
#include <cstdint>

namespace ix {

// bekOverrun: characters were lost before the next event (the receiver could not keep up).
enum class TBoxEventKind : uint8_t { bekChar, bekLineStatus, bekBreakOn, bekBreakOff, bekOverrun };

struct TIxBoxEvent {
  int64_t Time = 0;
  TBoxEventKind Kind = TBoxEventKind::bekChar;
  uint8_t Line = 0;   // line number 0..3 for characters and breaks; the channel for line status
  uint8_t Value = 0;  // the data byte, or the six modem-line bits in capture-word order
  bool ParityError = false;
  bool FramingError = false;
};

// Serial settings of one channel as the box received them.
struct TIxLineFormat {
  int32_t Speed = 9600;
  uint8_t DataBits = 8;
  uint8_t Parity = 0;  // 0 none, 1 odd, 2 even
  uint8_t StopBits = 1;

  int BitsPerChar() const { return 1 + DataBits + (Parity != 0 ? 1 : 0) + StopBits; }
  int64_t CharNs() const { return 1'000'000'000LL * BitsPerChar() / (Speed > 0 ? Speed : 1); }
  uint8_t DataMask() const { return DataBits >= 8 ? 0xFF : static_cast<uint8_t>((1u << DataBits) - 1); }
};

// The traffic's random numbers: xorshift32, the same on every platform for the same seed.
class TIxXorShift32 {
 public:
  explicit TIxXorShift32(uint32_t seed) : FState(seed != 0 ? seed : 1) {}
  uint32_t Next() {
    FState ^= FState << 13;
    FState ^= FState >> 17;
    FState ^= FState << 5;
    return FState;
  }
  // A whole number of milliseconds from `lo` to `hi`, in nanoseconds.
  int64_t Ms(int lo, int hi) {
    return (lo + static_cast<int64_t>(Next() % static_cast<uint32_t>(hi - lo + 1))) * 1'000'000;
  }

 private:
  uint32_t FState;
};

// Bits of the modem lines in a line-status word and the box's registers.
namespace modem {
constexpr uint8_t kDCD = 0x01;
constexpr uint8_t kDSR = 0x02;
constexpr uint8_t kRTS = 0x04;
constexpr uint8_t kCTS = 0x08;
constexpr uint8_t kRI = 0x10;
constexpr uint8_t kDTR = 0x20;
}  // namespace modem

class TIxTrafficSource {
 public:
  virtual ~TIxTrafficSource() = default;
  // A capture begins at box time start_ns with these channel settings; events from then on.
  virtual void Start(int64_t start_ns, const std::array<TIxLineFormat, 2>& formats) = 0;
  virtual void Stop() = 0;
  // The host sent settings for channel ch; false when the lines cannot take them.
  virtual bool SetFormat(int ch, const TIxLineFormat& format) {
    (void)ch;
    (void)format;
    return true;
  }
  // Modem-line levels of channel ch (capture-word bits) when the capture starts.
  virtual uint8_t InitialModemLines(int ch) const = 0;
  // The next event, or nullptr when none waits (for now, or for good).
  virtual const TIxBoxEvent* Peek() = 0;
  virtual void Pop() = 0;
};

}  // namespace ix
