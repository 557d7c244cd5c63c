/*
 * Holds the display settings: names, colours, font, decode mode, column size and the row tables
 * that the draw factory fills in. Most setters go through Change. The print-mode switches and
 * LoadFromIni's colour reads assign fields directly instead. The mode calls keep a second colour
 * set: ModeSave snapshots the 15 screen colours, ModeMonitor puts them back, and the two print
 * modes build on or overwrite them. As a result ModeMonitor and ModePrintColor restore only what
 * the last ModeSave captured. Settings go to and from an ini section under fixed keys.
 */
#include "render/IxDrawOption.h"

#include <cmath>

#include "base/IxIniFile.h"

namespace ix {

namespace {

constexpr TIxColor kWhite = 0xFFFFFFFF;
constexpr TIxColor kBlack = 0xFF000000;

// Colours are persisted as the signed decimal text of the 32-bit value.
TIxColor ReadColor(const TIxIniFile& ini, const std::string& sect, const std::string& key, TIxColor def) {
  return static_cast<TIxColor>(ini.ReadInteger(sect, key, static_cast<int32_t>(def)));
}

void WriteColor(TIxIniFile& ini, const std::string& sect, const std::string& key, TIxColor value) {
  ini.WriteInteger(sect, key, static_cast<int32_t>(value));
}

const std::array<TIxColor, 4> kDefaultLineColors = {0xFF80FF80, 0xFFFFFF80, 0xFF80FFFF, 0xFFFFC080};
const char* const kDefaultLineNames[6] = {"TX1", "RX1", "TX2", "RX2", "TX3", "RX3"};
const char* const kDefaultStatusNames[6] = {"RTS", "CTS", "DTR", "DSR", "DCD", "RI"};

}  // namespace

// The constructor gives the line names four entries and the status names six; LoadFromIni later
// replaces the line names with six entries.
TIxDrawOption::TIxDrawOption()
    : FChannelNames{"CH1", "CH2"},
      FLineNames(kDefaultLineNames, kDefaultLineNames + 4),
      FLineStatusNames(kDefaultStatusNames, kDefaultStatusNames + 6) {
  // Defaults go through the setters in this order, which leaves Modified raised.
  SetSelected(false);
  SetBreakOnString("Break");
  SetBreakOffString("Mark");
  SetFontName("");
  SetFontSize(12.0);
  SetColorBG(0xFFC0C0C0);
  SetColorDefaultBG(kWhite);
  SetColorFrame(0xFF808080);
  SetColorHighlightBG(0xFFFFFF00);
  SetColorHighlightFont(kBlack);
  SetColorHighlightSelectBG(0xFFFF9632);
  SetColorHorzScrollMark(0xFFFF0000);
  SetColorIdle(0xFF60FFFF);
  for (int i = 0; i < 4; ++i) SetColorsLine(i, kDefaultLineColors[i]);
  SetColorLineStatusHigh(0xFF606060);
  SetColorRowNumber(kWhite);
  SetColorText(kBlack);
  SetViewDecodeMode(TViewDecodeMode::vdmHex);
  SetRow1DataWidth(40.0f);
  SetRow1DataHeight(20.0f);
  SetDrawMiniHex(false);
}

void TIxDrawOption::SetFontSize(double value) { Change(FFontSize, value); }
void TIxDrawOption::SetFontName(const std::string& value) { Change(FFontName, value); }
void TIxDrawOption::SetSelected(bool value) { Change(FSelected, value); }
void TIxDrawOption::SetSelectedStart(int32_t value) { Change(FSelectedStart, value); }
void TIxDrawOption::SetSelectedEnd(int32_t value) { Change(FSelectedEnd, value); }
void TIxDrawOption::SetViewDecodeMode(TViewDecodeMode value) { Change(FViewDecodeMode, value); }
void TIxDrawOption::SetDrawMiniHex(bool value) { Change(FDrawMiniHex, value); }
// `at` throws std::out_of_range for an index past the current size, so with the constructor's
// names index 4 throws.
void TIxDrawOption::SetLineNames(int index, const std::string& value) { Change(FLineNames.at(index), value); }
void TIxDrawOption::SetChannelNames(int index, const std::string& value) {
  Change(FChannelNames.at(index), value);
}
void TIxDrawOption::SetLineStatusNames(int index, const std::string& value) {
  Change(FLineStatusNames.at(index), value);
}
void TIxDrawOption::SetColorsLine(int index, TIxColor value) { Change(FColorsLine.at(index), value); }
void TIxDrawOption::SetColorIdle(TIxColor value) { Change(FColorIdle, value); }
void TIxDrawOption::SetColorDefaultBG(TIxColor value) { Change(FColorDefaultBG, value); }
void TIxDrawOption::SetColorText(TIxColor value) { Change(FColorText, value); }
void TIxDrawOption::SetColorRowNumber(TIxColor value) { Change(FColorRowNumber, value); }
void TIxDrawOption::SetColorHorzScrollMark(TIxColor value) { Change(FColorHorzScrollMark, value); }
void TIxDrawOption::SetColorHighlightBG(TIxColor value) { Change(FColorHighlightBG, value); }
void TIxDrawOption::SetColorHighlightFont(TIxColor value) { Change(FColorHighlightFont, value); }
void TIxDrawOption::SetColorHighlightSelectBG(TIxColor value) { Change(FColorHighlightSelectBG, value); }
void TIxDrawOption::SetColorLineStatusHigh(TIxColor value) { Change(FColorLineStatusHigh, value); }
void TIxDrawOption::SetRow1DataWidth(float value) { Change(FRow1DataWidth, value); }
void TIxDrawOption::SetRow1DataHeight(float value) { Change(FRow1DataHeight, value); }
void TIxDrawOption::SetRow1Height(float value) { Change(FRow1Height, value); }
// The status table is one flat array, six entries per channel: channel 1, bit 2 goes to slot 1*6+2
// = 8.
void TIxDrawOption::SetLinestatus_to_Row(int ch, int index, int32_t value) {
  Change(FLineStatus_to_Row.at(ch * 6 + index), value);
}
void TIxDrawOption::SetLineNo_to_Row(int index, int32_t value) { Change(FLineNo_to_Row.at(index), value); }
void TIxDrawOption::SetBreakOnString(const std::string& value) { Change(FBreakOnString, value); }
void TIxDrawOption::SetBreakOffString(const std::string& value) { Change(FBreakOffString, value); }

// Copying goes through the setters, so each copied value passes through Change like a user edit.
// Assigning an object to itself does nothing.
void TIxDrawOption::Assign(const TIxDrawOption& s) {
  if (&s == this) return;
  SetRow1DataWidth(s.Row1DataWidth());
  SetRow1DataHeight(s.Row1DataHeight());
  SetRow1Height(s.Row1Height());
  for (int i = 0; i < 4; ++i) {
    SetLineNo_to_Row(i, s.GetLineNo_to_Row(i));
    SetLineNames(i, s.GetLineNames(i));
  }
  for (int i = 0; i < 2; ++i) {
    SetChNo_to_Row(i, s.GetChNo_to_Row(i));
    SetChannelNames(i, s.GetChannelNames(i));
  }
  SetSelected(s.Selected());
  SetSelectedStart(s.SelectedStart());
  SetSelectedEnd(s.SelectedEnd());
  SetBreakOnString(s.BreakOnString());
  SetBreakOffString(s.BreakOffString());
  SetFontName(s.FontName());
  SetFontSize(s.FontSize());
  SetColorBG(s.ColorBG());
  SetColorDefaultBG(s.ColorDefaultBG());
  SetColorFrame(s.ColorFrame());
  SetColorHighlightBG(s.ColorHighlightBG());
  SetColorHighlightFont(s.ColorHighlightFont());
  SetColorHighlightSelectBG(s.ColorHighlightSelectBG());
  SetColorHorzScrollMark(s.ColorHorzScrollMark());
  SetColorIdle(s.ColorIdle());
  for (int i = 0; i < 4; ++i) SetColorsLine(i, s.GetColorsLine(i));
  SetColorLineStatusHigh(s.ColorLineStatusHigh());
  SetColorRowNumber(s.ColorRowNumber());
  SetColorText(s.ColorText());
  SetViewDecodeMode(s.ViewDecodeMode());
  SetDrawMiniHex(s.DrawMiniHex());
}

// The height of a whole display line, in rows times the row height: 4 rows at the default 20 give
// 80.
void TIxDrawOption::UpdateRow1Height(int num_visible_line) {
  SetRow1Height(static_cast<float>(num_visible_line) * Row1DataHeight());
}

// The order of this list fixes each colour's slot in FSavedColors, so ModeSave and ModeMonitor
// must use the same list.
std::array<TIxColor*, 15> TIxDrawOption::ScreenColors() {
  return {&FColorsLine[0],
          &FColorsLine[1],
          &FColorsLine[2],
          &FColorsLine[3],
          &FColorIdle,
          &FColorDefaultBG,
          &FColorText,
          &FColorRowNumber,
          &FColorBG,
          &FColorFrame,
          &FColorHorzScrollMark,
          &FColorHighlightBG,
          &FColorHighlightFont,
          &FColorHighlightSelectBG,
          &FColorLineStatusHigh};
}

// Call this while the screen colours are in effect, before any print mode changes them.
void TIxDrawOption::ModeSave() {
  auto colors = ScreenColors();
  for (size_t i = 0; i < colors.size(); ++i) FSavedColors[i] = *colors[i];
}

void TIxDrawOption::ModeMonitor() {
  auto colors = ScreenColors();
  for (size_t i = 0; i < colors.size(); ++i) *colors[i] = FSavedColors[i];
}

// Starts from the saved screen colours and changes only the background to white.
void TIxDrawOption::ModePrintColor() {
  ModeMonitor();
  FColorBG = kWhite;
}

// Makes every fill white and every line or text colour black; the saved set is left alone, so a
// later ModeMonitor brings the screen colours back.
void TIxDrawOption::ModePrintBlack() {
  for (auto& c : FColorsLine) c = kWhite;
  FColorIdle = FColorDefaultBG = FColorRowNumber = FColorBG = kWhite;
  FColorHighlightBG = FColorHighlightSelectBG = FColorLineStatusHigh = kWhite;
  FColorText = FColorFrame = FColorHorzScrollMark = FColorHighlightFont = kBlack;
}

// Names are rebuilt from scratch and colours are assigned directly; because of that, SetModified
// is raised at the end instead of by each change.
void TIxDrawOption::LoadFromIni(const std::string& sect, const TIxIniFile& ini) {
  FLineNames.clear();
  // Six line names are read, each falling back to its default when the key is absent.
  for (int i = 0; i < 6; ++i)
    FLineNames.push_back(ini.ReadString(sect, "INI_STR_LineNames" + std::to_string(i), kDefaultLineNames[i]));
  FLineStatusNames.clear();
  for (int i = 0; i < 6; ++i)
    FLineStatusNames.push_back(
        ini.ReadString(sect, "INI_STR_LineStatusNamesB" + std::to_string(i), kDefaultStatusNames[i]));
  SetSelected(ini.ReadBool(sect, "INI_STR_Selected", false));
  SetFontName(ini.ReadString(sect, "INI_STR_FontName", ""));
  // The font size, column width and column height are read through ReadFloatInRange with the k*
  // bounds, which handles out-of-range values.
  SetFontSize(ini.ReadFloatInRange(sect, "INI_STR_FontSize", 12.0, kMinFontSize, kMaxFontSize));
  FColorBG = ReadColor(ini, sect, "INI_STR_ColorBG", 0xFFC0C0C0);
  FColorDefaultBG = ReadColor(ini, sect, "INI_STR_ColorDefaultBG", kWhite);
  FColorFrame = ReadColor(ini, sect, "INI_STR_ColorFrame", 0xFF808080);
  FColorHighlightBG = ReadColor(ini, sect, "INI_STR_ColorHighlightBG", 0xFFFFFF00);
  FColorHighlightFont = ReadColor(ini, sect, "INI_STR_ColorHighlightFont", kBlack);
  FColorHorzScrollMark = ReadColor(ini, sect, "INI_STR_ColorHorzScrollMark", 0xFFFF0000);
  FColorIdle = ReadColor(ini, sect, "INI_STR_ColorIdle", 0xFF60FFFF);
  for (int i = 0; i < 4; ++i)
    FColorsLine[i] = ReadColor(ini, sect, "INI_STR_ColorsLine" + std::to_string(i), kDefaultLineColors[i]);
  FColorLineStatusHigh = ReadColor(ini, sect, "INI_STR_ColorLineStatusHigh", 0xFF606060);
  FColorRowNumber = ReadColor(ini, sect, "INI_STR_ColorRowNumber", kWhite);
  FColorText = ReadColor(ini, sect, "INI_STR_ColorText", kBlack);
  SetViewDecodeMode(static_cast<TViewDecodeMode>(ini.ReadInteger(sect, "INI_STR_ViewDecodeMode", 0)));
  SetDrawMiniHex(ini.ReadBool(sect, "INI_STR_DrawMiniHex", false));
  SetRow1DataWidth(static_cast<float>(
      ini.ReadFloatInRange(sect, "INI_STR_Row1DataWidth", 40.0, kMinRow1DataSize, kMaxRow1DataSize)));
  SetRow1DataHeight(static_cast<float>(
      ini.ReadFloatInRange(sect, "INI_STR_Row1DataHeight", 20.0, kMinRow1DataSize, kMaxRow1DataSize)));
  SetModified(true);
}

// Only the first four line names are written, while LoadFromIni reads six.
void TIxDrawOption::SaveToIni(const std::string& sect, TIxIniFile& ini) const {
  for (int i = 0; i < 4; ++i)
    ini.WriteString(sect, "INI_STR_LineNames" + std::to_string(i), FLineNames.at(i));
  for (int i = 0; i < 6; ++i)
    ini.WriteString(sect, "INI_STR_LineStatusNamesB" + std::to_string(i), FLineStatusNames.at(i));
  ini.WriteBool(sect, "INI_STR_Selected", FSelected);
  ini.WriteString(sect, "INI_STR_FontName", FFontName);
  // The font size is rounded to two decimals before writing: 12.3456 becomes round(1234.56) / 100
  // = 12.35.
  ini.WriteFloat(sect, "INI_STR_FontSize", std::round(FFontSize * 100.0) / 100.0);
  WriteColor(ini, sect, "INI_STR_ColorFrame", FColorFrame);
  WriteColor(ini, sect, "INI_STR_ColorHorzScrollMark", FColorHorzScrollMark);
  WriteColor(ini, sect, "INI_STR_ColorBG", FColorBG);
  WriteColor(ini, sect, "INI_STR_ColorRowNumber", FColorRowNumber);
  for (int i = 0; i < 4; ++i) WriteColor(ini, sect, "INI_STR_ColorsLine" + std::to_string(i), FColorsLine[i]);
  WriteColor(ini, sect, "INI_STR_ColorIdle", FColorIdle);
  WriteColor(ini, sect, "INI_STR_ColorDefaultBG", FColorDefaultBG);
  WriteColor(ini, sect, "INI_STR_ColorText", FColorText);
  ini.WriteInteger(sect, "INI_STR_ViewDecodeMode", static_cast<int32_t>(FViewDecodeMode));
  ini.WriteBool(sect, "INI_STR_DrawMiniHex", FDrawMiniHex);
  ini.WriteFloat(sect, "INI_STR_Row1DataWidth", FRow1DataWidth);
  ini.WriteFloat(sect, "INI_STR_Row1DataHeight", FRow1DataHeight);
}

}  // namespace ix
