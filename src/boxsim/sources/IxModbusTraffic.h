#pragma once
// Modbus RTU as the emulated box's modbus scenario puts it on a tapped RS-485 channel: the
// frames (unit id, function code, data, CRC-16 low byte first) and a master that polls its
// slaves, the master on the channel's transmit line and the slaves on its receive line.
//
// Frames are sent without a pause between their characters and separated by a silence of at
// least 3.5 character times at the channel's settings, rounded up to whole milliseconds (so
// the box's idle words, which count whole milliseconds, show it too). A slave answers after a
// few milliseconds; a master that gets no answer waits for its time-out before it goes on.
//
// CH1: a fast master polls units 1 and 2 (read holding registers, write single register, now
// and then a request that earns an exception reply) and, now and then, unit 3, which never
// answers. CH2: a slower master polls units 10 and 11 and raises RTS around each of its
// frames (its RS-485 driver). Now and then a frame goes out with a wrong CRC: a slave ignores
// such a request (the master then times out), a master discards such an answer.
//
// The sequence depends only on the channel, its settings and the seed. Not thread-safe.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "boxsim/sources/IxBoxTraffic.h"

namespace ix {

namespace modbus {

constexpr uint8_t kReadHoldingRegisters = 0x03;
constexpr uint8_t kWriteSingleRegister = 0x06;
constexpr uint8_t kExceptionBit = 0x80;
constexpr uint8_t kIllegalDataAddress = 0x02;
constexpr uint8_t kIllegalDataValue = 0x03;

// The line settings the scenario is made for.
constexpr TIxLineFormat kLineFormat{19200, 8, 2, 1};

using TFrame = std::vector<uint8_t>;

// CRC-16 of Modbus RTU: reflected polynomial 0xA001, start value 0xFFFF.
uint16_t Crc16(const uint8_t* data, size_t n);
// The frame with its CRC appended, low byte first.
TFrame WithCrc(TFrame frame);
// A frame of at least four bytes whose last two are the CRC of the others.
bool CrcMatches(const TFrame& frame);

TFrame ReadHoldingRequest(uint8_t unit, uint16_t first, uint16_t count);
TFrame ReadHoldingAnswer(uint8_t unit, const std::vector<uint16_t>& values);
// The slave's answer to it is the same frame.
TFrame WriteSingleRequest(uint8_t unit, uint16_t reg, uint16_t value);
TFrame ExceptionAnswer(uint8_t unit, uint8_t function, uint8_t code);

}  // namespace modbus

// One thing that happens on the channel after a wait, counted from the end of the step
// before it (a frame ends with the stop bits of its last character).
struct TIxModbusStep {
  enum class TKind : uint8_t { Frame, ModemLines };
  int64_t WaitNs = 0;
  TKind Kind = TKind::Frame;
  uint8_t Line = 0;        // frame: line number 0..3
  uint8_t ModemLines = 0;  // modem-line bits in capture-word order
  modbus::TFrame Bytes;
  bool BadCrc = false;  // sent with a wrong CRC on purpose
};

class TIxModbusChannel {
 public:
  TIxModbusChannel(int ch, const TIxLineFormat& format, uint32_t seed);

  // Appends the steps of the next exchange: a request and its answer, or a request that gets
  // none (the master's time-out then runs into the wait before the next request).
  void NextExchange(std::vector<TIxModbusStep>& out);
  // The shortest silence between two frames on the channel.
  int64_t SilenceNs() const { return FSilenceNs; }

 private:
  static constexpr int kRegisters = 32;
  static constexpr uint16_t kLargestValue = 9999;  // larger values are refused by the slaves
  struct TSlave {
    uint8_t Unit = 0;
    bool Answers = true;
    std::array<uint16_t, kRegisters> Registers{};
  };

  uint32_t Random() { return FRandom.Next(); }
  int64_t RandomMs(int lo, int hi) { return FRandom.Ms(lo, hi); }
  // The request of one exchange for `slave`, and the slave's answer to it (changing its
  // registers as a write does); the answer is empty when the slave would not answer.
  modbus::TFrame MakeRequest(TSlave& slave, modbus::TFrame& answer);
  // Puts a frame on `line` after `wait`, now and then with a wrong CRC; true if so.
  bool Frame(std::vector<TIxModbusStep>& out, int64_t wait, int line, modbus::TFrame bytes);

  int FChannel;
  int64_t FSilenceNs;
  TIxXorShift32 FRandom;
  std::vector<TSlave> FSlaves;
  size_t FNextSlave = 0;
  uint64_t FExchanges = 0;
  int64_t FCarryNs = 0;  // a time-out still running when the next exchange begins
};

}  // namespace ix
