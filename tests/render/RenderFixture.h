#pragma once
// A capture, its lines and a renderer, assembled as the view manager assembles them.
#include <QImage>
#include <initializer_list>
#include <memory>
#include <vector>

#include "capture/IxDSVDataDecoder.h"
#include "capture/IxRawData.h"
#include "render/IxDrawFactory.h"
#include "render/IxDrawOption.h"
#include "render/IxRenderingOption.h"
#include "render/IxViewRenderer.h"
#include "view/IxViewData.h"
#include "view/IxViewOption.h"

namespace ix::testing {

struct RenderFixture {
  TIxViewOption view;
  TIxDrawOption draw;
  TIxRenderingOption rendering;
  std::unique_ptr<TIxRawDataPlus> store = std::make_unique<TIxRawDataPlus>();
  std::unique_ptr<TIxViewData> lines = std::make_unique<TIxViewData>(*store, view);
  TIxDSVDataDecoder decoder{std::string(SENTROVA_SOURCE_DIR) + "/data/ascii.txt"};
  TIxViewRenderer renderer{{&view, &draw, &rendering, lines.get(), store.get(), &decoder}};

  RenderFixture() { decoder.SetBreakTexts(&draw); }

  // The first words after options were set start a fresh list, as a rebuild does.
  void Feed(std::initializer_list<uint16_t> words) { Feed(std::vector<uint16_t>(words)); }
  void Feed(const std::vector<uint16_t>& words) {
    if (store->Count() == 0) lines->Clear();
    for (uint16_t w : words) lines->Add(w);
  }
  // The settings update the view manager runs after a change of the view options.
  void Apply() {
    draw.UpdateRow1Height(DisplayLineRows(view));
    renderer.Resetting();
  }
  QImage Render(int width = 640, int height = 480, float scale = 1.0f) {
    Apply();
    rendering.SetClientWidth(width);
    rendering.SetClientHeight(height);
    rendering.SetScale(scale);
    renderer.Rendering();
    return renderer.FrontImage();
  }
  TIxDrawContext Context() { return {&view, &draw, store.get(), &decoder}; }
};

}  // namespace ix::testing
