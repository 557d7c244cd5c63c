/*
 * Builds Modbus RTU frames and generates a master-and-slaves conversation per channel as timed
 * steps. The constructor works out the inter-frame silence from the line format and creates slaves
 * from the channel's profile. Each NextExchange picks a slave, has MakeRequest produce the request
 * and the expected answer, and emits both through Frame. Frame may corrupt the CRC and wraps
 * requests in RTS where the profile asks for it. Between exchanges the channel keeps the poll
 * count, the next slave and a pending time-out.
 */
#include "boxsim/sources/IxModbusTraffic.h"

#include <algorithm>

namespace ix {

namespace modbus {
namespace {

void Put16(TFrame& f, uint16_t v) {
  f.push_back(static_cast<uint8_t>(v >> 8));
  f.push_back(static_cast<uint8_t>(v & 0xFF));
}

}  // namespace

// The Modbus CRC-16: start value 0xFFFF, reflected polynomial 0xA001, processed bit by bit.
uint16_t Crc16(const uint8_t* data, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

TFrame WithCrc(TFrame frame) {
  const uint16_t crc = Crc16(frame.data(), frame.size());
  frame.push_back(static_cast<uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  return frame;
}

bool CrcMatches(const TFrame& frame) {
  // Fewer than four bytes leaves no room for address, function and CRC.
  if (frame.size() < 4) return false;
  const uint16_t crc = Crc16(frame.data(), frame.size() - 2);
  return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

TFrame ReadHoldingRequest(uint8_t unit, uint16_t first, uint16_t count) {
  // Address and count go high byte first, unlike the CRC.
  TFrame f{unit, kReadHoldingRegisters};
  Put16(f, first);
  Put16(f, count);
  return WithCrc(f);
}

TFrame ReadHoldingAnswer(uint8_t unit, const std::vector<uint16_t>& values) {
  TFrame f{unit, kReadHoldingRegisters, static_cast<uint8_t>(2 * values.size())};
  for (uint16_t v : values) Put16(f, v);
  return WithCrc(f);
}

TFrame WriteSingleRequest(uint8_t unit, uint16_t reg, uint16_t value) {
  TFrame f{unit, kWriteSingleRegister};
  Put16(f, reg);
  Put16(f, value);
  return WithCrc(f);
}

TFrame ExceptionAnswer(uint8_t unit, uint8_t function, uint8_t code) {
  return WithCrc({unit, static_cast<uint8_t>(function | kExceptionBit), code});
}

}  // namespace modbus

namespace {

constexpr int64_t kMs = 1'000'000;

// How each channel's master behaves: the pause between its polls, how soon its slaves answer,
// how long it waits for an answer, whether RTS frames its requests, and its slaves.
struct TMasterProfile {
  int GapLoMs, GapHiMs;
  int AnswerLoMs, AnswerHiMs;
  int TimeOutMs;
  bool RtsAroundFrames;
  int64_t RtsLeadNs, RtsTailNs;
  std::array<uint8_t, 3> Units;  // unit 0: not polled
  uint8_t SilentUnit;            // polled now and then, never answers (0: none)
};

// CH1 polls every 20 to 60 ms, gets answers in 3 to 8 ms, times out after 100 ms, uses no RTS,
// polls units 1 and 2 and has silent unit 3. CH2 polls every 250 to 500 ms, gets answers in 5 to
// 15 ms, times out after 250 ms, raises RTS 1 ms before a request and drops it 0.5 ms after, and
// polls units 10 and 11.
constexpr TMasterProfile kMasters[2] = {
    {20, 60, 3, 8, 100, false, 0, 0, {1, 2, 0}, 3},
    {250, 500, 5, 15, 250, true, kMs, kMs / 2, {10, 11, 0}, 0},
};

constexpr uint32_t kSilentEvery = 9;  // every ninth poll of CH1 goes to the silent unit
constexpr uint32_t kBadCrcOneIn = 25;

}  // namespace

// ch & 1 keeps the index inside kMasters.
TIxModbusChannel::TIxModbusChannel(int ch, const TIxLineFormat& format, uint32_t seed)
    : FChannel(ch & 1), FRandom(seed * 2246822519u + 0x7F4A7C15u + static_cast<uint32_t>(ch)) {
  // 3.5 character times, rounded up to whole milliseconds.
  const int64_t char_ns = format.CharNs();
  // E.g. a CharNs of 1,041,667 ns gives 3.5 characters of about 3.65 ms, which rounds up to 4 ms.
  FSilenceNs = (7 * char_ns + 2 * kMs - 1) / (2 * kMs) * kMs;
  const TMasterProfile& m = kMasters[FChannel];
  for (uint8_t unit : m.Units) {
    if (unit == 0) continue;
    TSlave s;
    s.Unit = unit;
    for (uint16_t& r : s.Registers) r = static_cast<uint16_t>(Random() % 1000);
    FSlaves.push_back(s);
  }
  // The silent unit is added last, which NextExchange relies on when it takes FSlaves.back().
  if (m.SilentUnit != 0) {
    TSlave s;
    s.Unit = m.SilentUnit;
    s.Answers = false;
    FSlaves.push_back(s);
  }
}

modbus::TFrame TIxModbusChannel::MakeRequest(TSlave& slave, modbus::TFrame& answer) {
  using namespace modbus;
  // Draws 0 to 7 give a refused request (even: read of unknown addresses, odd: write of too large
  // a value), 8 to 27 a write that is echoed, and the remaining 72 a read.
  const uint32_t kind = Random() % 100;
  if (kind < 8) {
    // A request the slave refuses: registers it does not have, or a value out of range.
    if (kind % 2 == 0) {
      const auto first = static_cast<uint16_t>(0x0100 + Random() % 0x100);
      answer = ExceptionAnswer(slave.Unit, kReadHoldingRegisters, kIllegalDataAddress);
      return ReadHoldingRequest(slave.Unit, first, static_cast<uint16_t>(1 + Random() % 4));
    }
    const auto reg = static_cast<uint16_t>(Random() % kRegisters);
    const auto value = static_cast<uint16_t>(kLargestValue + 1 + Random() % 50000);
    answer = ExceptionAnswer(slave.Unit, kWriteSingleRegister, kIllegalDataValue);
    return WriteSingleRequest(slave.Unit, reg, value);
  }
  if (kind < 28) {
    const auto reg = static_cast<uint16_t>(Random() % kRegisters);
    const auto value = static_cast<uint16_t>(Random() % (kLargestValue + 1));
    answer = WriteSingleRequest(slave.Unit, reg, value);  // the echo
    return answer;
  }
  const auto first = static_cast<uint16_t>(Random() % (kRegisters - 4));
  // first is below kRegisters - 4, and count is at most 8 and at most the registers left, so the
  // answer's slice stays inside Registers.
  const auto count = static_cast<uint16_t>(1 + Random() % std::min<uint32_t>(8, kRegisters - first));
  answer = ReadHoldingAnswer(slave.Unit, std::vector<uint16_t>(slave.Registers.begin() + first,
                                                               slave.Registers.begin() + first + count));
  return ReadHoldingRequest(slave.Unit, first, count);
}

bool TIxModbusChannel::Frame(std::vector<TIxModbusStep>& out, int64_t wait, int line, modbus::TFrame bytes) {
  const TMasterProfile& m = kMasters[FChannel];
  // XOR with 1 to 255 always changes the last CRC byte.
  const bool bad = Random() % kBadCrcOneIn == 0;
  if (bad) bytes.back() ^= static_cast<uint8_t>(1 + Random() % 255);
  // RTS is used only on the master's transmit line, and only for a profile that asks for it.
  const bool rts = m.RtsAroundFrames && line == 2 * FChannel;
  if (rts) {
    TIxModbusStep up;
    up.WaitNs = wait;
    up.Kind = TIxModbusStep::TKind::ModemLines;
    up.ModemLines = modem::kRTS;
    out.push_back(up);
    wait = m.RtsLeadNs;
  }
  TIxModbusStep f;
  f.WaitNs = wait;
  f.Line = static_cast<uint8_t>(line);
  f.Bytes = std::move(bytes);
  f.BadCrc = bad;
  out.push_back(std::move(f));
  if (rts) {
    TIxModbusStep down;
    down.WaitNs = m.RtsTailNs;
    down.Kind = TIxModbusStep::TKind::ModemLines;
    down.ModemLines = 0;
    out.push_back(down);
  }
  return bad;
}

void TIxModbusChannel::NextExchange(std::vector<TIxModbusStep>& out) {
  const TMasterProfile& m = kMasters[FChannel];
  ++FExchanges;
  TSlave* slave = nullptr;
  // Every ninth exchange goes to the silent unit; the others take the answering slaves in turn.
  if (m.SilentUnit != 0 && FExchanges % kSilentEvery == 0) {
    slave = &FSlaves.back();
  } else {
    const size_t answering = FSlaves.size() - (m.SilentUnit != 0 ? 1 : 0);
    slave = &FSlaves[FNextSlave++ % answering];
  }
  modbus::TFrame answer;
  modbus::TFrame request = MakeRequest(*slave, answer);
  // The gap is never shorter than the silence; FCarryNs adds the time-out the master waited after
  // a request that got no answer or was garbled.
  const int64_t gap = std::max(FSilenceNs, FCarryNs + RandomMs(m.GapLoMs, m.GapHiMs));
  FCarryNs = 0;
  const bool garbled = Frame(out, gap, 2 * FChannel, request);
  if (!slave->Answers || garbled) {
    FCarryNs = m.TimeOutMs * kMs;
    return;
  }
  // The request arrived intact: a write takes effect, and the slave's values move on a little.
  if (request[1] == modbus::kWriteSingleRegister && answer == request)
    slave->Registers[request[3] % kRegisters] = static_cast<uint16_t>((request[4] << 8) | request[5]);
  uint16_t& drifting = slave->Registers[Random() % kRegisters];
  drifting = static_cast<uint16_t>((drifting + Random() % 7) % (kLargestValue + 1));
  // The answer goes on the channel's receive line after 3.5 characters of silence at least.
  Frame(out, std::max(FSilenceNs, RandomMs(m.AnswerLoMs, m.AnswerHiMs)), 2 * FChannel + 1, std::move(answer));
}

}  // namespace ix
