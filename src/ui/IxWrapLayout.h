#pragma once
// A layout that places its items left to right and starts a new row when the next item does
// not fit, so a bar of control groups stays usable on a narrow window instead of forcing the
// window wide. Each item gets its size hint (no less than its minimum, no more than the row);
// items are centred in their row's height, and what a row has left over goes to the items of
// that row that expand horizontally. UI thread only.
#include <QLayout>
#include <QList>

namespace ix {

class TIxWrapLayout : public QLayout {
 public:
  TIxWrapLayout(QWidget* parent, int horizontal_spacing, int vertical_spacing);
  ~TIxWrapLayout() override;
  TIxWrapLayout(const TIxWrapLayout&) = delete;
  TIxWrapLayout& operator=(const TIxWrapLayout&) = delete;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(FItems.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  // Everything in one row.
  QSize sizeHint() const override;
  // As narrow as the widest item, as high as the rows are at that width.
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Lays the items out in `rect` (placing them when `apply`) and returns the height used.
  int Arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> FItems;
  int FHorizontalSpacing;
  int FVerticalSpacing;
};

}  // namespace ix
