#include "ui/IxDialogs.h"

#include "ui/IxDialogSize.h"

namespace ix {

TIxDialogs::TIxDialogs(QWidget* window, TIxOption& staging, const TIxViewSettingsActions& view_actions,
                       const QUrl& maker_url)
    : FConfigCh(std::make_unique<TDialogConfigCh>(window)),
      FAbout(std::make_unique<TDialogAbout>(maker_url, window)),
      FViewSettings(std::make_unique<TDialogViewSettings>(staging, view_actions, window)),
      // Not kept above the window: a top-level dialog of its own.
      FLongRecord(std::make_unique<TFormConfgLongRecord>(nullptr)),
      FYesNo(std::make_unique<TDialogYesNo>(window)),
      FRecordSettings(std::make_unique<TDialogRecordSettings>(window)) {
  for (QDialog* d : std::initializer_list<QDialog*>{FConfigCh.get(), FAbout.get(), FViewSettings.get(),
                                                    FLongRecord.get(), FYesNo.get(), FRecordSettings.get()})
    SizeFromContentsAndTitle(*d);
}

// Deleting a dialog takes it off its parent's children, so the window must destroy this
// object before its own QWidget part goes (as a member of the window it does).
TIxDialogs::~TIxDialogs() = default;

}  // namespace ix
