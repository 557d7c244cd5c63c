#pragma once
// The settings that decide which capture words are displayed and how they are cut into
// display lines: new-line mode, width and code, visibility of channels and word kinds, the
// idle threshold, the row layout and auto-scrolling. Answers the line builder's two questions
// for every word (is it visible; is an idle long enough) and derives the rows per line.
//
// Setters store a value and raise Modified only when it changes (SetAutoScroll stores plainly).
// Threads: the staging instance is edited on the UI thread; the live instance is written only by
// Assign and read by the data thread. IsVisible writes IsIdleHi/IsIdleLo, so only the thread
// that builds lines may call it on a given instance.
#include <array>
#include <cstdint>
#include <string>

#include "capture/IxDSVDataDecoder.h"

namespace ix {

class TIxIniFile;

enum class TNewLineMode : uint8_t { nlmWidth, nlmCR, nlmLF, nlmCode, nlmLineChanged, nlmIdle };
enum class TNewLineStatus : uint8_t { nlsNone, nlsPostData, nlsPreData };
enum class TViewRowMode : int32_t { vrmMix, vrmSingleLine, vrmParallel, vrmText };

class TIxViewOption {
 public:
  static constexpr int32_t kMinNewLineWidth = 8;
  static constexpr int32_t kMaxNewLineWidth = 8192;
  static constexpr int32_t kMaxIdleVisibleThreshold = 0x3FFFFF;  // 4,194,303 ms
  static constexpr int kChannelCount = 2;
  static constexpr int kLineStatusBitCount = 6;

  TIxViewOption();
  TIxViewOption(const TIxViewOption&) = delete;
  TIxViewOption& operator=(const TIxViewOption&) = delete;

  // Copies every setting through the setters (so Modified rises only for real changes).
  void Assign(const TIxViewOption& source);

  // Section "ViewOption" of the settings file. Values outside the setters' ranges are clamped
  // into them on loading.
  void LoadFromIni(const std::string& sect, const TIxIniFile& ini);
  void SaveToIni(const std::string& sect, TIxIniFile& ini) const;

  // Whether a word is displayed. Words of channels 2 and 3, for which no switch exists, are
  // hidden. Afterwards IsIdleHi/IsIdleLo tell whether the word was an IDLE_H/IDLE_L word.
  bool IsVisible(uint16_t data) {
    FIsIdleHi = (data & 0xE000) == dsv::kIdleH;
    FIsIdleLo = (data & 0xE000) == dsv::kIdleL;
    if (data < 0xE000) {
      // Data words carry their channel in bits 10..9, the other kinds below 0xE000 in 12..11.
      const unsigned kind = data >> 13;
      const unsigned channel = kind == 0 ? (data >> 9) & 3 : (data >> 11) & 3;
      return (FVisibleKinds >> (kind * 4 + channel)) & 1;
    }
    const uint16_t type = data & 0xFF00;
    if (type == dsv::kBreakOn || type == dsv::kBreakOff) return (FVisibleKinds >> ((data >> 1) & 3)) & 1;
    if (type >= dsv::kTimeStampY && type <= dsv::kTimeStampS) return FTimeStampVisible;
    return true;  // overflow and undefined types
  }
  // Whether the idle time of the pair (datah = IDLE_H word, datal = IDLE_L word) reaches the
  // threshold.
  bool IsVisibleIdle(uint16_t datah, uint16_t datal) const {
    const int32_t ms = ((static_cast<int32_t>(datah) << 11) | (datal & 0x7FF)) & 0x3FFFFF;
    return ms >= FIdleVisibleThreshold;
  }

  // Rows of one display line in the parallel layout: per visible channel, 2 plus the visible
  // line-status rows when line status is shown.
  int32_t LineVisibleCount() const { return FNumOfChannel * RowsPerChannel(); }
  // Rows per channel, or 0 when no channel is visible.
  int32_t VisibleItemPerLine() const { return FNumOfChannel > 0 ? RowsPerChannel() : 0; }

  bool Modified() const { return FModified; }
  void SetModified(bool value) { FModified = value; }

  TNewLineMode NewLineMode() const { return FNewLineMode; }
  void SetNewLineMode(TNewLineMode value) { Change(FNewLineMode, value); }
  uint8_t NewLineCode() const { return FNewLineCode; }
  const std::string& NewLineCodeString() const { return FNewLineCodeString; }
  // Decimal, or hexadecimal with "$" or "0x"; clamped to 0..255. Any other text changes nothing.
  void SetNewLineCodeString(const std::string& value);
  bool EnableNewLineWidth() const { return FEnableNewLineWidth; }
  void SetEnableNewLineWidth(bool value) { Change(FEnableNewLineWidth, value); }
  int32_t NewLineWidth() const { return FNewLineWidth; }
  // Clamped to 8..8192.
  void SetNewLineWidth(int32_t value);
  bool IdleVisible() const { return FIdleVisible; }
  void SetIdleVisible(bool value);
  int32_t IdleVisibleThreshold() const { return FIdleVisibleThreshold; }
  // Clamped to 0..4,194,303 ms.
  void SetIdleVisibleThreshold(int32_t value);
  bool TimeStampVisible() const { return FTimeStampVisible; }
  void SetTimeStampVisible(bool value) { Change(FTimeStampVisible, value); }
  bool LineStatusVisible() const { return FLineStatusVisible; }
  void SetLineStatusVisible(bool value);
  bool ChInfoVisible() const { return FChInfoVisible; }
  void SetChInfoVisible(bool value);
  TViewRowMode ViewRowMode() const { return FViewRowMode; }
  void SetViewRowMode(TViewRowMode value) { Change(FViewRowMode, value); }
  bool AutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool value) { FAutoScroll = value; }

  int32_t LineStatusBitNum() const { return FLineStatusBitNum; }
  bool IsIdleHi() const { return FIsIdleHi; }
  bool IsIdleLo() const { return FIsIdleLo; }

  // Channel 0 = CH1, 1 = CH2; other indexes read false and are ignored when set.
  bool GetChannelVisible(int index) const {
    return index >= 0 && index < kChannelCount && FChannelVisible[index];
  }
  void SetChannelVisible(int index, bool value);
  // Logical line-status index 0..5 (RTS, CTS, DTR, DSR, DCD, RI); others read false, set ignored.
  bool GetLineStatusBitVisible(int index) const {
    return index >= 0 && index < kLineStatusBitCount && FLineStatusBitVisible[index];
  }
  void SetLineStatusBitVisible(int index, bool value);

 private:
  int32_t RowsPerChannel() const { return 2 + (FLineStatusVisible ? FLineStatusBitNum : 0); }
  void CountChannels();
  void CountLineStatusBits();
  void UpdateVisibleKinds();

  template <typename T>
  void Change(T& field, const T& value) {
    if (field != value) {
      field = value;
      FModified = true;
    }
  }

  TNewLineMode FNewLineMode = TNewLineMode::nlmWidth;
  int32_t FNewLineWidth = 0;
  bool FTimeStampVisible = false;
  std::array<bool, kChannelCount> FChannelVisible{};
  bool FLineStatusVisible = false;
  std::array<bool, kLineStatusBitCount> FLineStatusBitVisible{};
  bool FEnableNewLineWidth = false;
  bool FIdleVisible = false;
  int32_t FIdleVisibleThreshold = 0;
  bool FChInfoVisible = false;
  TViewRowMode FViewRowMode = TViewRowMode::vrmMix;
  bool FModified = false;
  bool FAutoScroll = false;
  uint8_t FNewLineCode = 0;
  std::string FNewLineCodeString;
  int32_t FLineStatusBitNum = 0;
  int32_t FNumOfChannel = 0;
  bool FIsIdleHi = false;
  bool FIsIdleLo = false;
  // IsVisible's answer for the word kinds below 0xE000: bit (kind * 4 + channel), kind being
  // the top three bits of the word. Kept up to date by every change of a visibility switch.
  uint32_t FVisibleKinds = 0;
};

}  // namespace ix
