// The input fuzz targets' bodies on their seeds and on damaged copies of them, so that they run
// (and stay runnable) in every build; the real fuzzing is done by the libFuzzer programs in
// fuzz/ (scripts/fuzz.sh).
#include <gtest/gtest.h>

#include <random>

#include "support/FuzzInputTargets.h"

namespace {

// The seed itself, then copies with bytes changed, cut short or doubled.
std::vector<std::string> Damaged(const std::string& seed, std::mt19937& rng, int copies) {
  std::vector<std::string> out{seed};
  for (int k = 0; k < copies; ++k) {
    std::string s = seed;
    switch (k % 3) {
      case 0:
        for (int n = 0; n < 4 && !s.empty(); ++n) s[rng() % s.size()] = static_cast<char>(rng());
        break;
      case 1:
        s.resize(s.empty() ? 0 : rng() % s.size());
        break;
      default:
        s += s.substr(0, rng() % (s.size() + 1));
        break;
    }
    out.push_back(std::move(s));
  }
  return out;
}

using Target = void (*)(const uint8_t*, size_t);

void RunAll(const ixtest::TFuzzSeeds& seeds, Target target, int copies) {
  ASSERT_FALSE(seeds.empty());
  std::mt19937 rng(4321);
  for (const auto& [name, bytes] : seeds)
    for (const std::string& in : Damaged(bytes, rng, copies)) {
      SCOPED_TRACE(name);
      target(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    }
  ixtest::FuzzRemoveScratchFiles();
}

}  // namespace

TEST(FuzzSmoke, CaptureFilesReadDrawAndExport) { RunAll(ixtest::CaptureSeeds(), ixtest::FuzzCaptureFile, 6); }

TEST(FuzzSmoke, SettingsFilesLoadAndSaveTheSame) {
  const auto seeds = ixtest::SettingsSeeds();
  // The seeds themselves are settings files the program accepts.
  const std::string path = ixtest::FuzzScratchFile("smoke.ini");
  for (const auto& [name, bytes] : seeds) {
    ixtest::FuzzWriteFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ix::TIxOption option;
    EXPECT_TRUE(option.LoadFrominiFile(path)) << name;
  }
  RunAll(seeds, ixtest::FuzzSettingsFile, 60);
}

TEST(FuzzSmoke, SearchTextsConvertBackToTheirBytes) {
  RunAll(ixtest::SearchSeeds(), ixtest::FuzzSearchText, 60);
}
