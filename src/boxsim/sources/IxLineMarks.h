#pragma once
// What the kernel's line discipline tells about received characters, taken apart: with
// PARMRK set, a character with a parity or framing error arrives as \377 \0 c, a break as
// \377 \0 \0 and a real \377 as \377 \377. The driver's error counters (TIOCGICOUNT), where a
// driver keeps them, tell parity from framing errors and count overruns. Also the mapping of a
// listening port's modem inputs onto the tapped channel's line-status bits.
// Pure functions and a small parser; no system calls.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ix {

enum class TMarkKind : uint8_t { mkChar, mkError, mkBreak };

struct TIxMarkedChar {
  uint8_t Value = 0;
  TMarkKind Kind = TMarkKind::mkChar;
  bool operator==(const TIxMarkedChar&) const = default;
};

// Keeps its place between reads, so a mark split over two reads is read whole.
class TIxLineMarkParser {
 public:
  void Feed(const uint8_t* data, size_t n, std::vector<TIxMarkedChar>& out);

 private:
  int FState = 0;  // 0 plain, 1 after \377, 2 after \377 \0
};

// The driver's error counters, or what they moved by between two reads.
struct TIxLineCounters {
  uint32_t Frame = 0;
  uint32_t Parity = 0;
  uint32_t Break = 0;
  uint32_t Overrun = 0;     // the receiver's own overruns
  uint32_t BufOverrun = 0;  // the driver's buffer overruns
};
TIxLineCounters CounterDelta(const TIxLineCounters& before, const TIxLineCounters& after);

struct TIxLineChar {
  uint8_t Value = 0;
  bool ParityError = false;
  bool FramingError = false;
  bool Break = false;  // a break, not a character
  bool operator==(const TIxLineChar&) const = default;
};

// Gives each marked character its error. With counters (`delta` not null), marked characters
// take parity errors first, then framing errors, in the order the counters moved; \377 \0 \0
// is a break only when the break counter moved, otherwise a NUL with an error. Without
// counters an error is a parity error on a channel with parity and a framing error otherwise,
// and \377 \0 \0 is a break. `overrun` tells whether characters were lost before these.
std::vector<TIxLineChar> ResolveMarks(const std::vector<TIxMarkedChar>& marked, const TIxLineCounters* delta,
                                      bool parity_enabled, bool& overrun);

// The channel's line-status bits (DCD, DSR, RTS, CTS, RI, DTR of the capture word) that a
// listening port's inputs (TIOCM_* bits) stand for. A port on the transmit line sees the
// link's RTS at its CTS and the link's DTR at its DSR; a port on the receive line sees the
// link's own CTS, DSR, DCD and RI.
uint8_t ChannelModemBits(bool transmit_line, int tiocm);

}  // namespace ix
