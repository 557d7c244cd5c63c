/*
 * Builds, copies, persists and validates the view options. Each setter goes through Change, which
 * raises Modified only when the value differs. The visibility setters also recompute the
 * visible-channel count, the line-status bit count and the FVisibleKinds mask that IsVisible
 * reads. LoadFromIni writes most fields directly, so only its SetLineStatusBitVisible and
 * SetNewLineCodeString calls can raise Modified, and it rebuilds the mask once at the end.
 */
#include "view/IxViewOption.h"

#include <algorithm>

#include "base/IxIniFile.h"

namespace ix {

namespace {

// These upper bounds decide which integers read from the settings file are kept as enumerators. An
// enumerator added after nlmIdle or vrmText stays unreachable from the file until these constants
// change.
constexpr TNewLineMode kLastNewLineMode = TNewLineMode::nlmIdle;
constexpr TViewRowMode kLastViewRowMode = TViewRowMode::vrmText;

// Builds a numbered key name, e.g. Indexed("ChannelVisible", 1) gives "ChannelVisible1".
std::string Indexed(const char* key, int index) { return key + std::to_string(index); }

}  // namespace

TIxViewOption::TIxViewOption() {
  // Defaults go through the setters, which leaves Modified raised.
  SetNewLineMode(TNewLineMode::nlmWidth);
  SetNewLineWidth(16);
  // Parsed as hexadecimal, so the new-line code starts at 10.
  SetNewLineCodeString("0x0A");
  SetIdleVisible(true);
  SetIdleVisibleThreshold(2);
  SetTimeStampVisible(true);
  for (int c = 0; c < kChannelCount; ++c) SetChannelVisible(c, true);
  SetLineStatusVisible(true);
  for (int i = 0; i < kLineStatusBitCount; ++i) SetLineStatusBitVisible(i, true);
  SetChInfoVisible(true);
  SetViewRowMode(TViewRowMode::vrmSingleLine);
  SetAutoScroll(true);
}

// Each visibility setter recomputes the mask from all current fields, so the mask is right after
// the final call whatever the order of the calls.
void TIxViewOption::Assign(const TIxViewOption& source) {
  SetNewLineMode(source.FNewLineMode);
  SetNewLineCodeString(source.FNewLineCodeString);
  SetEnableNewLineWidth(source.FEnableNewLineWidth);
  SetNewLineWidth(source.FNewLineWidth);
  SetIdleVisible(source.FIdleVisible);
  SetIdleVisibleThreshold(source.FIdleVisibleThreshold);
  SetTimeStampVisible(source.FTimeStampVisible);
  for (int c = 0; c < kChannelCount; ++c) SetChannelVisible(c, source.FChannelVisible[c]);
  SetLineStatusVisible(source.FLineStatusVisible);
  for (int i = 0; i < kLineStatusBitCount; ++i) SetLineStatusBitVisible(i, source.FLineStatusBitVisible[i]);
  SetChInfoVisible(source.FChInfoVisible);
  SetViewRowMode(source.FViewRowMode);
  SetAutoScroll(source.FAutoScroll);
}

// Only the text is compared, so writing the same number another way ("10" after "0x0A") still
// raises Modified. Text that does not parse leaves both the code and the text unchanged. "300"
// stores code 255 but keeps the text "300".
void TIxViewOption::SetNewLineCodeString(const std::string& value) {
  if (value == FNewLineCodeString) return;
  int32_t code = 0;
  if (!TIxIniFile::ParseInteger(value, code)) return;
  FNewLineCode = static_cast<uint8_t>(std::clamp<int32_t>(code, 0, 255));
  FNewLineCodeString = value;
  FModified = true;
}

// For example, 4 is stored as 8 and 10000 as 8192.
void TIxViewOption::SetNewLineWidth(int32_t value) {
  Change(FNewLineWidth, std::clamp(value, kMinNewLineWidth, kMaxNewLineWidth));
}

void TIxViewOption::SetIdleVisibleThreshold(int32_t value) {
  if (value == FIdleVisibleThreshold) return;
  Change(FIdleVisibleThreshold, std::clamp(value, 0, kMaxIdleVisibleThreshold));
}

// The count and the mask are recomputed even when Change found nothing new.
void TIxViewOption::SetChannelVisible(int index, bool value) {
  if (index < 0 || index >= kChannelCount) return;
  Change(FChannelVisible[index], value);
  CountChannels();
  UpdateVisibleKinds();
}

void TIxViewOption::SetIdleVisible(bool value) {
  Change(FIdleVisible, value);
  UpdateVisibleKinds();
}

void TIxViewOption::SetLineStatusVisible(bool value) {
  Change(FLineStatusVisible, value);
  UpdateVisibleKinds();
}

void TIxViewOption::SetChInfoVisible(bool value) {
  Change(FChInfoVisible, value);
  UpdateVisibleKinds();
}

// Compares before storing, so Modified rises only on a real change, and the count that
// LineVisibleCount depends on stays current.
void TIxViewOption::SetLineStatusBitVisible(int index, bool value) {
  if (index < 0 || index >= kLineStatusBitCount || FLineStatusBitVisible[index] == value) return;
  FLineStatusBitVisible[index] = value;
  CountLineStatusBits();
  FModified = true;
}

void TIxViewOption::CountChannels() {
  FNumOfChannel = static_cast<int32_t>(std::count(FChannelVisible.begin(), FChannelVisible.end(), true));
}

// Each word kind gets four bits, one per channel. For example, line status (kind 3) on channel 1
// is bit 13. Hiding idle words clears bits 4 to 11, while data words (kind 0) follow only the
// channel switches.
void TIxViewOption::UpdateVisibleKinds() {
  // Kinds in the order of their top three bits: data, IDLE_H, IDLE_L, line status, ChInfo1..3.
  const bool kind_shown[7] = {true,           FIdleVisible,   FIdleVisible,  FLineStatusVisible,
                              FChInfoVisible, FChInfoVisible, FChInfoVisible};
  uint32_t bits = 0;
  for (unsigned kind = 0; kind < 7; ++kind)
    for (unsigned c = 0; c < kChannelCount; ++c)
      if (kind_shown[kind] && FChannelVisible[c]) bits |= 1u << (kind * 4 + c);
  FVisibleKinds = bits;
}

void TIxViewOption::CountLineStatusBits() {
  FLineStatusBitNum =
      static_cast<int32_t>(std::count(FLineStatusBitVisible.begin(), FLineStatusBitVisible.end(), true));
}

// FEnableNewLineWidth is neither read here nor written by SaveToIni, so it keeps its current value
// across a load.
void TIxViewOption::LoadFromIni(const std::string& sect, const TIxIniFile& ini) {
  for (int c = 0; c < kChannelCount; ++c)
    FChannelVisible[c] = ini.ReadBool(sect, Indexed("ChannelVisible", c), true);
  CountChannels();
  FIdleVisible = ini.ReadBool(sect, "IdleVisible", true);
  FIdleVisibleThreshold =
      std::clamp(ini.ReadInteger(sect, "IdleVisibleThreshold", 2), 0, kMaxIdleVisibleThreshold);
  // A section without this key turns line status off, unlike a new instance.
  FLineStatusVisible = ini.ReadBool(sect, "LineStatusVisible", false);
  // Goes through the setter so that FLineStatusBitNum follows the loaded bits.
  for (int i = 0; i < kLineStatusBitCount; ++i)
    SetLineStatusBitVisible(i, ini.ReadBool(sect, Indexed("LineStatusBitVisible", i), true));
  FTimeStampVisible = ini.ReadBool(sect, "TimeStampVisible", true);
  FChInfoVisible = ini.ReadBool(sect, "ChInfoVisible", true);
  const int32_t mode = ini.ReadInteger(sect, "NewLineMode", 0);
  // For example, a stored 5 gives nlmIdle, while 9 or -1 falls back to nlmWidth.
  FNewLineMode = mode >= 0 && mode <= static_cast<int32_t>(kLastNewLineMode) ? static_cast<TNewLineMode>(mode)
                                                                             : TNewLineMode::nlmWidth;
  FNewLineWidth = std::clamp(ini.ReadInteger(sect, "NewLineWidth", 16), kMinNewLineWidth, kMaxNewLineWidth);
  // Goes through the setter so that FNewLineCode is derived from the text. Unparsable text keeps
  // the previous code and text.
  SetNewLineCodeString(ini.ReadString(sect, "NewLineCodeString", "0x0A"));
  const int32_t row = ini.ReadInteger(sect, "ViewRowMode", 1);
  FViewRowMode = row >= 0 && row <= static_cast<int32_t>(kLastViewRowMode) ? static_cast<TViewRowMode>(row)
                                                                           : TViewRowMode::vrmSingleLine;
  FAutoScroll = ini.ReadBool(sect, "AutoScroll", true);
  // Needed because the direct field writes above skipped the setters that keep the mask current.
  UpdateVisibleKinds();
}

// Writes the same keys LoadFromIni reads, so a save followed by a load round-trips every value
// except FEnableNewLineWidth.
void TIxViewOption::SaveToIni(const std::string& sect, TIxIniFile& ini) const {
  for (int c = 0; c < kChannelCount; ++c)
    ini.WriteBool(sect, Indexed("ChannelVisible", c), FChannelVisible[c]);
  ini.WriteBool(sect, "IdleVisible", FIdleVisible);
  ini.WriteInteger(sect, "IdleVisibleThreshold", FIdleVisibleThreshold);
  ini.WriteBool(sect, "LineStatusVisible", FLineStatusVisible);
  for (int i = 0; i < kLineStatusBitCount; ++i)
    ini.WriteBool(sect, Indexed("LineStatusBitVisible", i), FLineStatusBitVisible[i]);
  ini.WriteBool(sect, "TimeStampVisible", FTimeStampVisible);
  ini.WriteBool(sect, "ChInfoVisible", FChInfoVisible);
  ini.WriteInteger(sect, "NewLineMode", static_cast<int32_t>(FNewLineMode));
  ini.WriteInteger(sect, "NewLineWidth", FNewLineWidth);
  ini.WriteString(sect, "NewLineCodeString", FNewLineCodeString);
  ini.WriteInteger(sect, "ViewRowMode", static_cast<int32_t>(FViewRowMode));
  ini.WriteBool(sect, "AutoScroll", FAutoScroll);
}

}  // namespace ix
