#include "storage/IxPcapngExport.h"

#include <algorithm>
#include <array>

#include "base/IxAtomicFile.h"

namespace ix {
namespace {

constexpr uint32_t kSectionHeader = 0x0A0D0D0A;
constexpr uint32_t kInterfaceDescription = 1;
constexpr uint32_t kEnhancedPacket = 6;
constexpr uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr uint16_t kOptEnd = 0;
constexpr uint16_t kOptShbUserAppl = 4;
constexpr uint16_t kOptIfName = 2;
constexpr uint16_t kOptIfDescription = 3;
constexpr uint16_t kOptIfTsResol = 9;
constexpr uint8_t kMicroseconds = 6;
constexpr size_t kChunk = 1u << 20;

void Le16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void Le32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Pad4(std::string& out, size_t from) {
  while ((out.size() - from) % 4 != 0) out.push_back('\0');
}

void Option(std::string& out, uint16_t code, const std::string& value) {
  Le16(out, code);
  Le16(out, static_cast<uint16_t>(value.size()));
  const size_t from = out.size();
  out += value;
  Pad4(out, from);
}

// A block: type, length, body, length again; the body is padded to 32 bits.
class TBlock {
 public:
  TBlock(std::string& out, uint32_t type) : FOut(out), FStart(out.size()) {
    Le32(out, type);
    Le32(out, 0);
  }
  ~TBlock() {
    Pad4(FOut, FStart);
    const auto length = static_cast<uint32_t>(FOut.size() - FStart + 4);
    for (int i = 0; i < 4; ++i) FOut[FStart + 4 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    Le32(FOut, length);
  }
  TBlock(const TBlock&) = delete;
  TBlock& operator=(const TBlock&) = delete;

 private:
  std::string& FOut;
  size_t FStart;
};

void SectionHeader(std::string& out) {
  TBlock b(out, kSectionHeader);
  Le32(out, kByteOrderMagic);
  Le16(out, 1);  // version 1.0
  Le16(out, 0);
  Le32(out, 0xFFFFFFFF);  // section length not given
  Le32(out, 0xFFFFFFFF);
  Option(out, kOptShbUserAppl, "Sentrova");
  Le32(out, kOptEnd);
}

void InterfaceDescription(std::string& out, int ch, const TIxLineSettings& settings) {
  TBlock b(out, kInterfaceDescription);
  Le16(out, TIxPcapngExport::kLinkType);
  Le16(out, 0);
  Le32(out, 0);  // no snapshot limit
  Option(out, kOptIfName, "CH" + std::to_string(ch + 1));
  Option(out, kOptIfDescription, settings.Text());
  Option(out, kOptIfTsResol, std::string(1, static_cast<char>(kMicroseconds)));
  Le32(out, kOptEnd);
}

// Rounds towards minus infinity; the divisor is a constant, so no division instruction is needed.
template <int64_t B>
int64_t FloorDiv(int64_t a) {
  static_assert(B > 0);
  return a / B - (a % B < 0);
}

template <typename T>
char* PutLe(char* p, T v) {
  for (size_t i = 0; i < sizeof(T); ++i) *p++ = static_cast<char>((v >> (8 * i)) & 0xFF);
  return p;
}
char* PutBe32(char* p, uint32_t v) {
  for (int i = 3; i >= 0; --i) *p++ = static_cast<char>((v >> (8 * i)) & 0xFF);
  return p;
}

// The output in pieces of about kChunk bytes: blocks are written straight into a buffer sized
// once, and the buffer is handed on when the next block would not fit. The receiver may keep
// the buffer's bytes and give back another buffer.
class TOutput {
 public:
  explicit TOutput(const std::function<void(std::string&)>& take) : FTake(take) { FBuf.resize(kChunk); }
  // Room for `n` bytes, to be filled at once.
  char* Claim(size_t n) {
    if (FUsed + n > FBuf.size()) {
      Flush();
      FBuf.resize(std::max(n, kChunk));
    }
    char* p = FBuf.data() + FUsed;
    FUsed += n;
    return p;
  }
  void Append(const std::string& bytes) { std::copy(bytes.begin(), bytes.end(), Claim(bytes.size())); }
  void Flush() {
    FBuf.resize(FUsed);
    if (FUsed > 0) FTake(FBuf);
    FUsed = 0;
  }

 private:
  const std::function<void(std::string&)>& FTake;
  std::string FBuf;
  size_t FUsed = 0;
};

// The block most packets are: written straight into the output, as it runs for every packet.
void EnhancedPacket(TOutput& out, uint32_t interface, const TIxPacket& p, uint8_t event) {
  const int64_t us = FloorDiv<1000>(p.TimeNs);
  const int64_t seconds = FloorDiv<1'000'000>(us);
  const auto captured = static_cast<uint32_t>(12 + p.WordCount);
  const uint32_t padded = (captured + 3) & ~3u;
  const uint32_t length = 32 + padded;
  char* q = out.Claim(length);
  q = PutLe(q, kEnhancedPacket);
  q = PutLe(q, length);
  q = PutLe(q, interface);
  q = PutLe(q, static_cast<uint32_t>(static_cast<uint64_t>(us) >> 32));
  q = PutLe(q, static_cast<uint32_t>(static_cast<uint64_t>(us) & 0xFFFFFFFF));
  q = PutLe(q, captured);
  q = PutLe(q, captured);
  q = PutBe32(q, static_cast<uint32_t>(seconds));
  q = PutBe32(q, static_cast<uint32_t>(us - seconds * 1'000'000));
  *q++ = static_cast<char>(event);
  *q++ = static_cast<char>(TIxPcapngExport::ControlLines(p.Modem));
  *q++ = 0;
  *q++ = 0;
  for (int32_t i = 0; i < p.WordCount; ++i) *q++ = static_cast<char>(p.Words[i] & 0xFF);
  for (uint32_t i = captured; i < padded; ++i) *q++ = 0;
  PutLe(q, length);
}

}  // namespace

int TIxPcapngExport::EventType(const TIxPacket& p) {
  switch (p.Event) {
    case TPacketEvent::peData:
      return (p.Line & 1) == 0 ? kDataTxStart : kDataRxStart;
    case TPacketEvent::peParityError:
      return kParityError;
    case TPacketEvent::peFramingError:
      return kFramingError;
    case TPacketEvent::peBreakOn:
      return kBreak;
    case TPacketEvent::peOverflow:
      return kOverflow;
    case TPacketEvent::peStatus:
      return kStatusChange;
    case TPacketEvent::peBreakOff:
      break;
  }
  return -1;
}

uint8_t TIxPcapngExport::ControlLines(uint8_t modem) {
  // Line-status bit -> header bit, worked out once for the 64 combinations.
  static const std::array<uint8_t, 64> kLines = [] {
    static constexpr struct {
      uint8_t from, to;
    } kMap[] = {{0x08, 0x01}, {0x01, 0x02}, {0x02, 0x04}, {0x04, 0x08}, {0x20, 0x10}, {0x10, 0x20}};
    std::array<uint8_t, 64> t{};
    for (unsigned m = 0; m < 64; ++m)
      for (const auto& e : kMap)
        if (m & e.from) t[m] |= e.to;
    return t;
  }();
  return kLines[modem & 0x3F];
}

void TIxPcapngExport::Export(const std::function<void(std::string_view)>& put) {
  ExportPieces([&put](std::string& bytes) { put(bytes); });
}

void TIxPcapngExport::ExportPieces(const std::function<void(std::string&)>& take) {
  TOutput out(take);
  std::string block;
  SectionHeader(block);
  out.Append(block);
  // Interfaces are described as their channels first carry a packet, so only channels with
  // traffic get one.
  int interface_of[2] = {-1, -1};
  uint32_t interfaces = 0;
  FPackets.ForEach([&](const TIxPacket& p) {
    const int event = EventType(p);
    if (event < 0) return;
    const int ch = p.Channel & 1;
    if (interface_of[ch] < 0) {
      interface_of[ch] = static_cast<int>(interfaces++);
      block.clear();
      InterfaceDescription(block, ch, *p.Settings);
      out.Append(block);
    }
    EnhancedPacket(out, static_cast<uint32_t>(interface_of[ch]), p, static_cast<uint8_t>(event));
  });
  out.Flush();
}

void TIxPcapngExport::ExportToFile(const std::string& path) {
  TIxAtomicFile file(path, "export file \"" + path + "\"");
  // The file is written by its own thread while the next piece is made.
  ExportPieces([&file](std::string& bytes) { file.WriteBehind(bytes); });
  file.Commit();
}

}  // namespace ix
