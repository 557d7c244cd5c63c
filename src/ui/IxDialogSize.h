#pragma once
// Dialog widths that a window manager does not cut: a dialog is as wide as its contents need
// and at least as wide as its title bar needs to show the whole title. UI thread only.
#include <QString>

class QDialog;
class QFont;

namespace ix {

// The width of a title bar that shows `title` whole: the text in the bold variant of `font`
// (title bars usually set titles bold), with room for the window's icon and three buttons,
// each about as wide as the bar is high.
int TitleBarWidth(const QString& title, const QFont& font);

// Keeps `dialog` at least as wide as its contents and TitleBarWidth of its title, now and
// whenever its title changes.
void SizeFromContentsAndTitle(QDialog& dialog);

}  // namespace ix
