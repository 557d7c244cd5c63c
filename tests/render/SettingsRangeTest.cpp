// Hand-edited settings with absurd floating values (1e308, infinities, NaN, denormal sizes):
// every float key of the drawing and rendering sections reads back within its range, and a
// view drawn with what was read has a sane geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "base/IxIniFile.h"
#include "render/RenderFixture.h"
#include "render/RenderSamples.h"

namespace ix {
namespace {

using testing::RenderFixture;

struct FloatKey {
  const char* section;
  const char* key;
  double lo, hi, def;
  std::function<double(const RenderFixture&)> read;
};

// clang-format off
const FloatKey kKeys[] = {
    {"DrawOption", "INI_STR_FontSize", TIxDrawOption::kMinFontSize, TIxDrawOption::kMaxFontSize, 12,
     [](const RenderFixture& f) { return f.draw.FontSize(); }},
    {"DrawOption", "INI_STR_Row1DataWidth", TIxDrawOption::kMinRow1DataSize, TIxDrawOption::kMaxRow1DataSize, 40,
     [](const RenderFixture& f) { return static_cast<double>(f.draw.Row1DataWidth()); }},
    {"DrawOption", "INI_STR_Row1DataHeight", TIxDrawOption::kMinRow1DataSize, TIxDrawOption::kMaxRow1DataSize, 20,
     [](const RenderFixture& f) { return static_cast<double>(f.draw.Row1DataHeight()); }},
    {"RenderingOption", "Scale", TIxRenderingOption::kMinScale, TIxRenderingOption::kMaxScale, 1,
     [](const RenderFixture& f) { return static_cast<double>(f.rendering.Scale()); }},
    {"RenderingOption", "PrintScale", TIxRenderingOption::kMinScale, TIxRenderingOption::kMaxScale, 1,
     [](const RenderFixture& f) { return static_cast<double>(f.rendering.PrintScale()); }},
};
// clang-format on

TEST(SettingsRange, AbsurdFloatsAreClampedBeforeAnyConversion) {
  for (const FloatKey& k : kKeys) {
    for (const char* text : {"1e308", "-1e308", "nan", "inf", "-inf", "1e-30", "-0", "3.4e38"}) {
      SCOPED_TRACE(std::string(k.key) + "=" + text);
      TIxIniFile ini;
      ini.LoadFromString(std::string("[") + k.section + "]\n" + k.key + "=" + text + "\n");
      RenderFixture f;
      f.draw.LoadFromIni("DrawOption", ini);
      f.rendering.LoadFromIni("RenderingOption", ini);
      const double v = k.read(f);
      EXPECT_GE(v, k.lo);
      EXPECT_LE(v, k.hi);
      if (std::string(text) == "nan") {
        EXPECT_EQ(v, k.def);
      }

      // What the view derives from the values: lines per page and the scroll range in whole
      // cells stay far inside the integer range, and a frame can be drawn.
      f.view.SetViewRowMode(TViewRowMode::vrmParallel);
      f.Feed({testing::Data(testing::kRawTX1, 0x41), testing::Data(testing::kRawRX1, 0x42)});
      f.Apply();
      f.rendering.SetClientWidth(640);
      f.rendering.SetClientHeight(480);
      const int32_t lines = f.rendering.CalcViewPortLineCount(f.draw.Row1Height(), f.draw.Row1DataHeight());
      EXPECT_GE(lines, 0);
      EXPECT_LE(lines, 480 / TIxRenderingOption::kMinScale);
      const double cells = f.rendering.ClientWidthScaled() / static_cast<double>(f.draw.Row1DataWidth());
      EXPECT_TRUE(std::isfinite(cells));
      EXPECT_LE(cells, 640 / TIxRenderingOption::kMinScale);
      EXPECT_FALSE(f.Render(640, 480, f.rendering.Scale()).isNull());
    }
  }
}

}  // namespace
}  // namespace ix
