// A capture file written out again: one frame of its view as a PNG image (render), its view as
// the window's text export (export), the capture itself after Open and Save (convert).
#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CliCapture.h"
#include "CliCommands.h"
#include "CliFolder.h"
#include "base/IxAtomicFile.h"
#include "base/IxError.h"
#include "base/IxIniFile.h"
#include "render/IxViewRenderer.h"
#include "storage/IxExportFormat.h"

namespace ix::cli {
namespace {

// How one frame is rendered: size, zoom, scroll position and the marks to show.
struct RenderFlags {
  // As with the record flags, numbers stay text until RunRender parses them, so each error can
  // name its flag.
  std::string file;
  std::string output;
  ViewFlags view;
  std::string size = "1280x800";
  std::string scale = "1.0";
  std::string start_line = "0";
  std::string start_col = "0";
  bool mini_hex = false;
  std::vector<std::string> highlights;
  std::string select;
  bool print_color = false;
  bool print_black = false;
};

// FIRST and LAST are inclusive indexes into the view store: with 100 words, "10:20" and "0:99"
// pass, while "20:10" and "0:100" are rejected.
std::pair<int32_t, int32_t> ParseRange(const std::string& flag, const std::string& text, int32_t count) {
  const auto colon = text.find(':');
  if (colon == std::string::npos) throw UsageError{flag + ": expected FIRST:LAST, got '" + text + "'"};
  const int32_t first = ParseDecimal(flag, text.substr(0, colon));
  const int32_t last = ParseDecimal(flag, text.substr(colon + 1));
  if (first < 0 || last < first || last >= count)
    throw UsageError{flag + ": range '" + text + "' is not within the " + std::to_string(count) +
                     " displayed words"};
  return {first, last};
}

// Renders one frame as the window does and saves the front bitmap.
int RunRender(const RenderFlags& rf) {
  int32_t width = 0, height = 0;
  {
    // The 'x' is looked for in the lowered copy, so "1280X800" also passes; Lower keeps the
    // length, so the index fits the original string.
    const auto x = Lower(rf.size).find('x');
    if (x == std::string::npos) throw UsageError{"--size: expected WxH, got '" + rf.size + "'"};
    width = ParseDecimal("--size", rf.size.substr(0, x));
    height = ParseDecimal("--size", rf.size.substr(x + 1));
    if (width < 1 || height < 1 || width > 16384 || height > 16384)
      throw UsageError{"--size: '" + rf.size + "' is not between 1x1 and 16384x16384"};
  }
  double scale = 0;
  // The negated range test also rejects NaN, which fails both comparisons.
  if (!TIxIniFile::ParseFloat(rf.scale, scale) || !(scale >= 0.1 && scale <= 10))
    throw UsageError{"--scale: '" + rf.scale + "' is not a zoom between 0.1 and 10"};
  const int32_t start_line = ParseDecimal("--start-line", rf.start_line, 0, INT32_MAX);
  const int32_t start_col = ParseDecimal("--start-col", rf.start_col, 0, INT32_MAX);
  const std::string& output = rf.output;
  const std::string lower = Lower(output);
  // The .png check ignores case, so "OUT.PNG" passes.
  if (lower.size() < 4 || lower.substr(lower.size() - 4) != ".png")
    throw UsageError{"-o: the output file must end in .png: '" + output + "'"};

  Capture cap(rf.file, rf.view);
  TIxRawDataPlus& store = *cap.view;
  // Each --highlight marks its whole range, then ORs the first-hit and last-hit bits onto its
  // ends; a one-word range such as "5:5" gets both bits on the same word.
  for (const auto& h : rf.highlights) {
    const auto [first, last] = ParseRange("--highlight", h, store.Count());
    for (int32_t p = first; p <= last; ++p) store.SetHighlight(p, TIxRawDataPlus::kHighlighted);
    store.SetHighlight(first, store.Highlight(first) | TIxRawDataPlus::kHitFirst);
    store.SetHighlight(last, store.Highlight(last) | TIxRawDataPlus::kHitLast);
  }
  if (!rf.select.empty()) {
    const auto [first, last] = ParseRange("--select", rf.select, store.Count());
    store.SetSelection(first, last);
  }
  cap.draw_option.SetDrawMiniHex(rf.mini_hex);
  cap.draw_option.ModeSave();
  if (rf.print_black)
    cap.draw_option.ModePrintBlack();
  else if (rf.print_color)
    cap.draw_option.ModePrintColor();

  TIxRenderingOption& rendering = cap.rendering;
  rendering.SetClientWidth(width);
  rendering.SetClientHeight(height);
  rendering.SetScale(static_cast<float>(scale));
  rendering.SetClientStartLineNo(start_line);
  rendering.SetClientStartColNo(start_col);
  // Settings must be pushed to the view manager before Rendering, or the frame would use the old
  // size, zoom and scroll.
  cap.vm->UpdateSettings();
  cap.vm->Rendering();
  // Encoded in memory first, so that a failed write never leaves half an image behind.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!cap.vm->ViewRenderer().FrontImage().save(&buffer, "PNG"))
    throw TIxFileError("cannot encode image \"" + output + "\"");
  // Written only after encoding has succeeded, in a single whole-file write.
  TIxAtomicFile::WriteWhole(output, "image \"" + output + "\"", png.constData(),
                            static_cast<size_t>(png.size()));
  return 0;
}

struct FileFlags {
  std::string file;
  std::string output;
  ViewFlags view;
};

struct ExportFlags : FileFlags {
  std::string format;
  // Only used when FILE is a folder; with a plain file, RunExport rejects them.
  std::string from, to;  // a long-record folder's stretch
  std::string select;    // view-store words FIRST:LAST, as the window's Export Selection
};

// Exports the opened capture, or the words --select names, as the window does.
void ExportCapture(const Capture& cap, const ExportFlags& f, TExportFormat format) {
  // Settings are applied before the range check, so the count ParseRange tests against comes from
  // the view store after the view flags have been applied.
  cap.vm->UpdateSettings();
  auto scope = TExportScope::esAll;
  if (!f.select.empty()) {
    const auto [first, last] = ParseRange("--select", f.select, cap.view->Count());
    cap.view->SetSelection(first, last);
    scope = TExportScope::esSelection;
  }
  cap.vm->ExportToFile(f.output, static_cast<int32_t>(format), static_cast<int32_t>(scope));
}

// Writes the export the window's Export writes: the format named by --format, else by the
// output's extension, else text.
int RunExport(const ExportFlags& f) {
  // --format beats the extension, which beats plain text: "out.csv" with no --format gives CSV,
  // and with --format text gives text.
  TExportFormat format = ExportFormatOfFile(f.output).value_or(TExportFormat::efText);
  if (!f.format.empty()) {
    const auto named = ExportFormatNamed(f.format);
    if (!named) throw UsageError{"--format: expected text, pcapng or csv, got '" + f.format + "'"};
    format = *named;
  }
  // A folder is read as the stretch of long-record files between --from and --to, then exported
  // like any opened capture.
  if (std::filesystem::is_directory(f.file)) {
    ExportCapture(Capture(FolderStretch(f.file, f.from, f.to), f.view), f, format);
    return 0;
  }
  if (!f.from.empty() || !f.to.empty())
    throw UsageError{"--from and --to: FILE must be a long-record folder"};
  ExportCapture(Capture(f.file, f.view), f, format);
  return 0;
}

// Opens a capture and saves it again, as the window's Open and Save do. A file larger than
// the store loses its last words on the way: the copy is written, the loss is told and the
// status is 1, so that no script takes the shorter copy for the whole capture.
int RunConvert(const FileFlags& f) {
  // Default view flags, since only the stored words, not how they are shown, go into the saved
  // copy.
  Capture cap(f.file, ViewFlags{});
  cap.vm->SaveToFile(f.output);
  const int64_t kept = cap.all->Count();
  // Compares the words the file held with those the store kept: a 1,200,000-word file kept as
  // 1,000,000 reports 200,000 left out and returns kWorkFailed, after the copy has been written.
  if (cap.file_words > kept) {
    std::cerr << "sentrova-cli: '" << f.file << "' holds " << cap.file_words
              << " words, more than the store takes: '" << f.output << "' has the first " << kept
              << ", the last " << cap.file_words - kept << " words are left out\n";
    return kWorkFailed;
  }
  return 0;
}

}  // namespace

void AddRenderCommand(CLI::App& app, TCliCommands& commands) {
  auto f = std::make_shared<RenderFlags>();
  CLI::App* cmd = app.add_subcommand("render", "Render one frame of a capture file's view to a PNG image");
  cmd->add_option("FILE", f->file, "Capture file")->required();
  cmd->add_option("-o,--output", f->output, "PNG file to write")->required();
  AddViewFlags(cmd, f->view);
  cmd->add_option("--size", f->size, "Image size WxH in pixels, 1x1..16384x16384")->capture_default_str();
  cmd->add_option("--scale", f->scale, "Zoom, 0.1..10 (1.0 = 100 %)")->capture_default_str();
  cmd->add_option("--start-line", f->start_line, "First display line shown (0-based), 0..2147483647")
      ->capture_default_str();
  cmd->add_option("--start-col", f->start_col, "Columns scrolled away on the left, 0..2147483647")
      ->capture_default_str();
  cmd->add_flag("--mini-hex", f->mini_hex, "Also show each byte's hex value small in its cell");
  cmd->add_option("--highlight", f->highlights, "Mark view-store words FIRST:LAST as a search hit");
  cmd->add_option("--select", f->select, "Make view-store words FIRST:LAST the selected hit");
  auto* pc = cmd->add_flag("--print-color", f->print_color, "Print colours on a white background");
  auto* pb = cmd->add_flag("--print-black", f->print_black, "Black and white, as printed in black");
  // Giving both print flags is a parse error, reported before RunRender runs.
  pc->excludes(pb);
  // Render draws with system fonts, so it too requests the GUI application object; convert and
  // export do not.
  commands.push_back({cmd, [f] { return RunRender(*f); }, true});
}

void AddConvertCommand(CLI::App& app, TCliCommands& commands) {
  // Same shared_ptr lifetime rule as the other commands: the lambda keeps the flags alive after
  // registration returns.
  auto f = std::make_shared<FileFlags>();
  CLI::App* cmd = app.add_subcommand("convert", "Open a capture file and save it again (Open, then Save)");
  cmd->add_option("IN", f->file, "Capture file to open")->required();
  cmd->add_option("-o,--output", f->output, "Capture file to write")->required();
  commands.push_back({cmd, [f] { return RunConvert(*f); }});
}

void AddExportCommand(CLI::App& app, TCliCommands& commands) {
  auto f = std::make_shared<ExportFlags>();
  CLI::App* cmd =
      app.add_subcommand("export", "Write the view of a capture file as the window's text export");
  // Whether FILE is a folder is decided in RunExport, and --from and --to are only accepted with a
  // folder.
  cmd->add_option("FILE", f->file, "Capture file, or a long-record folder with --from and --to")->required();
  cmd->add_option("-o,--output", f->output, "File to write; .pcapng and .csv choose those formats")
      ->required();
  cmd->add_option("--format", f->format, "text, pcapng (Wireshark) or csv; overrides the extension");
  cmd->add_option(
      "--from", f->from,
      "With a long-record folder as FILE: the words from this time on (YYYY-MM-DD HH:MM:SS[.ffffff], "
      "as the box's time stamps show it)");
  cmd->add_option("--to", f->to, "With a long-record folder as FILE: the words up to this time");
  cmd->add_option("--select", f->select,
                  "Only view-store words FIRST:LAST (as render --select): the packet formats take every "
                  "captured word from the first to the last, the text the display lines holding them");
  AddViewFlags(cmd, f->view);
  commands.push_back({cmd, [f] { return RunExport(*f); }});
}

}  // namespace ix::cli
