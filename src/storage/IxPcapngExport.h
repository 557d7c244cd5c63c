#pragma once
// Writes a capture as a pcapng file that packet analysers open with the serial link type
// LINKTYPE_RTAC_SERIAL (250): one interface per channel with traffic ("CH1", "CH2", its
// settings as description, microsecond time stamps), one enhanced packet block per packet of
// TIxCapturePackets. Each packet's data starts with the link type's 12-byte header (time as
// big-endian seconds and microseconds, event type, control lines, two zero bytes) followed by
// the packet's bytes. Blocks are little-endian. Same threading as TIxCapturePackets.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "storage/IxCapturePackets.h"

namespace ix {

class TIxPcapngExport {
 public:
  static constexpr uint16_t kLinkType = 250;
  // Event types of the link-type header.
  static constexpr uint8_t kStatusChange = 0x00;
  static constexpr uint8_t kDataTxStart = 0x01;
  static constexpr uint8_t kDataRxStart = 0x02;
  static constexpr uint8_t kFramingError = 0x07;
  static constexpr uint8_t kParityError = 0x08;
  static constexpr uint8_t kBreak = 0x09;
  static constexpr uint8_t kOverflow = 0x0A;

  explicit TIxPcapngExport(const TIxCapturePackets& packets) : FPackets(packets) {}

  // The whole file, handed on in pieces of about a megabyte.
  void Export(const std::function<void(std::string_view)>& put);
  // Creates (or replaces) `path` whole or not at all; throws TIxFileError naming it.
  void ExportToFile(const std::string& path);

  // The header's event type of a packet; -1 for a packet the link type has no event for (the
  // end of a break).
  static int EventType(const TIxPacket& p);
  // The header's control-line byte from line-status bits (RTS 2, CTS 3, DTR 5, DSR 1, DCD 0, RI 4).
  static uint8_t ControlLines(uint8_t modem);

 private:
  // Export, handing each piece to `take`, which may keep its bytes and leave another buffer.
  void ExportPieces(const std::function<void(std::string&)>& take);

  const TIxCapturePackets& FPackets;
};

}  // namespace ix
