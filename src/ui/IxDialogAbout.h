#pragma once
// The About box: the product, its maker and the identity of the connected box (serial name,
// hardware type, firmware version) with the application version. "Copy information" puts
// the same seven lines on the clipboard; the maker's web address opens in the desktop's
// default handler. The texts are refreshed at every show. UI thread only.
#include <QDialog>
#include <QLabel>
#include <QStringList>
#include <QUrl>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace ix {

// The maker's web address used when the settings say nothing.
inline constexpr const char* kDefaultMakerUrl = "https://www.dorvani.com/";

// The maker's web address: key "MakerUrl" of section "Misc" in the settings file `ini_path`,
// or kDefaultMakerUrl when the file or key is missing or unreadable. Only read, never written.
QUrl MakerUrlSetting(const std::string& ini_path);

// A label that reads like a web link and reports a click.
class TIxLinkLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TIxLinkLabel(QWidget* parent = nullptr);

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class TDialogAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TDialogAbout(const QUrl& maker_url = QUrl(QString::fromLatin1(kDefaultMakerUrl)),
                        QWidget* parent = nullptr);

  // Fills the labels and Memo1 with the current identity.
  void Init();
  // The lines of Memo1: "--------", the product, box serial, type, firmware, application
  // version, "--------".
  QStringList InformationLines() const;
  // Init, then the seven lines onto the clipboard as text.
  void CopyInformation();
  // Asks the desktop to open the maker's web page.
  void OpenMakerPage() const;

  const QUrl& MakerUrl() const { return FMakerUrl; }
  QLabel* LabelAppName() const { return FAppName; }
  QLabel* LabelBoxSerial() const { return FBoxSerial; }
  QLabel* LabelHWType() const { return FHWType; }
  QLabel* LabelFirmVer() const { return FFirmVer; }
  QLabel* LabelAppVer() const { return FAppVer; }
  TIxLinkLabel* LabelMakerUrl() const { return FUrlLabel; }
  QPushButton* ButtonCopy() const { return FCopy; }
  QPushButton* ButtonClose() const { return FClose; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QUrl FMakerUrl;
  TIxLinkLabel* FUrlLabel;
  QLabel* FAppName;
  QLabel* FBoxSerial;
  QLabel* FHWType;
  QLabel* FFirmVer;
  QLabel* FAppVer;
  QPushButton* FCopy;
  QPushButton* FClose;
  QPlainTextEdit* Memo1;
};

}  // namespace ix
