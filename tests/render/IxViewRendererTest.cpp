/*
 * Reference-image tests for TIxViewRenderer. Each scene configures a RenderFixture and feeds
 * MixedCapture; it can then adjust the store and render at its own size and scale. The result is
 * compared with a PNG under tests/render/golden. If SENTROVA_UPDATE_GOLDEN is set, each test
 * writes its image as the new reference and skips. A mismatch above the threshold saves the
 * rendered and diff images to the working directory for inspection.
 */
#include "render/IxViewRenderer.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "render/RenderFixture.h"
#include "render/RenderSamples.h"

namespace ix {
namespace {

using testing::Data;
using testing::G;
using testing::RenderFixture;

// ---- reference images -------------------------------------------------------------------

struct Scene {
  const char* name;
  std::function<void(RenderFixture&)> setup;
  // Scenes render at 800 × 360 and scale 1 unless they say otherwise.
  int width = 800, height = 360;
  float scale = 1.0f;
  // Runs after the capture is fed, for state that refers to words already stored, such as
  // highlights and the selection.
  std::function<void(RenderFixture&)> after_feed = nullptr;
};

void Parallel(RenderFixture& f) {
  f.view.SetViewRowMode(TViewRowMode::vrmParallel);
  // Shared by most scenes: parallel rows with a new line every 16 words.
  f.view.SetNewLineWidth(16);
}

// Each name is both the reference file name and the test name, so names may use only letters,
// digits and underscores.
const Scene kScenes[] = {
    {"parallel_status", [](RenderFixture& f) { Parallel(f); }, 800, 760},
    {"single_line",
     [](RenderFixture& f) {
       f.view.SetNewLineMode(TNewLineMode::nlmLineChanged);
       f.view.SetViewRowMode(TViewRowMode::vrmSingleLine);
       f.view.SetLineStatusVisible(false);
     }},
    {"text_mode",
     [](RenderFixture& f) {
       f.view.SetNewLineMode(TNewLineMode::nlmLineChanged);
       f.view.SetViewRowMode(TViewRowMode::vrmText);
       f.view.SetLineStatusVisible(false);
     }},
    {"mini_hex",
     [](RenderFixture& f) {
       Parallel(f);
       f.view.SetLineStatusVisible(false);
       f.draw.SetViewDecodeMode(TViewDecodeMode::vdmDec);
       f.draw.SetDrawMiniHex(true);
     }},
    {"highlight_select",
     [](RenderFixture& f) {
       Parallel(f);
       f.view.SetLineStatusVisible(false);
     },
     800, 360, 1.0f,
     [](RenderFixture& f) {
       // Two hits, "AT" and "OK"; the second is the selected one.
       f.store->SetHighlight(12, 3);
       f.store->SetHighlight(13, 5);
       f.store->SetHighlight(14, 3);
       f.store->SetHighlight(15, 5);
       // The selection spans the indices of the last two highlight calls, so only that hit is
       // drawn as selected.
       f.store->SetSelection(14, 15);
     }},
    {"sjis",
     [](RenderFixture& f) {
       Parallel(f);
       f.view.SetLineStatusVisible(false);
       f.draw.SetViewDecodeMode(TViewDecodeMode::vdmStringSJIS);
     }},
    {"zoom_050", [](RenderFixture& f) { Parallel(f); }, 800, 400, 0.5f},
    {"zoom_150", [](RenderFixture& f) { Parallel(f); }, 800, 400, 1.5f},
    {"scrolled",
     [](RenderFixture& f) {
       Parallel(f);
       f.view.SetLineStatusVisible(false);
       // Starts the view two columns in, to draw the horizontal-scroll state.
       f.rendering.SetClientStartColNo(2);
     }},
};

std::filesystem::path GoldenDir() {
  // Built from the compile-time source directory, so the reference images are found whatever the
  // working directory is.
  return std::filesystem::path(SENTROVA_SOURCE_DIR) / "tests/render/golden";
}

// Pixels whose channels differ by more than `tolerance`.
int DifferingPixels(const QImage& a, const QImage& b, int tolerance, QImage* diff) {
  // Compares red, green and blue only, ignoring alpha. Differing pixels are painted red on a white
  // image. The two images must be the same size; the caller asserts this before calling.
  int count = 0;
  *diff = QImage(a.size(), QImage::Format_RGB32);
  diff->fill(Qt::white);
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
          std::abs(qBlue(p) - qBlue(q)) > tolerance) {
        ++count;
        diff->setPixel(x, y, qRgb(255, 0, 0));
      }
    }
  return count;
}

class ReferenceImages : public ::testing::TestWithParam<Scene> {};

TEST_P(ReferenceImages, MatchTheReviewedImage) {
  const Scene& s = GetParam();
  RenderFixture f;
  s.setup(f);
  f.Feed(testing::MixedCapture());
  if (s.after_feed) s.after_feed(f);
  // Both images are converted to RGB32 so that pixel reads compare like with like.
  const QImage img = f.Render(s.width, s.height, s.scale).convertToFormat(QImage::Format_RGB32);
  const auto golden_path = GoldenDir() / (std::string(s.name) + ".png");
  // The check is skipped while updating, so a run that writes images never fails on its own
  // output.
  if (std::getenv("SENTROVA_UPDATE_GOLDEN")) {
    ASSERT_TRUE(img.save(QString::fromStdString(golden_path.string())));
    GTEST_SKIP() << "wrote " << golden_path;
  }
  QImage golden(QString::fromStdString(golden_path.string()));
  ASSERT_FALSE(golden.isNull()) << "missing reference image " << golden_path;
  golden = golden.convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(golden.size(), img.size());
  QImage diff;
  // A channel may differ by up to 48 before its pixel counts as different.
  const int differing = DifferingPixels(img, golden, 48, &diff);
  // Text antialiasing may shift by a shade between font versions; shapes may not move.
  if (differing > img.width() * img.height() / 500) {
    img.save(QString::fromStdString(std::string(s.name) + ".actual.png"));
    diff.save(QString::fromStdString(std::string(s.name) + ".diff.png"));
    FAIL() << differing << " pixels differ from " << golden_path << "; see " << s.name << ".actual.png and "
           << s.name << ".diff.png in " << std::filesystem::current_path();
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, ReferenceImages, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<Scene>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ix
