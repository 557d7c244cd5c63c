/*
 * Checks what TIxDrawFactory::Produce writes into the draw option and what objects it returns. A
 * table of layouts sets the view options, and the draw option's row tables and TxRxCount are
 * pre-filled with 77 marks. The test then calls Produce and compares every table entry,
 * DisplayLineRows and the geometry of the first and last produced objects against that layout's
 * expected values. Separate tests cover four more things: an out-of-range row mode, the Modified
 * flag across repeated Produce calls, the ruler's object order and the margins in text mode.
 */
#include "render/IxDrawFactory.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>

#include "base/IxError.h"
#include "render/IxDataDraw.h"
#include "render/RenderFixture.h"

namespace ix {
namespace {

using Rows6 = std::array<int, 6>;

// Reads the row of each of the six status bits for channel ch, so that one array comparison checks
// a whole channel.
Rows6 StatusRows(const TIxDrawOption& o, int ch) {
  Rows6 r{};
  for (int b = 0; b < 6; ++b) r[b] = o.GetLineStatus_to_Row(ch, b);
  return r;
}

// One layout: the inputs are the row mode, channel and status visibility and the six per-bit
// flags. The rest is expected output. With everything visible in parallel mode, channel 1 takes
// rows 0 to 7 (TX, RX, six status rows) and channel 2 rows 8 to 15, giving line_rows {0, 1, 8, 9},
// ch_rows {0, 8} and 16 rows.
struct Layout {
  const char* name;
  TViewRowMode mode;
  bool ch1, ch2, status;
  std::array<bool, 6> bits;
  std::array<int, 4> line_rows;
  Rows6 status0, status1;
  std::array<int, 2> ch_rows;
  int txrx, rows;
};

class FactoryTables : public ::testing::TestWithParam<Layout> {};

TEST_P(FactoryTables, RowTablesAndObjectGeometry) {
  const Layout& l = GetParam();
  testing::RenderFixture f;
  f.view.SetViewRowMode(l.mode);
  f.view.SetChannelVisible(0, l.ch1);
  f.view.SetChannelVisible(1, l.ch2);
  f.view.SetLineStatusVisible(l.status);
  // All options are set before Produce, because Produce reads the view option only through the
  // context.
  for (int b = 0; b < 6; ++b) f.view.SetLineStatusBitVisible(b, l.bits[b]);
  // Marks show which entries a layout leaves untouched.
  for (int b = 0; b < 6; ++b) f.draw.SetLinestatus_to_Row(0, b, 77), f.draw.SetLinestatus_to_Row(1, b, 77);
  for (int i = 0; i < 4; ++i) f.draw.SetLineNo_to_Row(i, 77);
  f.draw.SetChNo_to_Row(0, 77);
  f.draw.SetChNo_to_Row(1, 77);
  f.draw.SetTxRxCount(77);

  // Produce fills the tables in f.draw as a side effect; the returned box is checked only for
  // object geometry.
  auto box = TIxDrawFactory::Produce(f.Context());
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(f.draw.GetLineNo_to_Row(i), l.line_rows[i]) << l.name << " line " << i;
  EXPECT_EQ(StatusRows(f.draw, 0), l.status0) << l.name;
  EXPECT_EQ(StatusRows(f.draw, 1), l.status1) << l.name;
  EXPECT_EQ(f.draw.GetChNo_to_Row(0), l.ch_rows[0]) << l.name;
  EXPECT_EQ(f.draw.GetChNo_to_Row(1), l.ch_rows[1]) << l.name;
  EXPECT_EQ(f.draw.TxRxCount(), l.txrx) << l.name;
  // DisplayLineRows is computed from the view option alone and must agree with what Produce laid
  // out.
  EXPECT_EQ(DisplayLineRows(f.view), l.rows) << l.name;

  ASSERT_FALSE(box->Objects().empty());
  const auto& row_number = *box->Objects().front();
  // The row-number column spans every row of a display line in parallel and single-line modes and
  // one row otherwise, at the default cell height of 20. Example: parallel with everything visible
  // gives 20 × 16 = 320.
  EXPECT_EQ(
      row_number.Height(),
      20.0f * static_cast<float>(
                  l.mode == TViewRowMode::vrmParallel || l.mode == TViewRowMode::vrmSingleLine ? l.rows : 1))
      << l.name;
  const auto& data = *box->Objects().back();
  // The data column starts at 80 in mix mode and at 125 in every other mode, and its width is the
  // default cell width of 40.
  EXPECT_EQ(data.Left(), l.mode == TViewRowMode::vrmMix ? 80.0f : 125.0f) << l.name;
  EXPECT_EQ(data.Width(), 40.0f);
}

constexpr std::array<bool, 6> kAll{true, true, true, true, true, true};
// Expected wherever a layout must leave a table entry as the test pre-filled it.
constexpr Rows6 kMarks{77, 77, 77, 77, 77, 77};
// Expected where a layout computes the status rows but no bit lands on a row.
constexpr Rows6 kNone{-1, -1, -1, -1, -1, -1};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Modes, FactoryTables,
    ::testing::Values(
        Layout{"parallel, everything", TViewRowMode::vrmParallel, true, true, true, kAll, {0, 1, 8, 9},
               {2, 3, 4, 5, 6, 7}, {10, 11, 12, 13, 14, 15}, {0, 8}, 4, 16},
        Layout{"parallel, CH1 hidden, RTS and CTS", TViewRowMode::vrmParallel, false, true, true,
               {true, true, false, false, false, false}, {-1, -1, 0, 1}, kMarks, {2, 3, -1, -1, -1, -1}, {-1, 0}, 2,
               4},
        Layout{"parallel, status hidden", TViewRowMode::vrmParallel, true, true, false, kAll, {0, 1, 2, 3}, kMarks,
               kMarks, {0, 2}, 4, 4},
        Layout{"single line, RTS and DTR", TViewRowMode::vrmSingleLine, true, true, true,
               {true, false, true, false, false, false}, {0, 0, 0, 0}, {1, -1, 2, -1, -1, -1},
               {1, -1, 2, -1, -1, -1}, {77, 77}, 1, 3},
        Layout{"single line, status hidden", TViewRowMode::vrmSingleLine, true, true, false, kAll, {0, 0, 0, 0}, kNone,
               kNone, {77, 77}, 1, 1},
        // With every channel hidden a display line still has the rows the layout draws: the
        // parallel one row for the words of no channel (time stamps), the single-line its data
        // row and status rows.
        Layout{"parallel, every channel hidden", TViewRowMode::vrmParallel, false, false, true, kAll, {-1, -1, -1, -1},
               kMarks, kMarks, {-1, -1}, 0, 1},
        Layout{"single line, every channel hidden, RTS and DTR", TViewRowMode::vrmSingleLine, false, false, true,
               {true, false, true, false, false, false}, {0, 0, 0, 0}, {1, -1, 2, -1, -1, -1},
               {1, -1, 2, -1, -1, -1}, {77, 77}, 1, 3},
        Layout{"mix", TViewRowMode::vrmMix, true, true, true, kAll, {77, 77, 77, 77}, kMarks, kMarks, {77, 77}, 77, 1},
        Layout{"text", TViewRowMode::vrmText, true, true, true, kAll, {77, 77, 77, 77}, kMarks, kMarks, {77, 77}, 77,
               1}),
    [](const ::testing::TestParamInfo<Layout>& info) {
      std::string n;
      // Test names may hold only letters, digits and underscores, so every other character becomes
      // '_', e.g. "parallel, everything" becomes "parallel__everything". The cast to unsigned char
      // keeps isalnum defined for bytes above 127.
      for (const char* c = info.param.name; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return n;
    });
// clang-format on

TEST(DrawFactory, RowModeOutOfRangeRaisesAndChangesNothing) {
  testing::RenderFixture f;
  // 4 is one past the last mode the table uses (parallel, single line, mix, text).
  f.view.SetViewRowMode(static_cast<TViewRowMode>(4));
  // A mark that Produce would overwrite if it got as far as laying out rows.
  f.draw.SetLineNo_to_Row(2, 55);
  try {
    TIxDrawFactory::Produce(f.Context());
    // Reached only if Produce returns instead of throwing.
    FAIL() << "no error for row mode 4";
  } catch (const TIxError& e) {
    // The whole message text is compared, not just the exception type.
    EXPECT_STREQ(e.what(), "TIxDrawFactory.Produce view_option.ViewRowMode範囲外");
  }
  // The mark survives, so the range check comes before any table is written.
  EXPECT_EQ(f.draw.GetLineNo_to_Row(2), 55);
}

TEST(DrawFactory, LayoutChangeMarksTheDrawOptionsModified) {
  testing::RenderFixture f;
  f.view.SetViewRowMode(TViewRowMode::vrmParallel);
  TIxDrawFactory::Produce(f.Context());
  // Cleared after the first Produce, which may have changed the tables from their constructed
  // state.
  f.draw.SetModified(false);
  TIxDrawFactory::Produce(f.Context());
  // Same options give the same tables, so the setters that watch for changes leave the flag down.
  EXPECT_FALSE(f.draw.Modified());
  f.view.SetChannelVisible(0, false);
  TIxDrawFactory::Produce(f.Context());
  // Hiding CH1 moves the line and status rows, and at least one changed entry raises the flag.
  EXPECT_TRUE(f.draw.Modified());
}

TEST(DrawFactory, RulerAndObjectOrder) {
  testing::RenderFixture f;
  auto ruler = TIxDrawFactory::ProduceRuler(f.Context());
  ASSERT_EQ(ruler->Objects().size(), 3u);
  EXPECT_NE(dynamic_cast<TIxRowNumberNullDraw*>(ruler->Objects()[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<TIxSingleHeaderNullDraw*>(ruler->Objects()[1].get()), nullptr);
  EXPECT_NE(dynamic_cast<TIxDataRulerDraw*>(ruler->Objects()[2].get()), nullptr);
  // The ruler's data column starts at 125, the same left edge as the data column in non-mix modes.
  EXPECT_EQ(ruler->Objects()[2]->Left(), 125.0f);
  f.view.SetViewRowMode(TViewRowMode::vrmText);
  auto text = TIxDrawFactory::Produce(f.Context());
  ASSERT_EQ(text->Objects().size(), 3u);
  EXPECT_NE(dynamic_cast<TIxDataTextDraw*>(text->Objects()[2].get()), nullptr);
  EXPECT_EQ(text->Objects()[0]->Margin(), (TIxRectF{3, 3, 3, 3}));
  // A margin of 3 on each side; with the text-mode row-number object 20 high, the bottom edge of
  // the inner rect is 20 − 3 = 17.
  EXPECT_EQ(text->Objects()[0]->ClientRectWithoutMargin(), (TIxRectF{3, 3, 77, 17}));
}

}  // namespace
}  // namespace ix
