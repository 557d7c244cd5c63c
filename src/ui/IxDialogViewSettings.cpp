/*
 * Builds the view-settings controls and keeps each one in step with a window action. bind mirrors
 * the action's checked state into the control and turns clicks into triggers, while set_bound
 * drives a control through its action as a user would. Execute takes a snapshot of the staging
 * options through Init, whose reset then re-applies that snapshot. The three text boxes write into
 * the staging view option when editing finishes, and the mini-hex box writes the staging draw
 * option directly. After Close, anything still marked modified is applied with one request per
 * option group.
 */
#include "ui/IxDialogViewSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "base/IxRequestId.h"
#include "render/IxDrawOption.h"
#include "storage/IxOption.h"
#include "threads/IxMessage.h"
#include "view/IxViewOption.h"

namespace ix {
namespace {

// Line-status indices in the order of VisibleLineStatusBit and FBits; build shows them on screen
// in a different order.
constexpr int kRTS = 0, kCTS = 1, kDTR = 2, kDSR = 3, kDCD = 4, kRI = 5;

// Runs an action's handler without changing its checked state: the handler reads the state
// it already has (re-applying a value the dialog has just put into the staging options).
void RunAction(QAction* action) {
  // Emitting triggered directly skips QAction::trigger, which would flip a checkable action's
  // state before running the handler.
  if (action) emit action->triggered(action->isChecked());
}

// Surrounding spaces are allowed; on failure `value` is left unchanged and false is returned, so "
// 80 " gives 80 while "8x" or an empty box gives false.
bool ParseInteger(const QString& text, int32_t& value) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (ok) value = v;
  return ok;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// view_option and draw_option hold the snapshot that reset returns to; build runs here, so each
// bound control starts from its action's state at construction.
TDialogViewSettings::TDialogViewSettings(TIxOption& staging, TIxViewSettingsActions actions, QWidget* parent)
    : QDialog(parent),
      FStaging(staging),
      FActions(std::move(actions)),
      view_option(std::make_unique<TIxViewOption>()),
      draw_option(std::make_unique<TIxDrawOption>()) {
  setWindowTitle(QStringLiteral("View Settings"));
  setModal(true);
  build();
}

TDialogViewSettings::~TDialogViewSettings() = default;

void TDialogViewSettings::build() {
  // A null action leaves the new checkbox disabled.
  auto new_switch = [this](const QString& text, QWidget* parent, QAction* action) {
    auto* c = new QCheckBox(text, parent);
    bind(c, action);
    return c;
  };

  auto* channels = new QGroupBox(QStringLiteral("Visible Channel"), this);
  FCH1 = new_switch(QStringLiteral("CH1"), channels, FActions.VisibleCH1);
  FCH2 = new_switch(QStringLiteral("CH2"), channels, FActions.VisibleCH2);
  auto* channels_layout = new QHBoxLayout(channels);
  channels_layout->addWidget(FCH1);
  channels_layout->addWidget(FCH2);
  channels_layout->addStretch();

  auto* items = new QGroupBox(QStringLiteral("Visible Item"), this);
  FTimeStamp = new_switch(QStringLiteral("TimeStamp"), items, FActions.VisibleTimeStamp);
  FChInfo = new_switch(QStringLiteral("CH Info"), items, FActions.VisibleChInfo);
  auto* status = new QGroupBox(QStringLiteral("LineStatus"), items);
  // On screen in the order RTS, CTS, DSR, DTR, RI, DCD; each bound to the action of its own line.
  auto* status_layout = new QGridLayout(status);
  const std::array<std::pair<int, const char*>, 6> shown{
      {{kRTS, "RTS"}, {kCTS, "CTS"}, {kDSR, "DSR"}, {kDTR, "DTR"}, {kRI, "RI"}, {kDCD, "DCD"}}};
  for (size_t k = 0; k < shown.size(); ++k) {
    const auto [index, name] = shown[k];
    FBits[static_cast<size_t>(index)] = new_switch(QString::fromLatin1(name), status,
                                                   FActions.VisibleLineStatusBit[static_cast<size_t>(index)]);
    // Two columns filled row by row: RTS at (0,0), CTS at (0,1), DSR at (1,0), DTR at (1,1), RI at
    // (2,0), DCD at (2,1); the LineStatus switch then spans row 3.
    status_layout->addWidget(FBits[static_cast<size_t>(index)], static_cast<int>(k / 2),
                             static_cast<int>(k % 2));
  }
  FLineStatus = new_switch(QStringLiteral("LineStatus"), status, FActions.VisibleLineStatus);
  status_layout->addWidget(FLineStatus, 3, 0, 1, 2);
  auto* items_layout = new QVBoxLayout(items);
  items_layout->addWidget(FTimeStamp);
  items_layout->addWidget(FChInfo);
  items_layout->addWidget(status);

  auto* idle = new QGroupBox(QStringLiteral("Idle"), this);
  FIdle = new_switch(QStringLiteral("Idle"), idle, FActions.VisibleIdle);
  FIdleThreshold = new QLineEdit(idle);
  FIdleThreshold->setObjectName(QStringLiteral("edIdleThreshold"));
  // The threshold is read only when editing finishes (Return or focus loss), not on each
  // keystroke.
  connect(FIdleThreshold, &QLineEdit::editingFinished, this, &TDialogViewSettings::idle_threshold_validated);
  auto* idle_layout = new QGridLayout(idle);
  idle_layout->addWidget(FIdle, 0, 0, 1, 3);
  idle_layout->addWidget(new QLabel(QStringLiteral("Visible Threshold"), idle), 1, 0);
  idle_layout->addWidget(FIdleThreshold, 1, 1);
  idle_layout->addWidget(new QLabel(QStringLiteral("msec"), idle), 1, 2);

  auto* newline = new QGroupBox(QStringLiteral("New Line"), this);
  const std::array<const char*, 6> newline_texts{"Width", "CR", "LF", "Code", "Line Changed", "Idle"};
  auto* newline_layout = new QGridLayout(newline);
  // Button m is bound to the action of new-line mode m and sits in row m; all six share one
  // parent, so Qt's auto-exclusivity keeps one checked.
  for (size_t m = 0; m < FNewLine.size(); ++m) {
    FNewLine[m] = new QRadioButton(QString::fromLatin1(newline_texts[m]), newline);
    bind(FNewLine[m], FActions.NewLine[m]);
    newline_layout->addWidget(FNewLine[m], static_cast<int>(m), 0);
  }
  FWidth = new QLineEdit(newline);
  FWidth->setObjectName(QStringLiteral("edWidth"));
  FCode = new QLineEdit(newline);
  FCode->setObjectName(QStringLiteral("edCode"));
  // Each edit box sits in the second column, in the row of its mode's radio button.
  newline_layout->addWidget(FWidth, static_cast<int>(TNewLineMode::nlmWidth), 1);
  newline_layout->addWidget(FCode, static_cast<int>(TNewLineMode::nlmCode), 1);
  connect(FWidth, &QLineEdit::editingFinished, this, &TDialogViewSettings::width_validated);
  connect(FCode, &QLineEdit::editingFinished, this, &TDialogViewSettings::code_validated);

  auto* decode = new QGroupBox(QStringLiteral("Decode"), this);
  auto* decode_layout = new QVBoxLayout(decode);
  // On screen: 10, 16, Ascii, SJIS, UTF-8.
  const std::array<std::pair<TViewDecodeMode, const char*>, 5> decode_texts{
      {{TViewDecodeMode::vdmDec, "10"},
       {TViewDecodeMode::vdmHex, "16"},
       {TViewDecodeMode::vdmAscii, "Ascii"},
       {TViewDecodeMode::vdmStringSJIS, "SJIS"},
       {TViewDecodeMode::vdmStringUTF8, "UTF-8"}}};
  // Stored by the mode's value, not by screen order, so FDecode[m] and FActions.Decode[m] refer to
  // the same mode.
  for (const auto& [mode, text] : decode_texts) {
    const auto m = static_cast<size_t>(mode);
    FDecode[m] = new QRadioButton(QString::fromLatin1(text), decode);
    bind(FDecode[m], FActions.Decode[m]);
    decode_layout->addWidget(FDecode[m]);
  }
  FMiniHex = new QCheckBox(QStringLiteral("mini Hex"), decode);
  // Not bound to an action; toggled also fires on a programmatic setChecked, so reset's change of
  // this box goes through mini_hex_changed too.
  connect(FMiniHex, &QCheckBox::toggled, this, &TDialogViewSettings::mini_hex_changed);
  decode_layout->addWidget(FMiniHex);

  FReset = new QPushButton(QStringLiteral("&Reset"), this);
  // Reset never becomes the default button when focused, so Return reaches Close, which is the
  // default.
  FReset->setAutoDefault(false);
  FClose = new QPushButton(QStringLiteral("&Close"), this);
  FClose->setDefault(true);
  connect(FReset, &QPushButton::clicked, this, &TDialogViewSettings::reset);
  connect(FClose, &QPushButton::clicked, this, &QDialog::accept);

  auto* left = new QVBoxLayout;
  left->addWidget(channels);
  left->addWidget(items);
  left->addWidget(idle);
  auto* right = new QVBoxLayout;
  right->addWidget(newline);
  right->addWidget(decode);
  auto* columns = new QHBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(FReset);
  buttons->addStretch();
  buttons->addWidget(FClose);
  auto* top = new QVBoxLayout(this);
  top->addLayout(columns);
  top->addLayout(buttons);
}

void TDialogViewSettings::bind(QAbstractButton* control, QAction* action) {
  if (!action) {
    control->setEnabled(false);
    return;
  }
  control->setChecked(action->isChecked());
  // The control's signals are blocked while it follows the action, so this change emits no toggled
  // from the control.
  connect(action, &QAction::toggled, control, [control](bool checked) {
    const QSignalBlocker block(control);
    control->setChecked(checked);
  });
  // A click has already flipped the control; the action follows (an exclusive action that is
  // already checked is not run again, as clicking a chosen radio button changes nothing).
  connect(control, &QAbstractButton::clicked, action, [action](bool checked) {
    if (action->isChecked() != checked) action->trigger();
  });
}

// A differing action is triggered, and the toggled handler from bind then moves the control; a
// matching action only has the control resynced silently, with no handler run.
void TDialogViewSettings::set_bound(QAbstractButton* control, QAction* action, bool checked) {
  if (!action) return;
  if (action->isChecked() != checked) {
    action->trigger();
  } else if (control->isChecked() != checked) {
    const QSignalBlocker block(control);
    control->setChecked(checked);
  }
}

void TDialogViewSettings::Init(const TIxViewOption& view_opt, const TIxDrawOption& draw_opt) {
  // Copies the options field by field into the snapshot, both channels and every line-status bit;
  // reset then applies the snapshot to the controls and the staging options.
  for (int c = 0; c < 2; ++c) view_option->SetChannelVisible(c, view_opt.GetChannelVisible(c));
  view_option->SetIdleVisible(view_opt.IdleVisible());
  view_option->SetIdleVisibleThreshold(view_opt.IdleVisibleThreshold());
  view_option->SetChInfoVisible(view_opt.ChInfoVisible());
  view_option->SetTimeStampVisible(view_opt.TimeStampVisible());
  view_option->SetLineStatusVisible(view_opt.LineStatusVisible());
  for (int i = 0; i < TIxViewOption::kLineStatusBitCount; ++i)
    view_option->SetLineStatusBitVisible(i, view_opt.GetLineStatusBitVisible(i));
  view_option->SetNewLineMode(view_opt.NewLineMode());
  view_option->SetNewLineWidth(view_opt.NewLineWidth());
  view_option->SetNewLineCodeString(view_opt.NewLineCodeString());
  draw_option->SetViewDecodeMode(draw_opt.ViewDecodeMode());
  draw_option->SetDrawMiniHex(draw_opt.DrawMiniHex());
  reset();
}

void TDialogViewSettings::reset() {
  const TIxViewOption& v = *view_option;
  TIxViewOption& staging_view = FStaging.ViewOption();
  TIxDrawOption& staging_draw = FStaging.DrawOption();

  // The actions run by the controls below would each post their apply request; muted, the
  // group's changes are applied with one request at the end.
  MuteRequest(rqApplyViewOption);
  // Clearing the flag first makes the Modified check below report only what this reset changed.
  staging_view.SetModified(false);
  set_bound(FCH1, FActions.VisibleCH1, v.GetChannelVisible(0));
  set_bound(FCH2, FActions.VisibleCH2, v.GetChannelVisible(1));
  set_bound(FIdle, FActions.VisibleIdle, v.IdleVisible());
  set_bound(FChInfo, FActions.VisibleChInfo, v.ChInfoVisible());
  set_bound(FTimeStamp, FActions.VisibleTimeStamp, v.TimeStampVisible());
  set_bound(FLineStatus, FActions.VisibleLineStatus, v.LineStatusVisible());
  for (int i = 0; i < TIxViewOption::kLineStatusBitCount; ++i)
    set_bound(FBits[static_cast<size_t>(i)], FActions.VisibleLineStatusBit[static_cast<size_t>(i)],
              v.GetLineStatusBitVisible(i));
  FIdleThreshold->setText(QString::number(v.IdleVisibleThreshold()));
  const auto mode = static_cast<size_t>(v.NewLineMode());
  // Checking the mode's radio button through its exclusive action unchecks the others through
  // their toggled handlers.
  set_bound(FNewLine[mode], FActions.NewLine[mode], true);
  FWidth->setText(QString::number(v.NewLineWidth()));
  FCode->setText(Q(v.NewLineCodeString()));
  // The three boxes are applied with the rest, so a value typed and committed since opening
  // is undone in the options too, not only on screen.
  staging_view.SetIdleVisibleThreshold(v.IdleVisibleThreshold());
  staging_view.SetNewLineWidth(v.NewLineWidth());
  staging_view.SetNewLineCodeString(v.NewLineCodeString());
  MuteRequest(0);
  // Nothing is posted when the snapshot already matched the staging view option, as with a reset
  // right after opening.
  if (staging_view.Modified()) {
    staging_view.SetModified(false);
    PostDataRequest(NewMessage(rqApplyViewOption));
  }

  MuteRequest(rqApplyDrawOption);
  staging_draw.SetModified(false);
  const auto decode = static_cast<size_t>(draw_option->ViewDecodeMode());
  // A decode mode outside the five buttons leaves the decode controls as they are.
  if (decode < FDecode.size()) set_bound(FDecode[decode], FActions.Decode[decode], true);
  // Runs mini_hex_changed only when the state differs; its request is muted with the rest of the
  // group.
  FMiniHex->setChecked(draw_option->DrawMiniHex());
  MuteRequest(0);
  if (staging_draw.Modified()) {
    staging_draw.SetModified(false);
    PostDataRequest(NewMessage(rqApplyDrawOption));
  }
}

void TDialogViewSettings::mini_hex_changed(bool checked) {
  TIxDrawOption& staging_draw = FStaging.DrawOption();
  // Clearing first lets the check below post only when the box actually changed the staging value.
  staging_draw.SetModified(false);
  staging_draw.SetDrawMiniHex(checked);
  // Keeps the window's own mini-hex box in step; the callback may be empty.
  if (FActions.UpdateDrawMiniHex) FActions.UpdateDrawMiniHex(checked);
  if (staging_draw.Modified()) PostDataRequest(NewMessage(rqApplyDrawOption));
}

void TDialogViewSettings::width_validated() {
  int32_t width = 0;
  // Text that is not an integer is ignored, and the staging width keeps its last value.
  if (!ParseInteger(FWidth->text(), width)) return;
  // Applied when the dialog closes with OK (the window posts the request then).
  FStaging.SetModified(false);
  FStaging.ViewOption().SetNewLineWidth(width);
}

void TDialogViewSettings::code_validated() {
  FStaging.SetModified(false);
  // Any text is accepted; when it changes the code while Code is the current mode, the Code action
  // is re-run so the new code is applied at once; otherwise only the staging value changes.
  FStaging.ViewOption().SetNewLineCodeString(FCode->text().toStdString());
  if (!FStaging.ViewOption().Modified()) return;
  FStaging.SetModified(false);
  if (FStaging.ViewOption().NewLineMode() == TNewLineMode::nlmCode)
    RunAction(FActions.NewLine[static_cast<size_t>(TNewLineMode::nlmCode)]);
}

void TDialogViewSettings::idle_threshold_validated() {
  int32_t threshold = 0;
  // For example, "250" sets a threshold of 250; while idle is visible, the Idle action is re-run
  // with its current state so the new threshold is applied.
  if (!ParseInteger(FIdleThreshold->text(), threshold)) return;
  FStaging.SetModified(false);
  FStaging.ViewOption().SetIdleVisibleThreshold(threshold);
  if (!FStaging.Modified()) return;
  FStaging.SetModified(false);
  if (FStaging.ViewOption().IdleVisible()) RunAction(FActions.VisibleIdle);
}

void TDialogViewSettings::showEvent(QShowEvent* event) {
  // Hidden on every show; the button stays created and bound to its action.
  FDecode[static_cast<size_t>(TViewDecodeMode::vdmStringUTF8)]->hide();
  QDialog::showEvent(event);
}

int TDialogViewSettings::Execute(const std::function<void(int32_t)>& horz_max) {
  // Clearing both flags before Init lets the checks after closing see only changes made while the
  // dialog was open.
  FStaging.ViewOption().SetModified(false);
  FStaging.DrawOption().SetModified(false);
  Init(FStaging.ViewOption(), FStaging.DrawOption());
  const int result = exec();
  // On a rejected close nothing more is posted; changes made through the actions were applied as
  // they happened.
  if (result != QDialog::Accepted) return result;
  // Covers edits staged without a request, such as a new width typed into edWidth.
  if (FStaging.DrawOption().Modified()) PostDataRequest(NewMessage(rqApplyDrawOption));
  if (FStaging.ViewOption().Modified()) {
    PostDataRequest(NewMessage(rqApplyViewOption));
    // horz_max gets the staging new-line width, for example 80 when 80 was committed in edWidth.
    if (horz_max) horz_max(FStaging.ViewOption().NewLineWidth());
  }
  return result;
}

}  // namespace ix
