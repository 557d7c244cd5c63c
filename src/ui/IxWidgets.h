#pragma once
// Small widgets of the main window: the view's paint box, the busy indicator over it, the
// record buttons with their two icons, and the program's icons drawn from SVG. UI thread only.
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <functional>

class QLabel;
class QMimeData;

namespace ix {

// An icon of data/icons (compiled in), rendered from its SVG at every size asked for, so it
// stays sharp on high-DPI screens. A null icon for an unknown name.
QIcon ProgramIcon(const QString& name);
// The same icon as a pixmap of `size` logical pixels for a device pixel ratio.
QPixmap ProgramPixmap(const QString& name, int size, qreal device_ratio);

// The view: paints through OnPaint with a painter in device pixels, reports resizes, wheel
// turns and dropped files. Owner wires the callbacks.
class TIxPaintBox : public QWidget {
  Q_OBJECT

 public:
  explicit TIxPaintBox(QWidget* parent = nullptr);

  // The painter is scaled so one unit is one device pixel; the second value is the ratio.
  std::function<void(QPainter&, qreal)> OnPaint;
  std::function<void()> OnResize;
  std::function<void(int)> OnWheel;
  std::function<bool(const QMimeData*)> OnDragAccept;
  std::function<void(const QMimeData*)> OnDrop;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

// A turning ring shown over the view while the data thread is busy.
class TIxBusyIndicator : public QWidget {
  Q_OBJECT

 public:
  explicit TIxBusyIndicator(QWidget* parent = nullptr);
  void SetEnabledAnimation(bool on);
  bool Animating() const { return FTimer.isActive(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer FTimer;
  int FAngle = 0;
};

// A tool button that shows one of two icons, each a child label with its own name
// (ImageStart/ImageStop, ImageLongStart/ImageLongStop), so exactly one is visible.
class TIxIconPairButton : public QToolButton {
  Q_OBJECT

 public:
  TIxIconPairButton(const QString& first_name, const QString& first_icon, const QString& second_name,
                    const QString& second_icon, QWidget* parent = nullptr);
  QLabel* First() const { return FFirst; }
  QLabel* Second() const { return FSecond; }
  // Shows the first icon (true) or the second.
  void ShowFirst(bool first);
  bool FirstShown() const { return FFirstShown; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void UpdatePixmaps();
  QLabel* FFirst;
  QLabel* FSecond;
  QString FFirstIcon, FSecondIcon;
  bool FFirstShown = true;
};

}  // namespace ix
