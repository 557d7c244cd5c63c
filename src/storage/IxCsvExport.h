#pragma once
// Writes a capture as CSV for spreadsheets and scripts: a header row, then one row per packet
// of TIxCapturePackets with the columns time (ISO 8601, UTC, microseconds), channel, line,
// event, bytes (hexadecimal, blank-separated), text (the bytes in the decode mode),
// idle_before_ms and modem (the raised modem lines by name). UTF-8, rows ended by CR LF,
// fields quoted as RFC 4180 asks. Same threading as TIxCapturePackets; drives the decoder.
#include <cstdint>
#include <functional>
#include <string>

#include "capture/IxDecodeMode.h"
#include "storage/IxCapturePackets.h"

namespace ix {

class TIxDSVDataDecoder;

class TIxCsvExport {
 public:
  static constexpr const char* kHeader = "time,channel,line,event,bytes,text,idle_before_ms,modem";

  TIxCsvExport(const TIxCapturePackets& packets, TIxDSVDataDecoder& decoder, TViewDecodeMode mode)
      : FPackets(packets), FDecoder(decoder), FMode(mode) {}

  // The whole file, handed on in pieces of about a megabyte.
  void Export(const std::function<void(const std::string&)>& put);
  // Creates (or replaces) `path` whole or not at all; throws TIxFileError naming it.
  void ExportToFile(const std::string& path);

  // A field as RFC 4180 writes it: quoted when it holds a comma, a quote or a line break.
  static void AppendField(std::string& out, const std::string& field);
  // Appends "2026-12-13T08:46:39.123456Z"; the date and time up to the seconds are kept
  // between calls in the two cache arguments.
  static void AppendIsoTime(std::string& out, int64_t ns, int64_t& cached_second, std::string& cached_text);
  // The name of an event in the event column.
  static const char* EventName(TPacketEvent event);

 private:
  // Export, handing each piece to `put`, which may keep its bytes and leave another buffer.
  void ExportPieces(const std::function<void(std::string&)>& put);
  std::string Text(const TIxPacket& p);

  const TIxCapturePackets& FPackets;
  TIxDSVDataDecoder& FDecoder;
  TViewDecodeMode FMode;
};

}  // namespace ix
