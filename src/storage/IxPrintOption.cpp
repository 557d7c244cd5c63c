/*
 * Reads and writes the four print margins as integer keys of one settings-file section, shared by
 * load and save.
 */
#include "storage/IxPrintOption.h"

#include "base/IxIniFile.h"

namespace ix {

namespace {

constexpr const char* kKeyMarginTop = "MarginTop";
constexpr const char* kKeyMarginBottom = "MarginBottom";
constexpr const char* kKeyMarginLeft = "MarginLeft";
constexpr const char* kKeyMarginRight = "MarginRight";

}  // namespace

// Each key falls back to kDefaultMargin on its own, so a section holding only MarginTop keeps that
// value and gets 1500 for the other three.
void TIxPrintOption::LoadFromIni(const std::string& sect, const TIxIniFile& ini) {
  SetMarginTop(ini.ReadInteger(sect, kKeyMarginTop, kDefaultMargin));
  SetMarginBottom(ini.ReadInteger(sect, kKeyMarginBottom, kDefaultMargin));
  SetMarginLeft(ini.ReadInteger(sect, kKeyMarginLeft, kDefaultMargin));
  SetMarginRight(ini.ReadInteger(sect, kKeyMarginRight, kDefaultMargin));
}

// Writes the fields unchecked, under the keys LoadFromIni reads.
void TIxPrintOption::SaveToIni(const std::string& sect, TIxIniFile& ini) const {
  ini.WriteInteger(sect, kKeyMarginTop, FMarginTop);
  ini.WriteInteger(sect, kKeyMarginBottom, FMarginBottom);
  ini.WriteInteger(sect, kKeyMarginLeft, FMarginLeft);
  ini.WriteInteger(sect, kKeyMarginRight, FMarginRight);
}

}  // namespace ix
