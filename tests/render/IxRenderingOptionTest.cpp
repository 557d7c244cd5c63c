/*
 * Tests TIxRenderingOption: how the client size is divided by the zoom scale, how many display
 * lines fit the viewport, the defaults and Modified flag of the setters, and saving and loading of
 * the two zoom scales.
 */
#include "render/IxRenderingOption.h"

#include <gtest/gtest.h>

#include "base/IxIniFile.h"

namespace ix {
namespace {

TEST(RenderingOption, ScaledSizesAndLinesPerView) {
  struct {
    int w, h;
    float scale, row_height, data_height;
    // The expected values fit the size divided by the scale and rounded half to even. The line
    // count fits (scaled height − data height) / row height, truncated toward zero. Example: (1375
    // − 20) / 60 = 22.58, so 22.
    int width_scaled, height_scaled, lines;
    // clang-format off
  } cases[] = {
      {640, 480, 1.0f, 60, 20, 640, 480, 7},      // 460 / 60 = 7.67
      {640, 480, 1.5f, 60, 20, 427, 320, 5},      // 426.67 rounds up
      {640, 480, 0.5f, 60, 20, 1280, 960, 15},
      {2479, 3300, 2.4f, 60, 20, 1033, 1375, 22}, // a printed page at print zoom 100 %
      {100, 30, 1.0f, 60, 20, 100, 30, 0},
      {100, 10, 1.0f, 60, 20, 100, 10, 0},        // truncated toward zero, not down to -1
      {5, 5, 2.0f, 20, 20, 2, 2, 0},              // 2.5 rounds half to even
  };
  // clang-format on
  for (auto c : cases) {
    TIxRenderingOption o;
    o.SetClientWidth(c.w);
    o.SetClientHeight(c.h);
    o.SetScale(c.scale);
    EXPECT_EQ(o.ClientWidthScaled(), c.width_scaled) << c.w << "@" << c.scale;
    EXPECT_EQ(o.ClientHeightScaled(), c.height_scaled) << c.h << "@" << c.scale;
    // A viewport shorter than one data row gives 0 lines rather than a negative count.
    EXPECT_EQ(o.CalcViewPortLineCount(c.row_height, c.data_height), c.lines) << c.h << "@" << c.scale;
  }
}

TEST(RenderingOption, SettersAndDefaults) {
  TIxRenderingOption o;
  EXPECT_EQ(o.ClientWidth(), 640);
  EXPECT_EQ(o.ClientHeight(), 480);
  // The defaults are 640 × 480 and the flag starts down.
  EXPECT_FALSE(o.Modified());
  o.SetClientStartLineNo(0);
  o.SetScale(1.0f);
  // Values equal to the current ones leave the flag down.
  EXPECT_FALSE(o.Modified());
  o.SetClientStartColNo(3);
  EXPECT_TRUE(o.Modified());
}

TEST(RenderingOption, SectionRoundsToTwoDecimalsAndRejectsUnusableZoom) {
  TIxIniFile ini;
  TIxRenderingOption o;
  o.LoadFromIni("RenderingOption", ini);
  EXPECT_EQ(o.Scale(), 1.0f);
  EXPECT_EQ(o.PrintScale(), 1.0f);
  o.SetScale(1.2345f);
  o.SetPrintScale(0.5f);
  o.SaveToIni("RenderingOption", ini);
  // Scales are written with two decimals, so 1.2345 becomes "1.23", and trailing zeros are
  // dropped, so 0.5 becomes "0.5".
  EXPECT_EQ(ini.ReadString("RenderingOption", "Scale", ""), "1.23");
  EXPECT_EQ(ini.ReadString("RenderingOption", "PrintScale", ""), "0.5");
  ini.WriteString("RenderingOption", "Scale", "0");
  ini.WriteString("RenderingOption", "PrintScale", "-2");
  o.LoadFromIni("RenderingOption", ini);
  // A zoom of zero or below is rejected on load and falls back to 1.0.
  EXPECT_EQ(o.Scale(), 1.0f);
  EXPECT_EQ(o.PrintScale(), 1.0f);
}

}  // namespace
}  // namespace ix
