#pragma once
// The record-settings dialog: the interval of the automatic time stamps (1 s or 60 s). It
// edits its own copy of the record option, which the window fills before showing it and
// copies back after OK. UI thread only.
#include <QDialog>
#include <memory>

class QComboBox;
class QPushButton;

namespace ix {

class TIxRecordOption;

class TDialogRecordSettings : public QDialog {
  Q_OBJECT

 public:
  explicit TDialogRecordSettings(QWidget* parent = nullptr);
  ~TDialogRecordSettings() override;

  // The copy being edited.
  TIxRecordOption& RecordOption() { return *FRecordOption; }

  // The window's Record Settings command: copies `live` in, shows the dialog and, on OK with
  // a change, copies the result back into `live`. Returns true when `live` was changed.
  bool Execute(TIxRecordOption& live);

  QComboBox* cmbTimeStampInterval() const { return FInterval; }
  QPushButton* ButtonOk() const { return FOk; }
  QPushButton* ButtonCancel() const { return FCancel; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ok_clicked();

  std::unique_ptr<TIxRecordOption> FRecordOption;
  QComboBox* FInterval;
  QPushButton* FOk;
  QPushButton* FCancel;
};

}  // namespace ix
