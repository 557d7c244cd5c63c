// generate: the words of a diagnostics generator as a capture file.
#include <memory>
#include <string>

#include "CliCommands.h"
#include "capture/IxDSVDataDecoder.h"
#include "diagnostics/IxViewManagerTest.h"
#include "render/IxDrawOption.h"
#include "render/IxRenderingOption.h"
#include "view/IxViewOption.h"

namespace ix::cli {
namespace {

struct GenerateFlags {
  std::string name;
  std::string output;
};

// Writes what a diagnostics generator adds to an empty capture, run as its debug command is.
int RunGenerate(const GenerateFlags& f) {
  // The name is looked up among the debug generators; when it is unknown, the message lists the
  // Text of every generator.
  const TIxDebugGenerator* gen = FindDebugGenerator(f.name);
  if (!gen) {
    std::string known;
    for (const auto& g : DebugGenerators()) known += (known.empty() ? "" : ", ") + std::string(g.Text);
    throw UsageError{"unknown generator '" + f.name + "' (use " + known + ")"};
  }
  TIxViewOption view_option;
  TIxDrawOption draw_option;
  TIxRenderingOption rendering;
  TIxDSVDataDecoder decoder;
  // Built on fresh default options, so the capture starts empty and holds only what the generator
  // adds.
  TIxViewManagerTest vm(view_option, draw_option, rendering, decoder);
  // Runs the same request as the generator's debug command, with its ID and Param1, before the
  // words are saved.
  vm.RunDebugRequest(gen->ID, gen->Param1);
  vm.SaveToFile(f.output);
  return 0;
}

}  // namespace

void AddGenerateCommand(CLI::App& app, TCliCommands& commands) {
  // Shared with the lambda so that CLI11's writes into name and output during parsing outlive this
  // function.
  auto f = std::make_shared<GenerateFlags>();
  CLI::App* cmd =
      app.add_subcommand("generate", "Write the words of a diagnostics generator as a capture file");
  cmd->add_option("NAME", f->name,
                  "Debug command text, e.g. DataGen1, \"Gen 256words\", TestIdle1 (case and "
                  "blanks do not matter)")
      ->required();
  cmd->add_option("-o,--output", f->output, "Capture file to write")->required();
  commands.push_back({cmd, [f] { return RunGenerate(*f); }});
}

}  // namespace ix::cli
