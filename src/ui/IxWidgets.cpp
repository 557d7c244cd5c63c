/*
 * Supplies the program's icons and the main window's small custom widgets. Icons are read from the
 * ":/icons/<name>.svg" resources, and every requested size is rendered fresh from the SVG: QIcon
 * does it through a private icon engine, and ProgramPixmap does it directly. The paint box does no
 * drawing or handling of its own; it passes its paint, resize, wheel and drag-and-drop events to
 * callbacks set by its owner. The busy indicator redraws a turning arc on a timer. The icon-pair
 * button keeps two label children, of which ShowFirst keeps exactly one visible.
 */
#include "ui/IxWidgets.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QWheelEvent>
#include <memory>

namespace ix {

namespace {

// Maps a bare name such as "x" to ":/icons/x.svg".
QString IconPath(const QString& name) { return QStringLiteral(":/icons/") + name + QStringLiteral(".svg"); }

// Renders the SVG afresh for every size and state, so scaled icons never blur; a disabled
// icon is drawn at a third of its opacity.
class TSvgIconEngine : public QIconEngine {
 public:
  explicit TSvgIconEngine(QString path) : FPath(std::move(path)) {}
  // Called for every paint, so the SVG is parsed again each time. The painter's state is saved and
  // restored so that the reduced opacity of a disabled icon does not affect later drawing.
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    QSvgRenderer renderer(FPath);
    painter->save();
    if (mode == QIcon::Disabled) painter->setOpacity(0.35);
    renderer.render(painter, QRectF(rect));
    painter->restore();
  }
  // The transparent fill keeps areas the SVG does not cover see-through. The pixmap is drawn by
  // the same paint routine, so a disabled pixmap is faded the same way.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(&p, QRect(QPoint(0, 0), size), mode, state);
    return pm;
  }
  // Renders at device size and then marks the pixmap with the ratio. Example: a 24×24 request at
  // scale 2.0 produces 48×48 real pixels that count as 24×24 logical pixels.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    QPixmap pm = pixmap(size * scale, mode, state);
    pm.setDevicePixelRatio(scale);
    return pm;
  }
  // QIcon calls clone when it needs its own engine, so the copy must carry the path.
  QIconEngine* clone() const override { return new TSvgIconEngine(FPath); }

 private:
  QString FPath;
};

}  // namespace

// Checks that the resource exists first, so an unknown name gives a null QIcon rather than an
// engine that draws nothing.
QIcon ProgramIcon(const QString& name) {
  const QString path = IconPath(name);
  if (!QFile::exists(path)) return {};
  return QIcon(new TSvgIconEngine(path));
}

// Unlike ProgramIcon, this does not check that the file exists. The pixmap is
// `size`×`device_ratio` real pixels square.
QPixmap ProgramPixmap(const QString& name, int size, qreal device_ratio) {
  QPixmap pm(QSize(size, size) * device_ratio);
  pm.fill(Qt::transparent);
  QSvgRenderer renderer(IconPath(name));
  QPainter p(&pm);
  renderer.render(&p, QRectF(0, 0, pm.width(), pm.height()));
  pm.setDevicePixelRatio(device_ratio);
  return pm;
}

TIxPaintBox::TIxPaintBox(QWidget* parent) : QWidget(parent) {
  setAcceptDrops(true);
  setFocusPolicy(Qt::StrongFocus);
  // paintEvent fills the whole rectangle with the base colour before anything else, so Qt can skip
  // clearing the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(120, 80);
}

void TIxPaintBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().base());
  if (!OnPaint) return;
  const qreal ratio = devicePixelRatioF();
  // Example: at a ratio of 2, a widget 100 logical pixels wide spans 200 painter units. OnPaint
  // therefore works in device pixels and receives the ratio to convert back.
  painter.scale(1.0 / ratio, 1.0 / ratio);
  OnPaint(painter, ratio);
}

void TIxPaintBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (OnResize) OnResize();
}

// A purely horizontal turn has a vertical delta of 0 and is not passed on. The event is accepted
// either way, so it never scrolls a parent widget.
void TIxPaintBox::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  if (OnWheel && delta != 0) OnWheel(delta);
  event->accept();
}

// Enter, move and drop all ask OnDragAccept the same question. Without a callback, every drag is
// refused.
void TIxPaintBox::dragEnterEvent(QDragEnterEvent* event) {
  if (OnDragAccept && OnDragAccept(event->mimeData())) {
    event->setDropAction(Qt::LinkAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void TIxPaintBox::dragMoveEvent(QDragMoveEvent* event) {
  if (OnDragAccept && OnDragAccept(event->mimeData())) {
    event->setDropAction(Qt::LinkAction);
    event->accept();
  } else {
    event->ignore();
  }
}

// The data is checked again at drop time, and OnDrop is called only for data that passes.
void TIxPaintBox::dropEvent(QDropEvent* event) {
  if (OnDragAccept && OnDragAccept(event->mimeData())) {
    event->setDropAction(Qt::LinkAction);
    event->accept();
    if (OnDrop) OnDrop(event->mimeData());
  } else {
    event->ignore();
  }
}

// One tick every 40 ms advances the arc by 15°, so a full turn takes 24 ticks, about 0.96 s. The
// widget ignores the mouse, so clicks reach the view beneath it.
TIxBusyIndicator::TIxBusyIndicator(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(56, 56);
  FTimer.setInterval(40);
  connect(&FTimer, &QTimer::timeout, this, [this] {
    FAngle = (FAngle + 15) % 360;
    update();
  });
}

void TIxBusyIndicator::SetEnabledAnimation(bool on) {
  if (on)
    FTimer.start();
  else
    FTimer.stop();
}

void TIxBusyIndicator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The track and arc sit 6 px inside the edge; the white disc behind them fills nearly the whole
  // widget.
  const QRectF r = QRectF(rect()).adjusted(6, 6, -6, -6);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 200));
  p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
  QPen track(QColor(0, 0, 0, 40), 5);
  p.setPen(track);
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(r);
  QPen arc(palette().highlight().color(), 5, Qt::SolidLine, Qt::RoundCap);
  p.setPen(arc);
  // drawArc measures angles in sixteenths of a degree. Negating FAngle makes the 100° arc advance
  // clockwise as the angle grows.
  p.drawArc(r, -FAngle * 16, 100 * 16);
}

TIxIconPairButton::TIxIconPairButton(const QString& first_name, const QString& first_icon,
                                     const QString& second_name, const QString& second_icon, QWidget* parent)
    : QToolButton(parent),
      FFirst(new QLabel(this)),
      FSecond(new QLabel(this)),
      FFirstIcon(first_icon),
      FSecondIcon(second_icon) {
  FFirst->setObjectName(first_name);
  FSecond->setObjectName(second_name);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  // Clicks pass through the labels, so they reach the button itself.
  for (QLabel* l : {FFirst, FSecond}) {
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->setAlignment(Qt::AlignCenter);
    layout->addWidget(l);
  }
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setAutoRaise(true);
  setMinimumSize(36, 36);
  UpdatePixmaps();
  ShowFirst(true);
}

void TIxIconPairButton::ShowFirst(bool first) {
  FFirstShown = first;
  FFirst->setVisible(first);
  FSecond->setVisible(!first);
}

// Enabling or disabling the button re-renders both labels, so they take the faded or the full
// look.
void TIxIconPairButton::changeEvent(QEvent* event) {
  QToolButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) UpdatePixmaps();
}

// Both icons are rendered at 24 logical pixels for the current ratio. When the button is disabled,
// each is copied onto a transparent pixmap at 0.35 opacity, the same fading the icon engine uses.
void TIxIconPairButton::UpdatePixmaps() {
  const qreal ratio = devicePixelRatioF();
  for (auto [label, name] : {std::pair{FFirst, FFirstIcon}, {FSecond, FSecondIcon}}) {
    QPixmap pm = ProgramPixmap(name, 24, ratio);
    if (!isEnabled()) {
      QPixmap faded(pm.size());
      faded.fill(Qt::transparent);
      faded.setDevicePixelRatio(ratio);
      QPainter p(&faded);
      p.setOpacity(0.35);
      p.drawPixmap(0, 0, pm);
      p.end();
      pm = faded;
    }
    label->setPixmap(pm);
  }
}

}  // namespace ix
