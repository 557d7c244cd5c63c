#include "render/IxRenderingOption.h"

#include <algorithm>
#include <cmath>

#include "base/IxIniFile.h"

namespace ix {
namespace {

bool Usable(double scale) { return std::isfinite(scale) && scale > 0; }

int32_t ScaledSize(int32_t size, float scale) {
  if (!Usable(scale)) scale = 1.0f;
  // nearbyint rounds halves to even in the default rounding mode.
  return static_cast<int32_t>(std::nearbyint(static_cast<double>(size) * (1.0 / static_cast<double>(scale))));
}

double TwoDecimals(float v) { return std::round(static_cast<double>(v) * 100.0) / 100.0; }

}  // namespace

int32_t TIxRenderingOption::ClientWidthScaled() const { return ScaledSize(FClientWidth, FScale); }
int32_t TIxRenderingOption::ClientHeightScaled() const { return ScaledSize(FClientHeight, FScale); }

int32_t TIxRenderingOption::CalcViewPortLineCount(float row1_height, float row1_data_height) const {
  if (!(row1_height > 0)) return 0;
  return static_cast<int32_t>(std::trunc((ClientHeightScaled() - row1_data_height) / row1_height));
}

void TIxRenderingOption::LoadFromIni(const std::string& sect, const TIxIniFile& ini) {
  // A zoom of zero or less (a hand-edited file) would divide the view by zero; one far outside
  // the offered range would overflow the float and the pixel sizes derived from it.
  auto zoom = [&](const char* key) {
    const double v = ini.ReadFloat(sect, key, 1.0);
    return static_cast<float>(v > 0 ? std::min(std::max(v, kMinScale), kMaxScale) : 1.0);
  };
  SetScale(zoom("Scale"));
  SetPrintScale(zoom("PrintScale"));
}

void TIxRenderingOption::SaveToIni(const std::string& sect, TIxIniFile& ini) const {
  ini.WriteFloat(sect, "Scale", TwoDecimals(FScale));
  ini.WriteFloat(sect, "PrintScale", TwoDecimals(FPrintScale));
}

}  // namespace ix
