/*
 * Builds the About dialog and its helpers: the maker's address read from the settings file, a
 * link-styled label that turns a left-button release into a clicked signal, and a product icon.
 * The constructor lays out the widgets and calls Init. Init fills each label and appends the same
 * text to the hidden Memo1 between two rules. showEvent and CopyInformation call Init again, so
 * the labels and the clipboard text reflect the app_const values at that moment.
 */
#include "ui/IxDialogAbout.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "base/IxIniFile.h"
#include "base/app_const.h"

namespace ix {
namespace {

// The rule that opens and closes the information block in Memo1.
const QString kRule = QStringLiteral("--------");

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The product icon: the window's (or the application's) own when it has one, else a drawn badge.
QPixmap ProductIcon(const QWidget* window) {
  // A null window, or one without its own icon, falls back to the application-wide icon.
  const QIcon icon =
      window && !window->windowIcon().isNull() ? window->windowIcon() : QApplication::windowIcon();
  if (!icon.isNull()) return icon.pixmap(128, 128);
  // With no icon anywhere, a transparent 128 by 128 pixmap gets a rounded square inset 4 pixels on
  // each side and a centred bold letter.
  QPixmap pm(128, 128);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0x33, 0x4E, 0x7A));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(4, 4, 120, 120), 18, 18);
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setPixelSize(84);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRectF(0, 0, 128, 128), Qt::AlignCenter, QStringLiteral("S"));
  return pm;
}

}  // namespace

QUrl MakerUrlSetting(const std::string& ini_path) {
  const QUrl fallback(QString::fromLatin1(kDefaultMakerUrl));
  try {
    TIxIniFile ini(ini_path);
    // StrictMode rejects malformed text instead of repairing it. A value that parses but has no
    // scheme, such as a bare host name, also falls back to the default address.
    const QUrl url(Q(ini.ReadString("Misc", "MakerUrl", kDefaultMakerUrl)), QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty() ? url : fallback;
  } catch (const std::exception&) {
    return fallback;
  }
}

TIxLinkLabel::TIxLinkLabel(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  QPalette p = palette();
  p.setColor(QPalette::WindowText, QColor(0x00, 0x4C, 0xE0));
  setPalette(p);
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
}

void TIxLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // The base handler runs first. The signal fires only for the left button and only when the
  // release lands inside the label, so a press dragged out and released elsewhere is ignored.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

TDialogAbout::TDialogAbout(const QUrl& maker_url, QWidget* parent) : QDialog(parent), FMakerUrl(maker_url) {
  setWindowTitle(QStringLiteral("About"));
  setModal(true);
  auto* icon = new QLabel(this);
  // The icon comes from the parent window, so a dialog made without a parent uses the
  // application's icon or the drawn badge.
  icon->setPixmap(ProductIcon(parent));
  icon->setFixedSize(128, 128);
  auto* maker = new QLabel(QStringLiteral("Dorvani Inc."), this);
  FUrlLabel = new TIxLinkLabel(this);
  FUrlLabel->setText(FMakerUrl.toString());
  connect(FUrlLabel, &TIxLinkLabel::clicked, this, &TDialogAbout::OpenMakerPage);
  FAppName = new QLabel(this);
  QFont big = FAppName->font();
  big.setPointSizeF(big.pointSizeF() * 2);
  big.setBold(true);
  FAppName->setFont(big);
  FBoxSerial = new QLabel(this);
  FHWType = new QLabel(this);
  FFirmVer = new QLabel(this);
  FAppVer = new QLabel(this);
  FCopy = new QPushButton(QStringLiteral("Copy information"), this);
  FClose = new QPushButton(QStringLiteral("Close"), this);
  FClose->setDefault(true);
  connect(FCopy, &QPushButton::clicked, this, &TDialogAbout::CopyInformation);
  // Close rejects the dialog and no button accepts it, so exec never returns Accepted.
  connect(FClose, &QPushButton::clicked, this, &QDialog::reject);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setReadOnly(true);
  // Memo1 is never shown; it only holds the text that InformationLines and the clipboard read.
  Memo1->hide();

  // The icon beside the maker and the program's values, the buttons below them.
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  for (QWidget* w :
       std::initializer_list<QWidget*>{maker, FUrlLabel, FAppName, FBoxSerial, FHWType, FFirmVer, FAppVer})
    texts->addWidget(w);
  texts->addStretch();
  auto* info = new QHBoxLayout;
  info->setSpacing(18);
  info->addWidget(icon, 0, Qt::AlignTop);
  info->addLayout(texts, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(FCopy);
  buttons->addWidget(FClose);
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(18, 18, 18, 12);
  top->setSpacing(12);
  top->addLayout(info);
  top->addLayout(buttons);
  top->addWidget(Memo1);
  Init();
}

void TDialogAbout::Init() {
  // Clearing first keeps repeated calls from piling up lines. These calls come from the
  // constructor, every show and every copy. After each call Memo1 holds exactly seven lines.
  Memo1->clear();
  Memo1->appendPlainText(kRule);
  FAppName->setText(QStringLiteral("Sentrova"));
  Memo1->appendPlainText(FAppName->text());
  FBoxSerial->setText(QStringLiteral("BoxSerial ") + Q(app_const::BoxSerial()));
  Memo1->appendPlainText(FBoxSerial->text());
  FHWType->setText(QStringLiteral("Type ") + Q(app_const::BoxHardwareType()));
  Memo1->appendPlainText(FHWType->text());
  FFirmVer->setText(QStringLiteral("FIRM VER ") + Q(app_const::FirmwareVersionText()));
  Memo1->appendPlainText(FFirmVer->text());
  FAppVer->setText(QStringLiteral("APP VER ") + Q(app_const::AppVersionText()));
  Memo1->appendPlainText(FAppVer->text());
  Memo1->appendPlainText(kRule);
}

// appendPlainText separates entries with newlines and adds none after the last one, so the split
// gives the seven lines with no trailing empty entry.
QStringList TDialogAbout::InformationLines() const { return Memo1->toPlainText().split(QLatin1Char('\n')); }

void TDialogAbout::CopyInformation() {
  // Refreshing first puts the current identity on the clipboard even if it changed while the
  // dialog was open.
  Init();
  QApplication::clipboard()->setText(InformationLines().join(QLatin1Char('\n')));
}

void TDialogAbout::OpenMakerPage() const { QDesktopServices::openUrl(FMakerUrl); }

void TDialogAbout::showEvent(QShowEvent* event) {
  // Init runs before the base handler, so the texts are in place before the dialog first paints.
  Init();
  QDialog::showEvent(event);
}

}  // namespace ix
