#pragma once
// The box's side of the packet framing: finds command packets (02, code, 00, parameter count
// N little-endian, N parameters, checksum, 03) in the bytes from the host. A packet with a
// wrong third byte, a count beyond what the box can hold, a wrong checksum or a missing 03 is
// dropped without an answer, and the search for the next 02 begins with the byte that broke
// it; a stray 02 right before a packet does not hide the packet. Not thread-safe.
#include <cstdint>
#include <vector>

namespace ix {

struct TIxBoxPacket {
  uint8_t Cmd = 0;
  std::vector<uint8_t> Params;
};

class TIxBoxPacketParser {
 public:
  // The largest parameter count that fits the host's 4096-byte packet buffer.
  static constexpr uint16_t kMaxParams = 4096 - 7;

  // True when b completed a valid packet, which Packet() then holds until the next Feed.
  bool Feed(uint8_t b);
  const TIxBoxPacket& Packet() const { return FPacket; }
  void Reset() { FState = TState::Hunt; }
  // Packets dropped for bad framing, length or checksum.
  uint64_t Rejected() const { return FRejected; }

 private:
  enum class TState : uint8_t { Hunt, Cmd, Zero, LenLo, LenHi, Params, Sum, Etx };
  bool Reject(uint8_t b);

  TState FState = TState::Hunt;
  TIxBoxPacket FPacket;
  uint16_t FLength = 0;
  uint8_t FSum = 0;
  uint64_t FRejected = 0;
};

}  // namespace ix
