// One frame of 1920x1080 at zoom 1 over a full store, per row and decode mode, beside a plain
// fill of the same bitmap; the text export of a full store beside xxd turning the same
// capture file into hex text; the pcapng and CSV exports of the same store beside that text
// export.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchTraffic.h"
#include "capture/IxCaptureFile.h"
#include "capture/IxDSVDataDecoder.h"
#include "capture/IxRawData.h"
#include "render/IxDrawFactory.h"
#include "render/IxDrawOption.h"
#include "render/IxRenderingOption.h"
#include "render/IxViewRenderer.h"
#include "storage/IxCapturePackets.h"
#include "storage/IxCsvExport.h"
#include "storage/IxExport.h"
#include "storage/IxPcapngExport.h"
#include "view/IxViewData.h"
#include "view/IxViewOption.h"

namespace {

using NL = ix::TNewLineMode;
using RM = ix::TViewRowMode;
using DM = ix::TViewDecodeMode;
constexpr int32_t kWords = ix::TIxRawData::kLargestCount;

const std::vector<uint16_t>& Traffic() { return bench::FullStoreTraffic(); }

// A full capture cut into lines and a renderer on it, as the view manager holds them.
struct View {
  ix::TIxViewOption view;
  ix::TIxDrawOption draw;
  ix::TIxRenderingOption rendering;
  std::unique_ptr<ix::TIxRawDataPlus> store = std::make_unique<ix::TIxRawDataPlus>();
  std::unique_ptr<ix::TIxViewData> lines;
  ix::TIxDSVDataDecoder decoder;
  std::unique_ptr<ix::TIxViewRenderer> renderer;

  View(NL nl, RM row, DM decode, const std::vector<uint16_t>& traffic = Traffic()) {
    view.SetNewLineMode(nl);
    view.SetViewRowMode(row);
    draw.SetViewDecodeMode(decode);
    decoder.SetBreakTexts(&draw);
    lines = std::make_unique<ix::TIxViewData>(*store, view);
    lines->AddBlock(traffic.data(), kWords);
    renderer = std::make_unique<ix::TIxViewRenderer>(
        ix::TIxViewRenderer::TSources{&view, &draw, &rendering, lines.get(), store.get(), &decoder});
    draw.UpdateRow1Height(ix::DisplayLineRows(view));
    renderer->Resetting();
    rendering.SetClientWidth(1920);
    rendering.SetClientHeight(1080);
  }
};

struct Setup {
  const char* name;
  NL nl;
  RM row;
  DM decode;
};
const Setup kSetups[] = {
    {"parallel_hex", NL::nlmWidth, RM::vrmParallel, DM::vdmHex},
    {"parallel_sjis", NL::nlmWidth, RM::vrmParallel, DM::vdmStringSJIS},
    {"single_hex", NL::nlmLineChanged, RM::vrmSingleLine, DM::vdmHex},
    {"single_sjis", NL::nlmLineChanged, RM::vrmSingleLine, DM::vdmStringSJIS},
    {"text", NL::nlmLF, RM::vrmText, DM::vdmHex},
};

// Views are built once and kept: building each takes seconds.
View& Shared(int which) {
  static std::unique_ptr<View> views[std::size(kSetups)];
  if (!views[which]) {
    const Setup& s = kSetups[which];
    views[which] = std::make_unique<View>(s.nl, s.row, s.decode);
  }
  return *views[which];
}

void BM_FillBaseline(benchmark::State& state) {
  QImage img(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    img.fill(0xFFC0C0C0);
    benchmark::DoNotOptimize(img.bits());
  }
}

// range(0): setup index; range(1): 0 = first line, 1 = scrolled to the last line.
void BM_Frame(benchmark::State& state) {
  View& v = Shared(static_cast<int>(state.range(0)));
  const int32_t lines = v.lines->LinesCount();
  v.rendering.SetClientStartLineNo(state.range(1) ? lines - 1 : 0);
  state.SetLabel(std::string(kSetups[state.range(0)].name) + (state.range(1) ? " last line" : " first line") +
                 ", " + std::to_string(lines) + " lines");
  for (auto _ : state) v.renderer->Rendering();
}

std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / ("sentrova-bench-" + std::to_string(getpid()) + name))
      .string();
}

// range(0): 0 = the live-like store (lines change almost every word), 1 = frame traffic.
const std::vector<uint16_t>& ExportTraffic(int64_t which) {
  return which == 0 ? Traffic() : bench::FullStoreFrames();
}

void BM_ExportSingleLineHex(benchmark::State& state) {
  View v(NL::nlmWidth, RM::vrmSingleLine, DM::vdmHex, ExportTraffic(state.range(0)));
  state.SetLabel(state.range(0) ? "frames" : "live-like");
  const std::string out = TempPath(".txt");
  for (auto _ : state) {
    ix::TIxExport e(*v.store, *v.lines, v.view, v.draw, v.decoder);
    e.ExportToFile(out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(out)));
  std::filesystem::remove(out);
}

// range(0): 0 = pcapng, 1 = CSV (hex text column); range(1): the store as above. The packets are cut from the
// words in the same pass that writes them, so their time counts.
void BM_ExportPackets(benchmark::State& state) {
  const bool csv = state.range(0) == 1;
  const std::string out = TempPath(csv ? ".csv" : ".pcapng");
  ix::TIxDSVDataDecoder decoder;
  const uint16_t* words = ExportTraffic(state.range(1)).data();  // made once, outside the timing
  for (auto _ : state) {
    const ix::TIxCapturePackets packets(words, kWords, 0, {});
    if (csv)
      ix::TIxCsvExport(packets, decoder, DM::vdmHex).ExportToFile(out);
    else
      ix::TIxPcapngExport(packets).ExportToFile(out);
  }
  state.SetLabel(std::string(csv ? "csv, " : "pcapng, ") + (state.range(1) ? "frames" : "live-like"));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(out)));
  std::filesystem::remove(out);
}

void BM_XxdBaseline(benchmark::State& state) {
  const std::string in = TempPath(".svdat");
  const std::string out = TempPath(".xxd");
  ix::WriteCaptureFile(in, Traffic().data(), kWords);
  const std::string cmd = "xxd -g1 -c16 '" + in + "' > '" + out + "'";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("xxd failed");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(out)));
  std::filesystem::remove(in);
  std::filesystem::remove(out);
}

}  // namespace

BENCHMARK(BM_FillBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportSingleLineHex)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_ExportPackets)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_XxdBaseline)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
