#pragma once
// The view-settings dialog: which channels and word kinds are shown, the idle threshold, the
// new-line rule and the decode mode, all in one place. Its switches and radio buttons are
// bound to the main window's actions of the same meaning, so operating one runs that action
// (the change goes into the staging options and is applied at once). It remembers the state
// of the moment it was opened; "&Reset" brings that state back and applies it with one
// request per option group. UI thread only.
#include <QDialog>
#include <array>
#include <functional>
#include <memory>

class QAbstractButton;
class QAction;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ix {

class TIxDrawOption;
class TIxOption;
class TIxViewOption;

// The main window's actions that the dialog's controls are bound to. Each is checkable and,
// when triggered, edits the staging options and posts the matching apply request, as the
// window's view commands do.
struct TIxViewSettingsActions {
  QAction* VisibleCH1 = nullptr;
  QAction* VisibleCH2 = nullptr;
  QAction* VisibleTimeStamp = nullptr;
  QAction* VisibleChInfo = nullptr;
  QAction* VisibleLineStatus = nullptr;
  QAction* VisibleIdle = nullptr;
  // By line-status index: RTS, CTS, DTR, DSR, DCD, RI.
  std::array<QAction*, 6> VisibleLineStatusBit{};
  // By new-line mode: Width, CR, LF, Code, Line Changed, Idle (one exclusive group).
  std::array<QAction*, 6> NewLine{};
  // By decode mode: 16, 10, Ascii, SJIS, UTF-8 (one exclusive group).
  std::array<QAction*, 5> Decode{};
  // The window's UpdateDrawMiniHex: its own "mini HEX" box follows the dialog's.
  std::function<void(bool)> UpdateDrawMiniHex;
};

class TDialogViewSettings : public QDialog {
  Q_OBJECT

 public:
  // `staging` is the option set the window edits (StagingOption()).
  TDialogViewSettings(TIxOption& staging, TIxViewSettingsActions actions, QWidget* parent = nullptr);
  ~TDialogViewSettings() override;

  // Remembers the given (staging) options as the state to return to, then reset.
  void Init(const TIxViewOption& view_opt, const TIxDrawOption& draw_opt);
  // Brings the controls back to the remembered state and applies it: at most one
  // rqApplyViewOption and one rqApplyDrawOption, none when nothing changed.
  void reset();

  // The window's View Settings command: clears the staging change flags, Init with the
  // staging options, shows the dialog and, on "&Close", posts rqApplyDrawOption and
  // rqApplyViewOption for whatever is still modified. `horz_max` receives the new line
  // width when the view options were applied. Returns the dialog's result.
  int Execute(const std::function<void(int32_t)>& horz_max = {});

  const TIxViewOption& SavedViewOption() const { return *view_option; }
  const TIxDrawOption& SavedDrawOption() const { return *draw_option; }

  // Controls, for the window's layout tests and for tests.
  QCheckBox* SwitchCH1() const { return FCH1; }
  QCheckBox* SwitchCH2() const { return FCH2; }
  QCheckBox* SwitchTimeStamp() const { return FTimeStamp; }
  QCheckBox* SwitchChInfo() const { return FChInfo; }
  QCheckBox* SwitchLineStatus() const { return FLineStatus; }
  QCheckBox* SwitchIdle() const { return FIdle; }
  // By line-status index (RTS, CTS, DTR, DSR, DCD, RI), whatever their order on screen.
  QCheckBox* SwitchLineStatusBit(int index) const { return FBits.at(static_cast<size_t>(index)); }
  QRadioButton* RadioNewLine(int mode) const { return FNewLine.at(static_cast<size_t>(mode)); }
  QRadioButton* RadioDecode(int mode) const { return FDecode.at(static_cast<size_t>(mode)); }
  QCheckBox* CheckMiniHex() const { return FMiniHex; }
  QLineEdit* edWidth() const { return FWidth; }
  QLineEdit* edCode() const { return FCode; }
  QLineEdit* edIdleThreshold() const { return FIdleThreshold; }
  QPushButton* ButtonReset() const { return FReset; }
  QPushButton* ButtonClose() const { return FClose; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void build();
  // The control shows the action's checked state; operating it runs the action.
  void bind(QAbstractButton* control, QAction* action);
  // Puts `control` into state `checked` the way a user would, running its action on a change.
  void set_bound(QAbstractButton* control, QAction* action, bool checked);
  void mini_hex_changed(bool checked);
  void width_validated();
  void code_validated();
  void idle_threshold_validated();

  TIxOption& FStaging;
  TIxViewSettingsActions FActions;
  std::unique_ptr<TIxViewOption> view_option;
  std::unique_ptr<TIxDrawOption> draw_option;

  QCheckBox* FCH1 = nullptr;
  QCheckBox* FCH2 = nullptr;
  QCheckBox* FTimeStamp = nullptr;
  QCheckBox* FChInfo = nullptr;
  QCheckBox* FLineStatus = nullptr;
  QCheckBox* FIdle = nullptr;
  std::array<QCheckBox*, 6> FBits{};
  std::array<QRadioButton*, 6> FNewLine{};
  std::array<QRadioButton*, 5> FDecode{};
  QCheckBox* FMiniHex = nullptr;
  QLineEdit* FWidth = nullptr;
  QLineEdit* FCode = nullptr;
  QLineEdit* FIdleThreshold = nullptr;
  QPushButton* FReset = nullptr;
  QPushButton* FClose = nullptr;
};

}  // namespace ix
