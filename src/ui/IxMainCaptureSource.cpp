// Where the capture comes from: the Option > Capture Source... command and the status bar
// that shows the source in use.
#include <QAction>
#include <QLabel>
#include <QStatusBar>

#include "base/app_const.h"
#include "ui/IxDialogCaptureSource.h"
#include "ui/IxMainWindow.h"
#include "wiring/IxCaptureSource.h"

namespace ix {

void TForm1::CreateCaptureSourceStatus() {
  LabelCaptureSource = new QLabel(statusBar());
  LabelCaptureSource->setObjectName("LabelCaptureSource");
  statusBar()->addWidget(LabelCaptureSource, 1);
  connect(ActionCaptureSource, &QAction::triggered, this, &TForm1::capture_source);
}

void TForm1::update_capture_source() {
  LabelCaptureSource->setText(QStringLiteral("Capture source: ") +
                              QString::fromStdString(DescribeBoxName(app_const::BoxSerial())));
}

// The new name is used from the next start of a capture on; a capture that runs goes on.
void TForm1::capture_source() {
  TDialogCaptureSource dialog(this);
  std::string name = app_const::BoxSerial();
  if (!dialog.Execute(name, MachineCaptureSourceLists())) return;
  app_const::SetBoxSerial(name);
  update_capture_source();
}

}  // namespace ix
