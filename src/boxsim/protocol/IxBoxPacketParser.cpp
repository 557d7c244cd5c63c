/*
 * Splits the host's byte stream, one byte per Feed, into command packets. It does this with a
 * state machine; Reject counts each dropped packet and restarts the search.
 */
#include "boxsim/protocol/IxBoxPacketParser.h"

#include "comm/IxBoxProtocol.h"

namespace ix {
namespace {
using box::kEtx;
using box::kStx;
}  // namespace

bool TIxBoxPacketParser::Reject(uint8_t b) {
  ++FRejected;
  // A breaking byte that is itself 02 may open the next packet, so it goes straight to reading a
  // code.
  FState = b == kStx ? TState::Cmd : TState::Hunt;
  return false;
}

bool TIxBoxPacketParser::Feed(uint8_t b) {
  switch (FState) {
    case TState::Hunt:
      if (b == kStx) FState = TState::Cmd;
      return false;
    case TState::Cmd:
      FPacket.Cmd = b;
      FPacket.Params.clear();
      FSum = 0;
      FState = TState::Zero;
      return false;
    case TState::Zero:
      // With 02 02 07 00, the second 02 is first taken as the code, then 07 replaces it and the
      // zero is still awaited.
      if (b != 0x00 && FPacket.Cmd == kStx) {  // a stray 02: the packet starts one byte later
        ++FRejected;
        FPacket.Cmd = b;
        return false;
      }
      if (b != 0x00) return Reject(b);
      FState = TState::LenLo;
      return false;
    case TState::LenLo:
      FLength = b;
      FState = TState::LenHi;
      return false;
    case TState::LenHi:
      FLength = static_cast<uint16_t>(FLength | (b << 8));
      if (FLength > kMaxParams) return Reject(b);
      FState = FLength == 0 ? TState::Sum : TState::Params;
      return false;
    case TState::Params:
      FPacket.Params.push_back(b);
      FSum = static_cast<uint8_t>(FSum + b);
      if (FPacket.Params.size() == FLength) FState = TState::Sum;
      return false;
    case TState::Sum:
      // The checksum is the 8-bit sum of the parameters alone, not of the code or count.
      if (b != FSum) return Reject(b);
      FState = TState::Etx;
      return false;
    case TState::Etx:
      if (b != kEtx) return Reject(b);
      FState = TState::Hunt;
      return true;
  }
  return false;
}

}  // namespace ix
