/*
 * A layout that places items left to right and wraps them onto new rows when the width runs out.
 * Arrange does all the work. heightForWidth only measures with it, while setGeometry also
 * positions the items. Within each row, items are centred vertically, and the width left over is
 * shared among the items that expand horizontally. Hidden (empty) items take no space and no
 * spacing.
 */
#include "ui/IxWrapLayout.h"

#include <QWidget>
#include <algorithm>
#include <vector>

namespace ix {

TIxWrapLayout::TIxWrapLayout(QWidget* parent, int horizontal_spacing, int vertical_spacing)
    : QLayout(parent), FHorizontalSpacing(horizontal_spacing), FVerticalSpacing(vertical_spacing) {}

// The layout owns its items; deleting an item does not delete the widget it wraps.
TIxWrapLayout::~TIxWrapLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void TIxWrapLayout::addItem(QLayoutItem* item) { FItems.append(item); }

QLayoutItem* TIxWrapLayout::itemAt(int index) const {
  return index >= 0 && index < FItems.size() ? FItems.at(index) : nullptr;
}

QLayoutItem* TIxWrapLayout::takeAt(int index) {
  return index >= 0 && index < FItems.size() ? FItems.takeAt(index) : nullptr;
}

// Measuring only: a zero-height rectangle is enough, because Arrange's result depends only on the
// width.
int TIxWrapLayout::heightForWidth(int width) const { return Arrange(QRect(0, 0, width, 0), false); }

// The preferred size is a single row holding every shown item, with spacing only between
// neighbours.
QSize TIxWrapLayout::sizeHint() const {
  int width = 0, height = 0, shown = 0;
  for (const QLayoutItem* item : FItems) {
    if (item->isEmpty()) continue;
    const QSize s = item->sizeHint();
    width += s.width() + (shown++ > 0 ? FHorizontalSpacing : 0);
    height = std::max(height, s.height());
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

// The minimum width is that of the widest single item. The height is what wrapping needs at that
// width, usually one item per row.
QSize TIxWrapLayout::minimumSize() const {
  int width = 0;
  for (const QLayoutItem* item : FItems)
    if (!item->isEmpty()) width = std::max(width, item->minimumSize().width());
  const QMargins m = contentsMargins();
  width += m.left() + m.right();
  return {width, heightForWidth(width)};
}

void TIxWrapLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  Arrange(rect, true);
}

int TIxWrapLayout::Arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  const int avail = std::max(0, area.width());
  // Rows of (item, width) pairs first, then their heights and the left-over shares.
  struct TPlaced {
    QLayoutItem* Item;
    int Width;
  };
  std::vector<std::vector<TPlaced>> plan;
  int x = 0;
  for (QLayoutItem* item : FItems) {
    if (item->isEmpty()) continue;
    // An item never gets more than the available width. Example: with 300 available and a hint of
    // 400, the item is given 300.
    const int width = std::min(avail, std::max(item->sizeHint().width(), item->minimumSize().width()));
    // A new row starts only when the current row already holds something, so an item too wide for
    // any row still gets a row of its own.
    if (plan.empty() || (x > 0 && x + FHorizontalSpacing + width > avail)) {
      plan.emplace_back();
      x = 0;
    } else if (x > 0) {
      x += FHorizontalSpacing;
    }
    plan.back().push_back({item, width});
    x += width;
  }
  int y = area.top();
  for (auto& row : plan) {
    // Row size minus one gives the spacings between neighbours; each row is non-empty, so this is
    // never negative.
    int used = FHorizontalSpacing * (static_cast<int>(row.size()) - 1), height = 0, expanding = 0;
    for (const TPlaced& p : row) {
      used += p.Width;
      height = std::max(height, p.Item->sizeHint().height());
      if (p.Item->expandingDirections() & Qt::Horizontal) ++expanding;
    }
    if (apply) {
      int left_over = std::max(0, avail - used);
      int px = area.left();
      for (TPlaced& p : row) {
        int width = p.Width;
        if (expanding > 0 && (p.Item->expandingDirections() & Qt::Horizontal)) {
          // The leftover is divided step by step so that no pixel is lost. Example: 10 pixels over
          // 3 expanding items gives 3, then 7/2 = 3, then 4.
          const int share = left_over / expanding--;
          width += share;
          left_over -= share;
        }
        // An item shorter than the row's tallest item is centred in the row's height.
        const int h = std::min(height, p.Item->sizeHint().height());
        p.Item->setGeometry(QRect(px, y + (height - h) / 2, width, h));
        px += width + FHorizontalSpacing;
      }
    }
    y += height + FVerticalSpacing;
  }
  // Removes the spacing added after the last row. With no shown items the result is just the top
  // and bottom margins.
  if (!plan.empty()) y -= FVerticalSpacing;
  return y - area.top() + contentsMargins().top() + contentsMargins().bottom();
}

}  // namespace ix
