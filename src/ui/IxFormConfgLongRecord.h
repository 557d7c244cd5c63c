#pragma once
// The long-record dialog: a maximum file size and a maximum line count. Nothing in the
// system reads or writes its values; the window shows it from an action that no menu offers.
// Unlike the other dialogs it is not kept above the main window. UI thread only.
#include <QDialog>
#include <cstdint>

class QDoubleSpinBox;
class QPushButton;

namespace ix {

class TFormConfgLongRecord : public QDialog {
  Q_OBJECT

 public:
  explicit TFormConfgLongRecord(QWidget* parent = nullptr);

  // The spin box values rounded to integers.
  int32_t MaxFileSize() const;
  void SetMaxFileSize(int32_t value);
  int32_t MaxLine() const;
  void SetMaxLine(int32_t value);

  QDoubleSpinBox* spinMaxFileSize() const { return FMaxFileSize; }
  QDoubleSpinBox* spinMaxLine() const { return FMaxLine; }

 private:
  QDoubleSpinBox* FMaxFileSize;
  QDoubleSpinBox* FMaxLine;
};

}  // namespace ix
