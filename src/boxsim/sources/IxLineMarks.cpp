/*
 * Turns the bytes of a port read with parity marking into characters with their errors, and maps a
 * port's modem inputs to capture line-status bits. Feed is a three-state parser that can span
 * reads. ResolveMarks then assigns each error its kind, using the CounterDelta of driver counters
 * taken around the read when there is one.
 */
#include "boxsim/sources/IxLineMarks.h"

#include <sys/ioctl.h>

#include "boxsim/sources/IxTrafficSource.h"

namespace ix {

void TIxLineMarkParser::Feed(const uint8_t* data, size_t n, std::vector<TIxMarkedChar>& out) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = data[i];
    switch (FState) {
      case 0:
        if (b == 0xFF)
          FState = 1;
        else
          out.push_back({b, TMarkKind::mkChar});
        break;
      case 1:
        if (b == 0xFF) {
          out.push_back({0xFF, TMarkKind::mkChar});
          FState = 0;
        } else if (b == 0x00) {
          FState = 2;
        } else {
          // Not a mark the line discipline makes: the \377 stands for itself.
          out.push_back({0xFF, TMarkKind::mkChar});
          out.push_back({b, TMarkKind::mkChar});
          FState = 0;
        }
        break;
      default:
        // Third byte after \377 \0: a NUL is a break, any other byte is the character that had the
        // error.
        out.push_back({b, b == 0 ? TMarkKind::mkBreak : TMarkKind::mkError});
        FState = 0;
        break;
    }
  }
}

TIxLineCounters CounterDelta(const TIxLineCounters& before, const TIxLineCounters& after) {
  return {after.Frame - before.Frame, after.Parity - before.Parity, after.Break - before.Break,
          after.Overrun - before.Overrun, after.BufOverrun - before.BufOverrun};
}

std::vector<TIxLineChar> ResolveMarks(const std::vector<TIxMarkedChar>& marked, const TIxLineCounters* delta,
                                      bool parity_enabled, bool& overrun) {
  std::vector<TIxLineChar> out;
  out.reserve(marked.size());
  // Counts are used up one per marked character: with Parity 1 and Frame 1, the first error gets
  // parity and the second gets framing.
  TIxLineCounters left = delta ? *delta : TIxLineCounters{};
  overrun = delta && (delta->Overrun > 0 || delta->BufOverrun > 0);
  for (const TIxMarkedChar& m : marked) {
    TIxLineChar c;
    c.Value = m.Value;
    TMarkKind kind = m.Kind;
    // A break mark with no break count left becomes an error on a NUL.
    if (kind == TMarkKind::mkBreak && delta) {
      if (left.Break > 0)
        --left.Break;
      else
        kind = TMarkKind::mkError;
    }
    if (kind == TMarkKind::mkBreak) {
      c.Break = true;
    } else if (kind == TMarkKind::mkError) {
      if (delta && left.Parity > 0) {
        --left.Parity;
        c.ParityError = true;
      } else if (delta && left.Frame > 0) {
        --left.Frame;
        c.FramingError = true;
      } else if (parity_enabled) {
        c.ParityError = true;
      } else {
        c.FramingError = true;
      }
    }
    out.push_back(c);
  }
  return out;
}

uint8_t ChannelModemBits(bool transmit_line, int tiocm) {
  uint8_t bits = 0;
  if (transmit_line) {
    if (tiocm & TIOCM_CTS) bits |= modem::kRTS;
    if (tiocm & TIOCM_DSR) bits |= modem::kDTR;
  } else {
    if (tiocm & TIOCM_CTS) bits |= modem::kCTS;
    if (tiocm & TIOCM_DSR) bits |= modem::kDSR;
    if (tiocm & TIOCM_CAR) bits |= modem::kDCD;
    if (tiocm & TIOCM_RNG) bits |= modem::kRI;
  }
  return bits;
}

}  // namespace ix
