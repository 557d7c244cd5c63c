#pragma once
// Everything the renderer needs to turn display lines into pixels: sizes, colours, display
// names, decode mode, break texts and the row tables the draw factory fills for the current
// row mode. Two instances exist: the live one (data thread) and the staging copy the window
// edits. No lock: the data thread owns the live instance; the UI thread only switches the
// print colour modes, which overwrite 32-bit colour fields.
//
// Setters store a value and raise Modified only when it changes, except SetColorBG,
// SetColorFrame, SetChNo_to_Row, SetTxRxCount and SetModified, which store unconditionally
// and leave Modified alone.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/IxDecodeMode.h"

namespace ix {

class TIxIniFile;

// 32-bit ARGB: alpha in bits 24..31, then red, green, blue.
using TIxColor = uint32_t;

class TIxDrawOption : public TIxBreakTexts {
 public:
  // What the settings file may give (values outside are clamped when read): a font size in
  // pixels and the size of one data cell in unscaled view pixels. A cell narrower than a pixel
  // would make the scroll range and the lines per page overflow.
  static constexpr double kMinFontSize = 1.0;
  static constexpr double kMaxFontSize = 200.0;
  static constexpr double kMinRow1DataSize = 1.0;
  static constexpr double kMaxRow1DataSize = 1000.0;

  TIxDrawOption();
  TIxDrawOption(const TIxDrawOption&) = delete;
  TIxDrawOption& operator=(const TIxDrawOption&) = delete;

  void Assign(const TIxDrawOption& source);
  void UpdateRow1Height(int num_visible_line);

  void ModeSave();
  void ModeMonitor();
  void ModePrintColor();
  void ModePrintBlack();

  void LoadFromIni(const std::string& sect, const TIxIniFile& ini);
  void SaveToIni(const std::string& sect, TIxIniFile& ini) const;

  bool Modified() const { return FModified; }
  void SetModified(bool value) { FModified = value; }

  double FontSize() const { return FFontSize; }
  void SetFontSize(double value);
  const std::string& FontName() const { return FFontName; }
  void SetFontName(const std::string& value);
  bool Selected() const { return FSelected; }
  void SetSelected(bool value);
  int32_t SelectedStart() const { return FSelectedStart; }
  void SetSelectedStart(int32_t value);
  int32_t SelectedEnd() const { return FSelectedEnd; }
  void SetSelectedEnd(int32_t value);
  TViewDecodeMode ViewDecodeMode() const { return FViewDecodeMode; }
  void SetViewDecodeMode(TViewDecodeMode value);
  bool DrawMiniHex() const { return FDrawMiniHex; }
  void SetDrawMiniHex(bool value);

  // Name lists: an index outside the list throws std::out_of_range (a programming error).
  int LineNameCount() const { return static_cast<int>(FLineNames.size()); }
  const std::string& GetLineNames(int index) const { return FLineNames.at(index); }
  void SetLineNames(int index, const std::string& value);
  const std::string& GetChannelNames(int index) const { return FChannelNames.at(index); }
  void SetChannelNames(int index, const std::string& value);
  const std::string& GetLineStatusNames(int index) const { return FLineStatusNames.at(index); }
  void SetLineStatusNames(int index, const std::string& value);

  TIxColor GetColorsLine(int index) const { return FColorsLine.at(index); }
  void SetColorsLine(int index, TIxColor value);
  TIxColor ColorIdle() const { return FColorIdle; }
  void SetColorIdle(TIxColor value);
  TIxColor ColorDefaultBG() const { return FColorDefaultBG; }
  void SetColorDefaultBG(TIxColor value);
  TIxColor ColorText() const { return FColorText; }
  void SetColorText(TIxColor value);
  TIxColor ColorRowNumber() const { return FColorRowNumber; }
  void SetColorRowNumber(TIxColor value);
  TIxColor ColorBG() const { return FColorBG; }
  void SetColorBG(TIxColor value) { FColorBG = value; }
  TIxColor ColorFrame() const { return FColorFrame; }
  void SetColorFrame(TIxColor value) { FColorFrame = value; }
  TIxColor ColorHorzScrollMark() const { return FColorHorzScrollMark; }
  void SetColorHorzScrollMark(TIxColor value);
  TIxColor ColorHighlightBG() const { return FColorHighlightBG; }
  void SetColorHighlightBG(TIxColor value);
  TIxColor ColorHighlightFont() const { return FColorHighlightFont; }
  void SetColorHighlightFont(TIxColor value);
  TIxColor ColorHighlightSelectBG() const { return FColorHighlightSelectBG; }
  void SetColorHighlightSelectBG(TIxColor value);
  TIxColor ColorLineStatusHigh() const { return FColorLineStatusHigh; }
  void SetColorLineStatusHigh(TIxColor value);

  float Row1DataWidth() const { return FRow1DataWidth; }
  void SetRow1DataWidth(float value);
  float Row1DataHeight() const { return FRow1DataHeight; }
  void SetRow1DataHeight(float value);
  float Row1Height() const { return FRow1Height; }
  void SetRow1Height(float value);

  // Row tables, filled by the draw factory; -1 = not shown.
  int32_t GetLineStatus_to_Row(int ch, int index) const { return FLineStatus_to_Row.at(ch * 6 + index); }
  void SetLinestatus_to_Row(int ch, int index, int32_t value);
  int32_t GetChNo_to_Row(int index) const { return FChNo_to_Row.at(index); }
  void SetChNo_to_Row(int index, int32_t value) { FChNo_to_Row.at(index) = value; }
  int32_t GetLineNo_to_Row(int index) const { return FLineNo_to_Row.at(index); }
  void SetLineNo_to_Row(int index, int32_t value);

  const std::string& BreakOnString() const override { return FBreakOnString; }
  void SetBreakOnString(const std::string& value);
  const std::string& BreakOffString() const override { return FBreakOffString; }
  void SetBreakOffString(const std::string& value);
  int32_t TxRxCount() const { return FTxRxCount; }
  void SetTxRxCount(int32_t value) { FTxRxCount = value; }

 private:
  // The 4 line colours followed by the 11 single colours, in the order of the Saved… copies.
  std::array<TIxColor*, 15> ScreenColors();

  template <typename T>
  void Change(T& field, const T& value) {
    if (field != value) {
      field = value;
      FModified = true;
    }
  }

  bool FModified = false;
  double FFontSize = 0;
  std::string FFontName;
  int32_t FSelectedStart = 0;
  int32_t FSelectedEnd = 0;
  bool FSelected = false;
  TViewDecodeMode FViewDecodeMode = TViewDecodeMode::vdmHex;
  std::vector<std::string> FChannelNames;
  std::vector<std::string> FLineNames;
  std::vector<std::string> FLineStatusNames;
  std::array<TIxColor, 4> FColorsLine{};
  TIxColor FColorIdle = 0;
  TIxColor FColorDefaultBG = 0;
  TIxColor FColorText = 0;
  TIxColor FColorRowNumber = 0;
  TIxColor FColorBG = 0;
  TIxColor FColorFrame = 0;
  TIxColor FColorHorzScrollMark = 0;
  TIxColor FColorHighlightBG = 0;
  TIxColor FColorHighlightFont = 0;
  TIxColor FColorHighlightSelectBG = 0;
  TIxColor FColorLineStatusHigh = 0;
  std::array<TIxColor, 15> FSavedColors{};
  float FRow1DataWidth = 0;
  float FRow1DataHeight = 0;
  float FRow1Height = 0;
  std::array<int32_t, 12> FLineStatus_to_Row{};
  std::array<int32_t, 2> FChNo_to_Row{};
  std::array<int32_t, 4> FLineNo_to_Row{};
  std::string FBreakOnString;
  std::string FBreakOffString;
  int32_t FTxRxCount = 0;
  bool FDrawMiniHex = false;
};

}  // namespace ix
