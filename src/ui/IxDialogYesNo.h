#pragma once
// The Yes/No question of the search wrap-around. The caller puts the question into Text1 and
// shows the dialog modally: exec() gives QDialog::Accepted for "&Yes" and QDialog::Rejected
// for "&No". The focus starts on "&Yes"; the right arrow moves it to "&No", the left arrow
// back. UI thread only.
#include <QDialog>

class QLabel;
class QPushButton;

namespace ix {

class TDialogYesNo : public QDialog {
  Q_OBJECT

 public:
  explicit TDialogYesNo(QWidget* parent = nullptr);

  // Sets the question, shows the dialog modally and returns true for Yes.
  bool Ask(const QString& question);

  QLabel* Text1() const { return FText1; }
  QPushButton* ButtonYes() const { return FYes; }
  QPushButton* ButtonNo() const { return FNo; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* FText1;
  QPushButton* FYes;
  QPushButton* FNo;
};

}  // namespace ix
