#pragma once
// The window onto the display lines that the renderer draws: target size in device pixels,
// first line and column shown, screen zoom, and the print zoom kept between runs. Setters
// raise Modified only on a change (SetModified stores plainly). Written by the data thread
// (requests), by printing (first line of each page) and by the UI thread at start and exit.
#include <cstdint>
#include <string>

namespace ix {

class TIxIniFile;

class TIxRenderingOption {
 public:
  // The zooms the window offers (track bar and print-zoom box, 50 to 150 %): what the settings
  // file may give; a value of zero or less takes 1.0, a larger or smaller one is clamped.
  static constexpr double kMinScale = 0.5;
  static constexpr double kMaxScale = 1.5;

  int32_t ClientWidth() const { return FClientWidth; }
  void SetClientWidth(int32_t v) { Change(FClientWidth, v); }
  int32_t ClientHeight() const { return FClientHeight; }
  void SetClientHeight(int32_t v) { Change(FClientHeight, v); }
  int32_t ClientStartColNo() const { return FClientStartColNo; }
  void SetClientStartColNo(int32_t v) { Change(FClientStartColNo, v); }
  int32_t ClientStartLineNo() const { return FClientStartLineNo; }
  void SetClientStartLineNo(int32_t v) { Change(FClientStartLineNo, v); }
  float Scale() const { return FScale; }
  void SetScale(float v) { Change(FScale, v); }
  float PrintScale() const { return FPrintScale; }
  void SetPrintScale(float v) { Change(FPrintScale, v); }
  // Bitmap pixels per target pixel: 1 draws the target as it is (screen, paper); the print
  // preview draws the page at the size it is shown, in the screen's device pixels. The sizes
  // above, and so the lines a page holds, stay those of the target.
  float DeviceScale() const { return FDeviceScale; }
  void SetDeviceScale(float v) { Change(FDeviceScale, v > 0 ? v : 1.0f); }
  bool Modified() const { return FModified; }
  void SetModified(bool v) { FModified = v; }

  // Visible size in view pixels: the device size divided by the zoom, rounded half to even.
  int32_t ClientWidthScaled() const;
  int32_t ClientHeightScaled() const;
  // Whole display lines that fit below the ruler row.
  int32_t CalcViewPortLineCount(float row1_height, float row1_data_height) const;

  void LoadFromIni(const std::string& sect, const TIxIniFile& ini);
  void SaveToIni(const std::string& sect, TIxIniFile& ini) const;

 private:
  template <typename T>
  void Change(T& field, T value) {
    if (field != value) {
      field = value;
      FModified = true;
    }
  }

  int32_t FClientWidth = 640;
  int32_t FClientHeight = 480;
  int32_t FClientStartColNo = 0;
  int32_t FClientStartLineNo = 0;
  float FScale = 1.0f;
  bool FModified = false;
  float FPrintScale = 1.0f;
  float FDeviceScale = 1.0f;
};

}  // namespace ix
