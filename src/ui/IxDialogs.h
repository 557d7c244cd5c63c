#pragma once
// The six dialogs of the main window, created once at program start in a fixed order
// (channel settings, About, view settings, long record, Yes/No, record settings) and reused
// until the window goes. All but the long-record dialog stay above the window. UI thread only.
#include <QUrl>
#include <memory>

#include "ui/IxDialogAbout.h"
#include "ui/IxDialogConfigCh.h"
#include "ui/IxDialogRecordSettings.h"
#include "ui/IxDialogViewSettings.h"
#include "ui/IxDialogYesNo.h"
#include "ui/IxFormConfgLongRecord.h"

class QWidget;

namespace ix {

class TIxOption;

class TIxDialogs {
 public:
  TIxDialogs(QWidget* window, TIxOption& staging, const TIxViewSettingsActions& view_actions,
             const QUrl& maker_url = QUrl(QString::fromLatin1(kDefaultMakerUrl)));
  ~TIxDialogs();
  TIxDialogs(const TIxDialogs&) = delete;
  TIxDialogs& operator=(const TIxDialogs&) = delete;

  TDialogConfigCh& DialogConfigCh() { return *FConfigCh; }
  TDialogAbout& DialogAbout() { return *FAbout; }
  TDialogViewSettings& DialogViewSettings() { return *FViewSettings; }
  TFormConfgLongRecord& FormConfgLongRecord() { return *FLongRecord; }
  TDialogYesNo& DialogYesNo() { return *FYesNo; }
  TDialogRecordSettings& DialogRecordSettings() { return *FRecordSettings; }

 private:
  std::unique_ptr<TDialogConfigCh> FConfigCh;
  std::unique_ptr<TDialogAbout> FAbout;
  std::unique_ptr<TDialogViewSettings> FViewSettings;
  std::unique_ptr<TFormConfgLongRecord> FLongRecord;
  std::unique_ptr<TDialogYesNo> FYesNo;
  std::unique_ptr<TDialogRecordSettings> FRecordSettings;
};

}  // namespace ix
