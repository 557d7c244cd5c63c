// Writes the fuzzers' starting inputs (the test captures, settings files and search texts of
// support/FuzzInputTargets.h) into <folder>/capture, <folder>/settings and <folder>/search.
#include <QGuiApplication>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/FuzzInputTargets.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const std::pair<const char*, ixtest::TFuzzSeeds> sets[] = {{"capture", ixtest::CaptureSeeds()},
                                                             {"settings", ixtest::SettingsSeeds()},
                                                             {"search", ixtest::SearchSeeds()}};
  for (const auto& [folder, seeds] : sets) {
    std::filesystem::create_directories(root / folder);
    for (const auto& [name, bytes] : seeds) std::ofstream(root / folder / name, std::ios::binary) << bytes;
    std::printf("%s: %zu seeds\n", folder, seeds.size());
  }
  ixtest::FuzzRemoveScratchFiles();
  return 0;
}
