// View options: setters with their clamping and Modified rule, the visibility questions, the
// derived row counts, Assign and the settings-file section.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/IxIniFile.h"
#include "capture/IxRawData.h"
#include "view/IxViewOption.h"

namespace ix {
namespace {

// A new instance with Modified lowered, so a test sees only its own changes.
struct Fresh : TIxViewOption {
  // Runs after the base constructor, which leaves Modified raised on a new instance.
  Fresh() { SetModified(false); }
};

// Turns off every visibility switch except the individual status bits.
void HideEverything(TIxViewOption& o) {
  o.SetChannelVisible(0, false);
  o.SetChannelVisible(1, false);
  o.SetIdleVisible(false);
  o.SetLineStatusVisible(false);
  o.SetChInfoVisible(false);
  o.SetTimeStampVisible(false);
}

TEST(ViewOption, NewInstanceHasTheDefaultsAndIsModified) {
  TIxViewOption o;
  // A new instance starts Modified, which is why the other tests use Fresh.
  EXPECT_TRUE(o.Modified());
  EXPECT_EQ(o.NewLineMode(), TNewLineMode::nlmWidth);
  EXPECT_EQ(o.NewLineWidth(), 16);
  EXPECT_EQ(o.NewLineCodeString(), "0x0A");
  EXPECT_EQ(o.NewLineCode(), 10);
  EXPECT_TRUE(o.IdleVisible());
  EXPECT_EQ(o.IdleVisibleThreshold(), 2);
  EXPECT_TRUE(o.TimeStampVisible());
  EXPECT_TRUE(o.GetChannelVisible(0));
  EXPECT_TRUE(o.GetChannelVisible(1));
  EXPECT_TRUE(o.LineStatusVisible());
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(o.GetLineStatusBitVisible(i)) << i;
  EXPECT_EQ(o.LineStatusBitNum(), 6);
  EXPECT_TRUE(o.ChInfoVisible());
  EXPECT_EQ(o.ViewRowMode(), TViewRowMode::vrmSingleLine);
  EXPECT_TRUE(o.AutoScroll());
  EXPECT_FALSE(o.EnableNewLineWidth());
}

TEST(ViewOption, NumericSettersClamp) {
  struct Case {
    // Width is clamped to 8..8192 and the idle threshold to 0..4194303; for example -1 gives 8 and
    // 0, 5000000 gives 8192 and 4194303.
    int32_t in, width, threshold;
  };
  // clang-format off
  const Case cases[] = {
      {5, 8, 5},           {-1, 8, 0},          {8, 8, 8},        {100, 100, 100}, {8192, 8192, 8192},
      {10000, 8192, 10000}, {5000000, 8192, 4194303}, {4194303, 8192, 4194303}, {0, 8, 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    // A new instance per case keeps one case's clamp from affecting the next.
    Fresh o;
    o.SetNewLineWidth(c.in);
    o.SetIdleVisibleThreshold(c.in);
    EXPECT_EQ(o.NewLineWidth(), c.width) << c.in;
    EXPECT_EQ(o.IdleVisibleThreshold(), c.threshold) << c.in;
  }
}

TEST(ViewOption, NewLineCodeStringTakesIntegersOnly) {
  struct Case {
    // Decimal, 0x or 0X hex and $ hex are taken; the code is clamped to 0..255, so "300" gives 255
    // and "-4" gives 0; trailing text, fractions and bare prefixes are refused.
    const char* text;
    bool taken;
    int code;
  };
  // clang-format off
  const Case cases[] = {
      {"13", true, 13},   {"0x0D", true, 13}, {"$0D", true, 13},  {"0X0d", true, 13}, {"300", true, 255},
      {"-4", true, 0},    {"255", true, 255}, {"abc", false, 0},  {"", false, 0},     {"0x", false, 0},
      {"12abc", false, 0}, {"1.5", false, 0}, {"$", false, 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    Fresh o;
    o.SetNewLineCodeString(c.text);
    if (c.taken) {
      EXPECT_EQ(o.NewLineCode(), c.code) << c.text;
      // The text is kept exactly as typed, e.g. "0X0d" is not rewritten.
      EXPECT_EQ(o.NewLineCodeString(), c.text);
      EXPECT_TRUE(o.Modified()) << c.text;
    } else {
      // A refused text leaves the code at 10 with its text and does not raise Modified.
      EXPECT_EQ(o.NewLineCode(), 10) << c.text;
      EXPECT_EQ(o.NewLineCodeString(), "0x0A") << c.text;
      EXPECT_FALSE(o.Modified()) << c.text;
    }
  }
}

// Every setter raises Modified exactly when the stored value changes; AutoScroll never does.
TEST(ViewOption, SettersRaiseModifiedOnlyOnChange) {
  struct Case {
    const char* name;
    // same sets the value already stored and must not raise Modified; other changes it and must.
    std::function<void(TIxViewOption&)> same, other;
  };
  // clang-format off
  const Case cases[] = {
      {"mode", [](auto& o) { o.SetNewLineMode(TNewLineMode::nlmWidth); },
       [](auto& o) { o.SetNewLineMode(TNewLineMode::nlmIdle); }},
      {"width", [](auto& o) { o.SetNewLineWidth(16); }, [](auto& o) { o.SetNewLineWidth(17); }},
      {"width clamped",
       [](auto& o) {
         // 3 is clamped to the 8 already stored, so it is no change; 9000 is clamped to 8192,
         // which is a change.
         o.SetNewLineWidth(8);
         o.SetModified(false);
         o.SetNewLineWidth(3);
       },
       [](auto& o) { o.SetNewLineWidth(9000); }},
      {"code", [](auto& o) { o.SetNewLineCodeString("0x0A"); }, [](auto& o) { o.SetNewLineCodeString("10"); }},
      {"enable width", [](auto& o) { o.SetEnableNewLineWidth(false); }, [](auto& o) { o.SetEnableNewLineWidth(true); }},
      {"idle", [](auto& o) { o.SetIdleVisible(true); }, [](auto& o) { o.SetIdleVisible(false); }},
      {"threshold", [](auto& o) { o.SetIdleVisibleThreshold(2); }, [](auto& o) { o.SetIdleVisibleThreshold(3); }},
      {"time stamp", [](auto& o) { o.SetTimeStampVisible(true); }, [](auto& o) { o.SetTimeStampVisible(false); }},
      {"channel", [](auto& o) { o.SetChannelVisible(1, true); }, [](auto& o) { o.SetChannelVisible(1, false); }},
      {"line status", [](auto& o) { o.SetLineStatusVisible(true); }, [](auto& o) { o.SetLineStatusVisible(false); }},
      {"status bit", [](auto& o) { o.SetLineStatusBitVisible(5, true); },
       [](auto& o) { o.SetLineStatusBitVisible(5, false); }},
      {"chinfo", [](auto& o) { o.SetChInfoVisible(true); }, [](auto& o) { o.SetChInfoVisible(false); }},
      {"row mode", [](auto& o) { o.SetViewRowMode(TViewRowMode::vrmSingleLine); },
       [](auto& o) { o.SetViewRowMode(TViewRowMode::vrmText); }},
  };
  // clang-format on
  for (const auto& c : cases) {
    Fresh o;
    c.same(o);
    EXPECT_FALSE(o.Modified()) << c.name;
    c.other(o);
    EXPECT_TRUE(o.Modified()) << c.name;
  }
  Fresh o;
  // AutoScroll changes the value but never raises Modified.
  o.SetAutoScroll(false);
  EXPECT_FALSE(o.AutoScroll());
  EXPECT_FALSE(o.Modified());
}

TEST(ViewOption, IndexesOutsideTheSwitchesAreIgnored) {
  Fresh o;
  // Channel indexes outside 0..1 and status bits outside 0..5 are ignored on write and read back
  // false.
  for (int index : {-1, 2, 3}) {
    o.SetChannelVisible(index, false);
    EXPECT_FALSE(o.GetChannelVisible(index));
  }
  for (int index : {-1, 6}) {
    o.SetLineStatusBitVisible(index, false);
    EXPECT_FALSE(o.GetLineStatusBitVisible(index));
  }
  EXPECT_FALSE(o.Modified());
  // The ignored writes leave the counts at their defaults of 16 and 6.
  EXPECT_EQ(o.LineVisibleCount(), 16);
  EXPECT_EQ(o.LineStatusBitNum(), 6);
}

TEST(ViewOption, RowCounts) {
  struct Case {
    bool ch0, ch1, status;
    int bits, line_visible, per_line;
  };
  // LineVisibleCount is, per shown channel, two plus the shown status bits when line status is on:
  // both channels with 4 bits give 2 × (2 + 4) = 12. VisibleItemPerLine is that count for one
  // channel, 6 here, and 0 when no channel is shown.
  const Case cases[] = {
      {true, true, true, 4, 12, 6}, {true, true, false, 4, 4, 2}, {false, false, true, 4, 0, 0},
      {true, false, true, 6, 8, 8}, {false, true, true, 0, 2, 2}, {true, true, true, 6, 16, 8},
  };
  for (const auto& c : cases) {
    Fresh o;
    o.SetChannelVisible(0, c.ch0);
    o.SetChannelVisible(1, c.ch1);
    o.SetLineStatusVisible(c.status);
    for (int i = 0; i < 6; ++i) o.SetLineStatusBitVisible(i, i < c.bits);
    EXPECT_EQ(o.LineStatusBitNum(), c.bits);
    EXPECT_EQ(o.LineVisibleCount(), c.line_visible) << c.ch0 << c.ch1 << c.status << c.bits;
    EXPECT_EQ(o.VisibleItemPerLine(), c.per_line) << c.ch0 << c.ch1 << c.status << c.bits;
  }
}

// One switch turned off at a time: which words it hides.
TEST(ViewOption, IsVisibleFollowsTheSwitchOfEachWordKind) {
  enum Off { kNone, kCh1, kCh2, kIdle, kStatus, kChInfo, kTime, kAll };
  struct Case {
    uint16_t word;
    // Lists up to three switches that hide the word; kAll stands for HideEverything and kNone pads
    // the list.
    Off hidden_by[3];
  };
  // clang-format off
  const Case cases[] = {
      {0x0141, {kCh1, kAll, kAll}},    // data TX1
      {0x0041, {kCh1, kAll, kAll}},    // data RX1
      {0x1941, {kCh1, kAll, kAll}},    // flagged data, raw field 1 (TX1)
      {0x0241, {kCh2, kAll, kAll}},    // data RX2
      {0x0341, {kCh2, kAll, kAll}},    // data TX2
      {0x2000, {kCh1, kIdle, kAll}},   // IDLE_H CH1
      {0x4800, {kCh2, kIdle, kAll}},   // IDLE_L CH2
      {0x6825, {kCh2, kStatus, kAll}}, // line status CH2
      {0x8000, {kCh1, kChInfo, kAll}}, {0xA838, {kCh2, kChInfo, kAll}}, {0xC881, {kCh2, kChInfo, kAll}},
      {0xE101, {kCh1, kAll, kAll}},    // break on, TX1
      {0xE203, {kCh2, kAll, kAll}},    // break off, TX2
      {0xE318, {kTime, kAll, kNone}}, {0xE8FF, {kTime, kAll, kNone}},
      {0xE000, {kNone, kNone, kNone}}, {0xE900, {kNone, kNone, kNone}}, {0xFFFF, {kNone, kNone, kNone}},
  };
  // clang-format on
  const std::function<void(TIxViewOption&)> turn_off[] = {
      [](auto&) {},
      [](auto& o) { o.SetChannelVisible(0, false); },
      [](auto& o) { o.SetChannelVisible(1, false); },
      [](auto& o) { o.SetIdleVisible(false); },
      [](auto& o) { o.SetLineStatusVisible(false); },
      [](auto& o) { o.SetChInfoVisible(false); },
      [](auto& o) { o.SetTimeStampVisible(false); },
      [](auto& o) { HideEverything(o); },
  };
  for (const auto& c : cases) {
    for (int off = kNone; off <= kAll; ++off) {
      Fresh o;
      turn_off[off](o);
      bool hidden = false;
      // A word counts as hidden only if the switch turned off in this pass is in its list; kNone
      // never matches, so with no switch off every word must be visible.
      for (Off h : c.hidden_by) hidden |= h == off && h != kNone;
      EXPECT_EQ(o.IsVisible(c.word), !hidden) << std::hex << c.word << " off " << off;
    }
  }
}

TEST(ViewOption, IsVisibleHidesChannelsWithoutASwitch) {
  Fresh o;
  // These words are on channels that have no switch, so they stay hidden even with every switch
  // on.
  for (uint16_t w : {0x0441, 0x0641, 0x3000, 0x5800, 0x7000, 0x9000, 0xE105, 0xE207})
    EXPECT_FALSE(o.IsVisible(w)) << w;
}

TEST(ViewOption, IsVisibleReportsIdleHalvesEvenWhenHidden) {
  struct Case {
    uint16_t word;
    bool hi, lo;
  };
  const Case cases[] = {{0x2000, true, false},  {0x2FFF, true, false},  {0x4000, false, true},
                        {0x0141, false, false}, {0xE000, false, false}, {0x6000, false, false}};
  for (bool shown : {true, false}) {
    Fresh o;
    if (!shown) HideEverything(o);
    for (const auto& c : cases) {
      // IsVisible records whether the last word checked was an idle high or low half, whether or
      // not the word is shown.
      o.IsVisible(c.word);
      EXPECT_EQ(o.IsIdleHi(), c.hi) << std::hex << c.word;
      EXPECT_EQ(o.IsIdleLo(), c.lo) << std::hex << c.word;
    }
  }
}

TEST(ViewOption, IsVisibleIdleComparesTheWholeIdleTime) {
  struct Case {
    int threshold, ms;
    bool shown;
  };
  // The idle pair is shown when its time reaches the threshold; 2048 + 1000 = 3048 is above 2047,
  // so the test only passes when both halves are combined.
  const Case cases[] = {{2, 1, false},
                        {2, 2, true},
                        {2, 0, false},
                        {0, 0, true},
                        {2048, 2047, false},
                        {2048, 2048, true},
                        {4194303, 4194303, true},
                        {4194303, 4194302, false},
                        {3000, 2048 + 1000, true}};
  for (const auto& c : cases) {
    Fresh o;
    o.SetIdleVisibleThreshold(c.threshold);
    const uint16_t h = TIxDSVDataGenerator::Gen_IDLE_1msec_h(1, c.ms);
    const uint16_t l = TIxDSVDataGenerator::Gen_IDLE_1msec_l(1, c.ms);
    EXPECT_EQ(o.IsVisibleIdle(h, l), c.shown) << c.threshold << " " << c.ms;
  }
}

// Changes every setting away from its default so a copy or reload that misses one shows up.
void SetNonDefaults(TIxViewOption& o) {
  o.SetNewLineMode(TNewLineMode::nlmCode);
  o.SetNewLineCodeString("$7E");
  o.SetEnableNewLineWidth(true);
  o.SetNewLineWidth(33);
  o.SetIdleVisible(false);
  o.SetIdleVisibleThreshold(1500);
  o.SetTimeStampVisible(false);
  o.SetChannelVisible(1, false);
  o.SetLineStatusVisible(false);
  o.SetLineStatusBitVisible(2, false);
  o.SetLineStatusBitVisible(4, false);
  o.SetChInfoVisible(false);
  o.SetViewRowMode(TViewRowMode::vrmText);
  o.SetAutoScroll(false);
}

// with_enable_width is false where EnableNewLineWidth is not carried over, as when reloading from
// the settings file.
void ExpectSame(const TIxViewOption& a, const TIxViewOption& b, bool with_enable_width) {
  EXPECT_EQ(a.NewLineMode(), b.NewLineMode());
  EXPECT_EQ(a.NewLineCodeString(), b.NewLineCodeString());
  EXPECT_EQ(a.NewLineCode(), b.NewLineCode());
  if (with_enable_width) {
    EXPECT_EQ(a.EnableNewLineWidth(), b.EnableNewLineWidth());
  }
  EXPECT_EQ(a.NewLineWidth(), b.NewLineWidth());
  EXPECT_EQ(a.IdleVisible(), b.IdleVisible());
  EXPECT_EQ(a.IdleVisibleThreshold(), b.IdleVisibleThreshold());
  EXPECT_EQ(a.TimeStampVisible(), b.TimeStampVisible());
  for (int c = 0; c < 2; ++c) EXPECT_EQ(a.GetChannelVisible(c), b.GetChannelVisible(c));
  EXPECT_EQ(a.LineStatusVisible(), b.LineStatusVisible());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(a.GetLineStatusBitVisible(i), b.GetLineStatusBitVisible(i));
  EXPECT_EQ(a.ChInfoVisible(), b.ChInfoVisible());
  EXPECT_EQ(a.ViewRowMode(), b.ViewRowMode());
  EXPECT_EQ(a.AutoScroll(), b.AutoScroll());
  EXPECT_EQ(a.LineStatusBitNum(), b.LineStatusBitNum());
  EXPECT_EQ(a.LineVisibleCount(), b.LineVisibleCount());
  EXPECT_EQ(a.VisibleItemPerLine(), b.VisibleItemPerLine());
}

TEST(ViewOption, AssignCopiesEverythingAndRaisesModifiedOnlyForChanges) {
  TIxViewOption source;
  SetNonDefaults(source);
  Fresh target;
  // Copying values that differ raises Modified; copying equal values again or from another fresh
  // instance does not.
  target.Assign(source);
  ExpectSame(target, source, true);
  EXPECT_TRUE(target.Modified());

  target.SetModified(false);
  target.Assign(source);
  EXPECT_FALSE(target.Modified());

  Fresh a, b;
  a.Assign(b);
  EXPECT_FALSE(a.Modified());
}

TEST(ViewOption, SectionRoundTripsWithTheListedKeys) {
  TIxViewOption saved;
  SetNonDefaults(saved);
  TIxIniFile ini;
  // The keys must appear in exactly this order; enums are written as numbers, so nlmCode is "3",
  // and booleans as "0" or "1".
  saved.SaveToIni("ViewOption", ini);
  // clang-format off
  const std::vector<std::string> keys = {
      "ChannelVisible0",       "ChannelVisible1",       "IdleVisible",           "IdleVisibleThreshold",
      "LineStatusVisible",     "LineStatusBitVisible0", "LineStatusBitVisible1", "LineStatusBitVisible2",
      "LineStatusBitVisible3", "LineStatusBitVisible4", "LineStatusBitVisible5", "TimeStampVisible",
      "ChInfoVisible",         "NewLineMode",           "NewLineWidth",          "NewLineCodeString",
      "ViewRowMode",           "AutoScroll"};
  // clang-format on
  EXPECT_EQ(ini.ReadSection("ViewOption"), keys);
  EXPECT_EQ(ini.ReadString("ViewOption", "NewLineMode", ""), "3");
  EXPECT_EQ(ini.ReadString("ViewOption", "ChannelVisible1", ""), "0");
  EXPECT_EQ(ini.ReadString("ViewOption", "NewLineCodeString", ""), "$7E");

  TIxViewOption loaded;
  loaded.LoadFromIni("ViewOption", ini);
  ExpectSame(loaded, saved, false);
  // The loaded switches decide visibility.
  for (uint16_t w : {0x0141, 0x0241, 0x2000, 0x6000, 0x8000, 0xE318, 0xE000, 0xE103})
    EXPECT_EQ(loaded.IsVisible(w), saved.IsVisible(w)) << std::hex << w;
  EXPECT_FALSE(loaded.EnableNewLineWidth());  // not part of the section
}

TEST(ViewOption, EmptySectionHidesLineStatusAndKeepsTheOtherDefaults) {
  TIxIniFile ini;
  // A section with no keys leaves every setting at its default except LineStatusVisible, which
  // loads as false.
  ini.LoadFromString("[ViewOption]\n");
  TIxViewOption loaded;
  SetNonDefaults(loaded);
  loaded.LoadFromIni("ViewOption", ini);
  TIxViewOption defaults;
  defaults.SetLineStatusVisible(false);
  defaults.SetEnableNewLineWidth(true);  // untouched by loading
  ExpectSame(loaded, defaults, true);
}

TEST(ViewOption, LoadingClampsValuesOutsideTheSetterRanges) {
  TIxIniFile ini;
  ini.LoadFromString(
      "[V]\nNewLineMode=9\nNewLineWidth=3\nIdleVisibleThreshold=-5\nViewRowMode=7\nNewLineCodeString=xyz\n"
      "[W]\nNewLineMode=-1\nNewLineWidth=99999\nIdleVisibleThreshold=9999999\nViewRowMode=-2\n");
  TIxViewOption v;
  v.LoadFromIni("V", ini);
  EXPECT_EQ(v.NewLineMode(), TNewLineMode::nlmWidth);
  EXPECT_EQ(v.NewLineWidth(), 8);
  EXPECT_EQ(v.IdleVisibleThreshold(), 0);
  EXPECT_EQ(v.ViewRowMode(), TViewRowMode::vrmSingleLine);
  EXPECT_EQ(v.NewLineCodeString(), "0x0A");  // not an integer: the previous code stays
  TIxViewOption w;
  w.LoadFromIni("W", ini);
  EXPECT_EQ(w.NewLineMode(), TNewLineMode::nlmWidth);
  EXPECT_EQ(w.NewLineWidth(), 8192);
  EXPECT_EQ(w.IdleVisibleThreshold(), 4194303);
  EXPECT_EQ(w.ViewRowMode(), TViewRowMode::vrmSingleLine);
}

}  // namespace
}  // namespace ix
