#pragma once
// The box's command set, written once: every command code with the host's name for it, the
// parameter bytes it carries and the reply bytes it gets, and the fixed addresses and answer
// bytes of the protocol. The host's command layer (TIxCommIFBasic, TIxCommIFDsvbox) sends by
// these codes; the emulated box takes a packet's parameter count from this table. A command
// added here is known to both sides; the boxsim tests check that the host's packets and the
// emulated box's replies have the sizes the table states.
#include <cstdint>

namespace ix::box {

enum TCmd : uint8_t {
  // The capture box's own commands.
  kCmdStart = 0x10,
  kCmdStop = 0x11,
  kCmdCommSetting = 0x12,
  kCmdFirmHeader = 0x20,
  kCmdTestC16Reset = 0x30,
  kCmdTestC16Out = 0x31,
  kCmdTestLsOut = 0x32,
  kCmdTestWaitMsec = 0x33,
  kCmdTestC32Reset = 0x34,
  kCmdTestC32OutAll = 0x35,
  // The generic commands of the box's firmware.
  kCmdGetHwt = 0xF0,
  kCmdGetVer = 0xF1,
  kCmdMemRd = 0xF3,
  kCmdMemWr = 0xF4,
  kCmdIoRd = 0xF5,
  kCmdIoWr = 0xF6,
  kCmdWaitIo = 0xF7,
  kCmdWaitUsec = 0xF8,
  kCmdWaitMsec = 0xF9,
  kCmdJump = 0xFA,
  kCmdTickClr = 0xFB,
  kCmdTickGet = 0xFC,
};

// A count that a length field decides: the memory write carries address (4), length (2) and
// that many data bytes; the memory read's reply is as long as its length field (bytes 4..5).
inline constexpr int16_t kByLength = -1;

struct TCommand {
  TCmd Code;
  const char* Name;    // the host's executor
  int16_t Params;      // parameter bytes, or kByLength
  int16_t ReplyBytes;  // reply bytes ("OK"/"NG" is 2; 0 is none), or kByLength
};

inline constexpr TCommand kCommands[] = {
    {kCmdStart, "exec_start", 0, 2},
    {kCmdStop, "exec_stop", 0, 0},
    {kCmdCommSetting, "exec_comm_setting", 8, 2},
    {kCmdFirmHeader, "exec_firm_header", 12, 2},
    {kCmdTestC16Reset, "exec_test_c16reset", 2, 0},
    {kCmdTestC16Out, "exec_test_c16out", 3, 0},
    {kCmdTestLsOut, "exec_test_lsout", 2, 0},
    {kCmdTestWaitMsec, "exec_test_waitmsec", 2, 0},
    {kCmdTestC32Reset, "exec_test_c32reset", 4, 0},
    {kCmdTestC32OutAll, "exec_test_c32outall", 4, 0},
    {kCmdGetHwt, "exec_cmd_get_hwt", 0, 16},
    {kCmdGetVer, "exec_cmd_get_ver", 0, 2},
    {kCmdMemRd, "exec_cmd_mem_rd", 6, kByLength},
    {kCmdMemWr, "exec_cmd_mem_wr", kByLength, 2},
    {kCmdIoRd, "exec_cmd_io_rd", 4, 1},
    {kCmdIoWr, "exec_cmd_io_wr", 5, 2},
    {kCmdWaitIo, "exec_cmd_wait_io", 8, 2},
    {kCmdWaitUsec, "exec_cmd_wait_usec", 2, 2},
    {kCmdWaitMsec, "exec_cmd_wait_msec", 2, 2},
    {kCmdJump, "exec_cmd_jump", 8, 2},
    {kCmdTickClr, "exec_cmd_tick_clr", 0, 2},
    {kCmdTickGet, "exec_cmd_tick_get", 0, 2},
};

// The table's entry for `code`; null for a code the box does not know.
constexpr const TCommand* FindCommand(uint8_t code) {
  for (const TCommand& c : kCommands)
    if (c.Code == code) return &c;
  return nullptr;
}

// The hardware type's reply: a fixed 16 bytes, padded with NULs.
inline constexpr int32_t kHwtLength = FindCommand(kCmdGetHwt)->ReplyBytes;

// Packet framing bytes.
inline constexpr uint8_t kStx = 0x02;
inline constexpr uint8_t kEtx = 0x03;
// The firmware's answer after an image.
inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kNak = 0x15;
// I/O registers with the current modem-line levels of each channel (bits 0..5, in the order
// of the line-status capture word); read-only.
inline constexpr uint32_t kIoModemLinesCh1 = 0x00FFFF44;
inline constexpr uint32_t kIoModemLinesCh2 = 0x00FFFF4D;
// Where a firmware image goes: its first 2048 bytes and the rest.
inline constexpr uint32_t kFirmAdr1 = 0x00FF2000;
inline constexpr uint32_t kFirmAdr2 = 0x00FF2800;

}  // namespace ix::box
