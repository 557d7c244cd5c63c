/*
 * Turns the typed view flags into view and draw options and builds a capture on them. AddViewFlags
 * registers each flag and keeps its CLI::Option pointer, which ViewFlags::Given checks later to
 * see whether the flag was typed. ApplyViewFlags may first load an INI settings file, then applies
 * either every flag or only the typed ones. The words constructor applies the flags before it
 * creates the view manager, because the manager is built from those option members, and then
 * caches pointers into the manager's stores. The file constructor delegates to it with no words
 * and then loads the file through the same manager.
 */
#include "CliCapture.h"

#include <array>
#include <filesystem>
#include <map>
#include <system_error>

#include "CliCommon.h"
#include "base/IxError.h"
#include "base/IxIniFile.h"
#include "storage/IxOption.h"

namespace ix::cli {

// Matches the long name without its dashes. A flag counts as given only if it appeared at least
// once, so a value that is merely the default gives false; with an empty options list the answer
// is always false.
bool ViewFlags::Given(const char* name) const {
  for (const CLI::Option* o : options)
    if (o->check_lname(name) && o->count() > 0) return true;
  return false;
}

void AddViewFlags(CLI::App* cmd, ViewFlags& f) {
  cmd->add_option("--newline", f.newline, "New-line mode: width, cr, lf, code, linechanged or idle")
      ->capture_default_str();
  cmd->add_option("--width", f.width, "Words per line, 8..8192")->capture_default_str();
  cmd->add_option("--code", f.code, "Byte that ends a line in code mode, 0..255 (decimal, $hex or 0xhex)")
      ->capture_default_str();
  cmd->add_option("--idle-threshold", f.idle_threshold, "Shortest idle shown, in ms, 0..4194303")
      ->capture_default_str();
  cmd->add_option("--hide", f.hide, "Comma list of ch1, ch2, idle, timestamp, chinfo, linestatus");
  cmd->add_option("--status-bits", f.status_bits,
                  "Comma list of line-status rows shown: RTS, CTS, DTR, DSR, DCD, RI")
      ->capture_default_str();
  cmd->add_option("--row", f.row,
                  "Row mode: single, parallel, mix or text (default: single for linechanged, "
                  "parallel otherwise)");
  cmd->add_option("--mode", f.mode, "Decode mode of data bytes: hex, dec, ascii, sjis or utf8")
      ->capture_default_str();
  cmd->add_option("--settings", f.settings,
                  "Settings file (INI) to take the view and draw options from; the flags given override it");
  // These names must match the options added above and are the exact strings ApplyViewFlags passes
  // to Given; --settings is left out because it is never overridden.
  for (const char* name :
       {"newline", "width", "code", "idle-threshold", "hide", "status-bits", "row", "mode"})
    f.options.push_back(cmd->get_option("--" + std::string(name)));
}

void ApplyViewFlags(const ViewFlags& f, TIxViewOption& view, TIxDrawOption& draw) {
  // No settings file means every flag applies, each with its default when it was not typed.
  const bool all = f.settings.empty();
  if (!all) {
    std::error_code ec;
    // The error_code overload turns a filesystem failure into "not a regular file" instead of an
    // exception; a directory is refused here too.
    if (!std::filesystem::is_regular_file(f.settings, ec))
      throw TIxFileError("--settings: no such settings file: '" + f.settings + "'");
    TIxOption root;
    if (!root.LoadFrominiFile(f.settings)) throw TIxFileError("--settings: " + root.LoadRefusal());
    // The file's options are copied in before any flag is applied, so the flags applied below
    // overwrite them.
    view.Assign(root.ViewOption());
    draw.Assign(root.DrawOption());
  }
  // For example, with "--settings s.ini --width 32", use("width") is true and use("newline") is
  // false, so the file's new-line mode stands.
  const auto use = [&](const char* name) { return all || f.Given(name); };
  if (use("newline")) {
    const TNewLineMode mode = Lookup<TNewLineMode>("--newline", f.newline,
                                                   {{"width", TNewLineMode::nlmWidth},
                                                    {"cr", TNewLineMode::nlmCR},
                                                    {"lf", TNewLineMode::nlmLF},
                                                    {"code", TNewLineMode::nlmCode},
                                                    {"linechanged", TNewLineMode::nlmLineChanged},
                                                    {"idle", TNewLineMode::nlmIdle}});
    view.SetNewLineMode(mode);
    // The window's new-line commands set the row layout with the mode.
    if (f.row.empty())
      view.SetViewRowMode(mode == TNewLineMode::nlmLineChanged ? TViewRowMode::vrmSingleLine
                                                               : TViewRowMode::vrmParallel);
  }
  // A value outside kMinNewLineWidth..kMaxNewLineWidth is refused, not clamped.
  if (use("width"))
    view.SetNewLineWidth(
        ParseDecimal("--width", f.width, TIxViewOption::kMinNewLineWidth, TIxViewOption::kMaxNewLineWidth));
  if (use("code")) {
    int32_t code = 0;
    if (!TIxIniFile::ParseInteger(f.code, code)) throw UsageError{"--code: not an integer: '" + f.code + "'"};
    CheckRange("--code", f.code, code, 0, 255);
    // The code is checked as a number but stored as the text typed: "0x0A" passes the range check
    // as 10 and is kept as "0x0A".
    view.SetNewLineCodeString(f.code);
  }
  if (use("idle-threshold"))
    view.SetIdleVisibleThreshold(
        ParseDecimal("--idle-threshold", f.idle_threshold, 0, TIxViewOption::kMaxIdleVisibleThreshold));

  // Hiding is applied without use(), because an empty list hides nothing. It only ever sets
  // visibility off, so channels hidden by a settings file stay hidden.
  enum Hide { kCh1, kCh2, kIdle, kTime, kChInfo, kStatus };
  for (const auto& item : SplitList(f.hide)) {
    switch (Lookup<Hide>("--hide", item,
                         {{"ch1", kCh1},
                          {"ch2", kCh2},
                          {"idle", kIdle},
                          {"timestamp", kTime},
                          {"chinfo", kChInfo},
                          {"linestatus", kStatus}})) {
      case kCh1:
        view.SetChannelVisible(0, false);
        break;
      case kCh2:
        view.SetChannelVisible(1, false);
        break;
      case kIdle:
        view.SetIdleVisible(false);
        break;
      case kTime:
        view.SetTimeStampVisible(false);
        break;
      case kChInfo:
        view.SetChInfoVisible(false);
        break;
      case kStatus:
        view.SetLineStatusVisible(false);
        break;
    }
  }
  if (use("status-bits")) {
    // All six rows start hidden and only the listed ones are turned on, so the list replaces the
    // whole visible set and an empty list hides every row. Lookup lowercases each item, so the
    // default "RTS,CTS,..." matches these keys.
    std::array<bool, 6> bits{};
    for (const auto& item : SplitList(f.status_bits))
      bits[Lookup<int>("--status-bits", item,
                       {{"rts", 0}, {"cts", 1}, {"dtr", 2}, {"dsr", 3}, {"dcd", 4}, {"ri", 5}})] = true;
    for (int i = 0; i < 6; ++i) view.SetLineStatusBitVisible(i, bits[i]);
  }
  // Applied after the new-line mode, so a typed --row wins over the layout chosen there. An empty
  // value means the flag was not given, so use() is not needed.
  if (!f.row.empty())
    view.SetViewRowMode(Lookup<TViewRowMode>("--row", f.row,
                                             {{"single", TViewRowMode::vrmSingleLine},
                                              {"parallel", TViewRowMode::vrmParallel},
                                              {"mix", TViewRowMode::vrmMix},
                                              {"text", TViewRowMode::vrmText}}));
  // ParseMode matches names exactly, so unlike the Lookup flags "HEX" is refused.
  if (use("mode")) draw.SetViewDecodeMode(ParseMode(f.mode));
}

// The delegated constructor first builds everything on an empty word list. file_words then takes
// LoadFromFile's result, which info compares with the store's word count.
Capture::Capture(const std::string& file, const ViewFlags& flags) : Capture(std::vector<uint16_t>{}, flags) {
  file_words = vm->LoadFromFile(file);
}

Capture::Capture(const std::vector<uint16_t>& words, const ViewFlags& flags) {
  ApplyViewFlags(flags, view_option, draw_option);
  // The view manager is built from the four option members, which are declared before vm and so
  // already exist at this point.
  vm = std::make_unique<TIxViewManager>(view_option, draw_option, rendering, decoder);
  // These pointers point into vm's stores and stay valid only while vm lives.
  all = &vm->AllRawData();
  view = &vm->ViewRawData();
  lines = &vm->ViewData();
  vm->LoadFromWords(words.data(), static_cast<int64_t>(words.size()));
  file_words = static_cast<int64_t>(words.size());
}

}  // namespace ix::cli
