/*
 * Tests TIxDrawOption: its constructed defaults, which setters raise Modified, UpdateRow1Height
 * and the fields Assign copies. It also covers the four colour modes and the INI round trip: the
 * order and format of saved keys, and how loading treats missing, malformed and out-of-range
 * values. The loading tests start from an empty TIxIniFile or one filled with LoadFromString, so
 * no file on disk is touched.
 */
#include "render/IxDrawOption.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/IxIniFile.h"

namespace ix {
namespace {

// Shared by construction and by loading a missing section, which must agree on these values.
// Modified, Row1Height and LineNameCount are left out because the two paths differ there (4 names
// after construction, 6 after loading).
void ExpectDefaults(const TIxDrawOption& o) {
  EXPECT_EQ(o.FontSize(), 12.0);
  EXPECT_EQ(o.FontName(), "");
  EXPECT_FALSE(o.Selected());
  EXPECT_EQ(o.ViewDecodeMode(), TViewDecodeMode::vdmHex);
  EXPECT_EQ(o.GetChannelNames(0), "CH1");
  EXPECT_EQ(o.GetChannelNames(1), "CH2");
  const char* lines[] = {"TX1", "RX1", "TX2", "RX2"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(o.GetLineNames(i), lines[i]);
  const char* status[] = {"RTS", "CTS", "DTR", "DSR", "DCD", "RI"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(o.GetLineStatusNames(i), status[i]);
  // Compared as exact 32-bit values; the matching saved forms appear as signed decimals in the INI
  // test below.
  const TIxColor line_colors[] = {0xFF80FF80, 0xFFFFFF80, 0xFF80FFFF, 0xFFFFC080};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(o.GetColorsLine(i), line_colors[i]);
  EXPECT_EQ(o.ColorIdle(), 0xFF60FFFFu);
  EXPECT_EQ(o.ColorDefaultBG(), 0xFFFFFFFFu);
  EXPECT_EQ(o.ColorText(), 0xFF000000u);
  EXPECT_EQ(o.ColorRowNumber(), 0xFFFFFFFFu);
  EXPECT_EQ(o.ColorBG(), 0xFFC0C0C0u);
  EXPECT_EQ(o.ColorFrame(), 0xFF808080u);
  EXPECT_EQ(o.ColorHorzScrollMark(), 0xFFFF0000u);
  EXPECT_EQ(o.ColorHighlightBG(), 0xFFFFFF00u);
  EXPECT_EQ(o.ColorHighlightFont(), 0xFF000000u);
  EXPECT_EQ(o.ColorHighlightSelectBG(), 0xFFFF9632u);
  EXPECT_EQ(o.ColorLineStatusHigh(), 0xFF606060u);
  EXPECT_EQ(o.Row1DataWidth(), 40.0f);
  EXPECT_EQ(o.Row1DataHeight(), 20.0f);
  EXPECT_EQ(o.BreakOnString(), "Break");
  EXPECT_EQ(o.BreakOffString(), "Mark");
  EXPECT_FALSE(o.DrawMiniHex());
}

TEST(DrawOption, ConstructionDefaults) {
  TIxDrawOption o;
  ExpectDefaults(o);
  // A fresh option starts modified, so the first layout pass always counts as a change.
  EXPECT_TRUE(o.Modified());
  // Row1Height stays 0 until UpdateRow1Height gives it a row count.
  EXPECT_EQ(o.Row1Height(), 0.0f);
  EXPECT_EQ(o.LineNameCount(), 4);
  // Only four line names exist after construction, and index 4 throws rather than reading past
  // them.
  EXPECT_THROW(o.GetLineNames(4), std::out_of_range);
}

TEST(DrawOption, SettersRaiseModifiedOnlyOnChangeExceptTheUnconditionalOnes) {
  TIxDrawOption o;
  // Each step calls a setter first with the value it already holds, then with a new one; detects
  // says whether the new value must raise Modified.
  struct Step {
    const char* name;
    std::function<void()> same, differ;
    bool detects;
  };
  // clang-format off
  std::vector<Step> steps = {
      {"FontSize", [&] { o.SetFontSize(12.0); }, [&] { o.SetFontSize(12.5); }, true},
      {"FontName", [&] { o.SetFontName(""); }, [&] { o.SetFontName("Sans"); }, true},
      {"LineNames", [&] { o.SetLineNames(2, "TX2"); }, [&] { o.SetLineNames(2, "A"); }, true},
      {"ColorsLine", [&] { o.SetColorsLine(3, 0xFFFFC080); }, [&] { o.SetColorsLine(3, 1); }, true},
      {"ColorText", [&] { o.SetColorText(0xFF000000); }, [&] { o.SetColorText(2); }, true},
      {"DecodeMode", [&] { o.SetViewDecodeMode(TViewDecodeMode::vdmHex); },
       [&] { o.SetViewDecodeMode(TViewDecodeMode::vdmAscii); }, true},
      {"LineNo_to_Row", [&] { o.SetLineNo_to_Row(1, 0); }, [&] { o.SetLineNo_to_Row(1, -1); }, true},
      {"LineStatus_to_Row", [&] { o.SetLinestatus_to_Row(1, 5, 0); }, [&] { o.SetLinestatus_to_Row(1, 5, 4); }, true},
      {"BreakOn", [&] { o.SetBreakOnString("Break"); }, [&] { o.SetBreakOnString("B"); }, true},
      {"ColorBG", [&] { o.SetColorBG(0xFFC0C0C0); }, [&] { o.SetColorBG(3); }, false},
      {"ColorFrame", [&] { o.SetColorFrame(0xFF808080); }, [&] { o.SetColorFrame(3); }, false},
      {"ChNo_to_Row", [&] { o.SetChNo_to_Row(1, 0); }, [&] { o.SetChNo_to_Row(1, 2); }, false},
      {"TxRxCount", [&] { o.SetTxRxCount(0); }, [&] { o.SetTxRxCount(4); }, false},
  };
  // clang-format on
  for (auto& s : steps) {
    // Cleared before each step so that each setter is judged alone. The "same" values are the
    // constructed defaults, and each step touches its own field, so an earlier step never changes
    // what a later one sees.
    o.SetModified(false);
    s.same();
    EXPECT_FALSE(o.Modified()) << s.name << " with the same value";
    s.differ();
    EXPECT_EQ(o.Modified(), s.detects) << s.name << " with a new value";
  }
  // Setters that never raise Modified still store the value.
  EXPECT_EQ(o.ColorBG(), 3u);
  EXPECT_EQ(o.GetChNo_to_Row(1), 2);
  EXPECT_EQ(o.TxRxCount(), 4);
}

TEST(DrawOption, UpdateRow1Height) {
  TIxDrawOption o;
  o.SetModified(false);
  o.UpdateRow1Height(3);
  // 3 rows × the default cell height of 20 = 60.
  EXPECT_EQ(o.Row1Height(), 60.0f);
  EXPECT_TRUE(o.Modified());
  o.SetModified(false);
  o.UpdateRow1Height(3);
  // The same row count gives the same height, so the flag stays down.
  EXPECT_FALSE(o.Modified());
}

TEST(DrawOption, AssignCopiesTheListedValuesOnly) {
  TIxDrawOption src;
  src.SetRow1DataWidth(30);
  src.SetRow1Height(99);
  src.SetLineNames(3, "R2");
  src.SetLineNo_to_Row(3, -1);
  src.SetChannelNames(1, "Second");
  src.SetChNo_to_Row(1, 3);
  src.SetSelectedEnd(8);
  src.SetBreakOffString("Idle");
  src.SetColorBG(0xFF010203);
  src.SetColorHighlightSelectBG(0xFF0000FF);
  src.SetColorLineStatusHigh(0xFF111111);
  src.SetViewDecodeMode(TViewDecodeMode::vdmStringSJIS);
  src.SetDrawMiniHex(true);
  src.SetLineStatusNames(0, "X");
  src.SetLinestatus_to_Row(0, 0, 5);
  src.SetTxRxCount(4);
  // Snapshots the current colours into a saved set, which Assign must not carry over.
  src.ModeSave();

  TIxDrawOption dst;
  dst.SetModified(false);
  dst.Assign(src);
  // Assign raised the flag because at least one copied field differed.
  EXPECT_TRUE(dst.Modified());
  EXPECT_EQ(dst.Row1DataWidth(), 30.0f);
  EXPECT_EQ(dst.Row1Height(), 99.0f);
  EXPECT_EQ(dst.GetLineNames(3), "R2");
  EXPECT_EQ(dst.GetLineNo_to_Row(3), -1);
  EXPECT_EQ(dst.GetChannelNames(1), "Second");
  EXPECT_EQ(dst.GetChNo_to_Row(1), 3);
  EXPECT_EQ(dst.SelectedEnd(), 8);
  EXPECT_EQ(dst.BreakOffString(), "Idle");
  EXPECT_EQ(dst.ColorBG(), 0xFF010203u);
  EXPECT_EQ(dst.ColorHighlightSelectBG(), 0xFF0000FFu);
  EXPECT_EQ(dst.ColorLineStatusHigh(), 0xFF111111u);
  EXPECT_EQ(dst.ViewDecodeMode(), TViewDecodeMode::vdmStringSJIS);
  EXPECT_TRUE(dst.DrawMiniHex());
  // Not copied: status names, status rows, TxRxCount, saved colours.
  EXPECT_EQ(dst.GetLineStatusNames(0), "RTS");
  EXPECT_EQ(dst.GetLineStatus_to_Row(0, 0), 0);
  EXPECT_EQ(dst.TxRxCount(), 0);
  // ModeMonitor restores colours from dst's saved set. dst never called ModeSave, so ColorBG
  // becomes 0, which shows the saved set was not copied from src.
  dst.ModeMonitor();
  EXPECT_EQ(dst.ColorBG(), 0u);

  // Assigning an equal option changes nothing; the unconditional setters do not count.
  TIxDrawOption a, b;
  a.SetModified(false);
  b.SetColorBG(0xFF000001);
  b.SetColorFrame(0xFF000002);
  // b differs from a only through setters that never raise Modified, so Assign copies the colours
  // without setting the flag.
  a.Assign(b);
  EXPECT_FALSE(a.Modified());
  EXPECT_EQ(a.ColorFrame(), 0xFF000002u);
}

TEST(DrawOption, ColourModes) {
  TIxDrawOption o;
  o.SetColorsLine(0, 0xFF123456);
  o.ModeSave();
  o.SetModified(false);
  // Print-black turns every line colour and background white and draws text, frame, scroll marks
  // and highlight text in black.
  o.ModePrintBlack();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(o.GetColorsLine(i), 0xFFFFFFFFu);
  EXPECT_EQ(o.ColorBG(), 0xFFFFFFFFu);
  EXPECT_EQ(o.ColorHighlightSelectBG(), 0xFFFFFFFFu);
  EXPECT_EQ(o.ColorLineStatusHigh(), 0xFFFFFFFFu);
  EXPECT_EQ(o.ColorText(), 0xFF000000u);
  EXPECT_EQ(o.ColorFrame(), 0xFF000000u);
  EXPECT_EQ(o.ColorHorzScrollMark(), 0xFF000000u);
  EXPECT_EQ(o.ColorHighlightFont(), 0xFF000000u);
  o.ModePrintColor();
  // Print-colour restores the saved line and frame colours but keeps the white background.
  EXPECT_EQ(o.GetColorsLine(0), 0xFF123456u);
  EXPECT_EQ(o.ColorFrame(), 0xFF808080u);
  EXPECT_EQ(o.ColorBG(), 0xFFFFFFFFu);
  o.ModeMonitor();
  // Monitor mode restores the saved background and scroll-mark colours as well.
  EXPECT_EQ(o.ColorBG(), 0xFFC0C0C0u);
  EXPECT_EQ(o.ColorHorzScrollMark(), 0xFFFF0000u);
  // None of the mode switches raises Modified.
  EXPECT_FALSE(o.Modified());
}

TEST(DrawOption, MissingSectionYieldsDefaultsWithSixLineNames) {
  TIxIniFile ini;
  TIxDrawOption o;
  o.SetModified(false);
  // An empty INI file has no such section, so every key falls back to its default.
  o.LoadFromIni("DrawOption", ini);
  ExpectDefaults(o);
  EXPECT_EQ(o.LineNameCount(), 6);
  // Loading knows six line names, two more than construction.
  EXPECT_EQ(o.GetLineNames(4), "TX3");
  EXPECT_EQ(o.GetLineNames(5), "RX3");
  // Loading always raises the flag, even when nothing differs from what was there before.
  EXPECT_TRUE(o.Modified());
}

// The section holds exactly these 28 keys in this order. Highlight colours, the status-high
// colour, break strings and Row1Height are not saved. Colours are written as signed 32-bit
// decimals, so the default background 0xFFC0C0C0 is written as -4144960 and 0xFFFFFFFF as -1.
TEST(DrawOption, SectionWrittenInOrderWithSignedColoursAndRoundedFontSize) {
  TIxDrawOption o;
  o.SetFontSize(10.126);
  o.SetRow1DataWidth(40.5f);
  TIxIniFile ini;
  o.SaveToIni("DrawOption", ini);
  // clang-format off
  const std::vector<std::string> expected = {
      "INI_STR_LineNames0", "INI_STR_LineNames1", "INI_STR_LineNames2", "INI_STR_LineNames3",
      "INI_STR_LineStatusNamesB0", "INI_STR_LineStatusNamesB1", "INI_STR_LineStatusNamesB2",
      "INI_STR_LineStatusNamesB3", "INI_STR_LineStatusNamesB4", "INI_STR_LineStatusNamesB5",
      "INI_STR_Selected", "INI_STR_FontName", "INI_STR_FontSize", "INI_STR_ColorFrame",
      "INI_STR_ColorHorzScrollMark", "INI_STR_ColorBG", "INI_STR_ColorRowNumber", "INI_STR_ColorsLine0",
      "INI_STR_ColorsLine1", "INI_STR_ColorsLine2", "INI_STR_ColorsLine3", "INI_STR_ColorIdle",
      "INI_STR_ColorDefaultBG", "INI_STR_ColorText", "INI_STR_ViewDecodeMode", "INI_STR_DrawMiniHex",
      "INI_STR_Row1DataWidth", "INI_STR_Row1DataHeight"};
  // clang-format on
  EXPECT_EQ(ini.ReadSection("DrawOption"), expected);
  // Expected text of chosen keys: the font size 10.126 is rounded to two decimals, 10.13. Floats
  // drop trailing zeros, so 40.5 stays "40.5" and 20 becomes "20".
  struct {
    const char* key;
    const char* text;
    // clang-format off
  } values[] = {{"INI_STR_FontSize", "10.13"},        {"INI_STR_ColorBG", "-4144960"},
                {"INI_STR_ColorFrame", "-8355712"},   {"INI_STR_ColorHorzScrollMark", "-65536"},
                {"INI_STR_ColorIdle", "-10420225"},   {"INI_STR_ColorsLine0", "-8323200"},
                {"INI_STR_ColorsLine1", "-128"},      {"INI_STR_ColorsLine2", "-8323073"},
                {"INI_STR_ColorsLine3", "-16256"},    {"INI_STR_ColorRowNumber", "-1"},
                {"INI_STR_ColorText", "-16777216"},   {"INI_STR_Selected", "0"},
                {"INI_STR_ViewDecodeMode", "0"},      {"INI_STR_Row1DataWidth", "40.5"},
                {"INI_STR_Row1DataHeight", "20"},     {"INI_STR_LineNames3", "RX2"}};
  // clang-format on
  for (auto v : values) EXPECT_EQ(ini.ReadString("DrawOption", v.key, "?"), v.text) << v.key;
}

TEST(DrawOption, SectionReadsHandPlacedKeysAndRoundTrips) {
  TIxIniFile ini;
  // Hand-written keys test the accepted colour forms: $-prefixed hex, signed decimal and 0x hex.
  // An unparseable colour keeps its default; a decode mode of 7 is read without a range check; a
  // DrawMiniHex of 5 counts as true; a cell height of 0 is raised to 1.
  ini.LoadFromString(
      "[DrawOption]\n"
      "INI_STR_LineNames4=T3\n"
      "INI_STR_LineNames1=Host\n"
      "INI_STR_ColorHighlightBG=$FF00FF00\n"
      "INI_STR_ColorHighlightFont=-65536\n"
      "INI_STR_ColorLineStatusHigh=0xFF202020\n"
      "INI_STR_ColorBG=garbage\n"
      "INI_STR_ViewDecodeMode=7\n"
      "INI_STR_DrawMiniHex=5\n"
      "INI_STR_FontSize=9.5\n"
      "INI_STR_Row1DataHeight=0\n");
  TIxDrawOption o;
  o.LoadFromIni("DrawOption", ini);
  // A fifth line name is read from the section.
  EXPECT_EQ(o.GetLineNames(4), "T3");
  EXPECT_EQ(o.GetLineNames(1), "Host");
  EXPECT_EQ(o.ColorHighlightBG(), 0xFF00FF00u);
  EXPECT_EQ(o.ColorHighlightFont(), 0xFFFF0000u);
  EXPECT_EQ(o.ColorLineStatusHigh(), 0xFF202020u);
  // "garbage" does not parse, so the default background stays.
  EXPECT_EQ(o.ColorBG(), 0xFFC0C0C0u);
  EXPECT_EQ(static_cast<int>(o.ViewDecodeMode()), 7);  // stored as read
  EXPECT_TRUE(o.DrawMiniHex());
  EXPECT_EQ(o.FontSize(), 9.5);
  EXPECT_EQ(o.Row1DataHeight(), 1.0f);  // a cell is at least one pixel high

  TIxIniFile out;
  o.SaveToIni("DrawOption", out);
  // Only line names 0 to 3 are saved, so the fifth name is dropped on save.
  EXPECT_FALSE(out.ValueExists("DrawOption", "INI_STR_LineNames4"));
  // Keys the loader reads but SaveToIni never writes.
  EXPECT_FALSE(out.ValueExists("DrawOption", "INI_STR_ColorHighlightBG"));
  EXPECT_FALSE(out.ValueExists("DrawOption", "INI_STR_ColorHighlightFont"));
  EXPECT_FALSE(out.ValueExists("DrawOption", "INI_STR_ColorLineStatusHigh"));
  TIxDrawOption back;
  // Values that were written come back unchanged after a second load.
  back.LoadFromIni("DrawOption", out);
  EXPECT_EQ(back.GetLineNames(1), "Host");
  EXPECT_EQ(back.FontSize(), 9.5);
  EXPECT_EQ(back.Row1DataHeight(), 1.0f);
  EXPECT_TRUE(back.DrawMiniHex());
}

}  // namespace
}  // namespace ix
