#pragma once
// The view manager with the diagnostic generators behind the hidden debug commands: each fills
// the capture with synthetic words, fed one by one through Add, so the all-words store, the
// line builder and an active long recording see them exactly like inserted words. The data
// thread always creates its view manager as this class and hands it the diagnostic requests
// through RunDebugRequest.
//
// Threads: like the view manager, only the data thread calls it.
#include <cstdint>
#include <span>
#include <string_view>

#include "view/IxViewManager.h"

namespace ix {

// One debug command that generates words: its text on the debug panel and menu, and the
// request (with its first parameter) that the window posts for it.
struct TIxDebugGenerator {
  std::string_view Text;
  int32_t ID;
  int32_t Param1;
};

// Every generating debug command, in menu order ("Highlight All" generates nothing and is not
// among them).
std::span<const TIxDebugGenerator> DebugGenerators();

// The generator whose text equals `name` without regard to case and blanks ("gen 256WORDS"
// finds "Gen 256words"); null when there is none.
const TIxDebugGenerator* FindDebugGenerator(std::string_view name);

class TIxViewManagerTest : public TIxViewManager {
 public:
  using TIxViewManager::TIxViewManager;

  // Runs the diagnostic request `id` (rqDebugGen1..rqDebugGen9, rqDebugGenSjis,
  // rqDebugHighlightAll, rqDebugTest with the test number in param1). Returns false, doing
  // nothing, for any other ID; param2 is not used by any of them.
  bool RunDebugRequest(int32_t id, int32_t param1, int32_t param2 = 0);

  // 60001: the demonstration capture of TIxDSVDataGenerator::Test1.
  void DebugDataGen1();
  // 60002: six data words on each raw line field 0..5 (4 and 5 name no monitored line).
  void DebugDataGen2_DataLinesAll();
  // 60003: one data word; the raw line field advances after every word.
  void DebugDataGen3();
  // 60004: one data word; the raw line field advances after every 16 words.
  void DebugDataGen4();
  // 60005: bytes 0..255 on raw line field 0.
  void DebugDataGen5_256Words();
  // 60006: 1,048,576 data words, bytes 0..255 repeating, raw line field 0.
  void DebugDataGen6_1MWords();
  // 60007: data of both lines of each channel, plain and flagged, under each line level.
  void DebugDataGen7_LineStatus();
  // 60008: runs of 13..16 bytes between channel settings, then settings of several formats.
  void DebugDataGen8_ChInfo();
  // 60009: idle pairs of both channels.
  void DebugDataGen9_Idle();
  // 60010: two bytes on each raw line field 0..3.
  void DebugDataGen_SJIS();
  // 80000: the test pattern numbered `prm1`; any other number does nothing.
  void DebugTestGen(int32_t prm1);

  void TestData1();
  void TestIdle1();
  void TestIdle2();
  void TestIdle3();
  void TestLineStatus1();
  void TestChInfo1();
  void TestMiscOvf1();
  void TestMiscBreak1();
  void TestMiscTimeStamp1();

 private:
  // Channel settings: baud rate, data bits, parity (0 none, 1 odd, 2 even), stop bits.
  struct TChFormat {
    int32_t Speed;
    int DataBits;
    int Parity;
    int StopBits;
  };
  void AddData(int field, uint8_t byte, bool err_parity = false, bool err_framing = false);
  void AddIdle(int channel, int32_t ms);
  void AddChInfo(int channel, const TChFormat& format);
  void AddTimeStamp(int year, int month, int day, int hour, int minute, int second);
  // Runs of 13..16 bytes on raw line field 0 separated by CH1 settings, then for each channel
  // the settings of every format given.
  void ChInfoPattern(std::span<const TChFormat> formats);

  // Next byte and raw line field of the stepping generators (DataGen3, DataGen4).
  int32_t debug_serial_data = 0;
  int32_t debug_serial_line = 0;
};

}  // namespace ix
