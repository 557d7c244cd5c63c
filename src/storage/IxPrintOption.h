#pragma once
// The four page margins used for printing, in hundredths of a millimetre, kept in the
// settings-file section the root names ("Prnt"). Plain setters: margins carry no change flag.
// Owned by the option root; the print preview reads them at start and writes back the
// page-setup margins whenever the page geometry is recomputed, on the UI thread.
#include <cstdint>
#include <string>

namespace ix {

class TIxIniFile;

class TIxPrintOption {
 public:
  static constexpr int32_t kDefaultMargin = 1500;  // 15 mm

  TIxPrintOption() = default;
  TIxPrintOption(const TIxPrintOption&) = delete;
  TIxPrintOption& operator=(const TIxPrintOption&) = delete;

  // Keys "MarginTop", "MarginBottom", "MarginLeft", "MarginRight", in that order; a missing
  // or unreadable key gives 1500.
  void LoadFromIni(const std::string& sect, const TIxIniFile& ini);
  void SaveToIni(const std::string& sect, TIxIniFile& ini) const;

  int32_t MarginTop() const { return FMarginTop; }
  void SetMarginTop(int32_t value) { FMarginTop = value; }
  int32_t MarginBottom() const { return FMarginBottom; }
  void SetMarginBottom(int32_t value) { FMarginBottom = value; }
  int32_t MarginLeft() const { return FMarginLeft; }
  void SetMarginLeft(int32_t value) { FMarginLeft = value; }
  int32_t MarginRight() const { return FMarginRight; }
  void SetMarginRight(int32_t value) { FMarginRight = value; }

 private:
  int32_t FMarginBottom = kDefaultMargin;
  int32_t FMarginTop = kDefaultMargin;
  int32_t FMarginLeft = kDefaultMargin;
  int32_t FMarginRight = kDefaultMargin;
};

}  // namespace ix
