// The cost of a screenshot (F2): the frame on screen enlarged into a PNG at
// the window's scale, for a full field in play and for a frame whose every
// pixel differs from its neighbours (the most a picture can cost).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "game/world.h"
#include "screens/draw.h"
#include "services/screenshot.h"
#include "services/services.h"
#include "services/sprites.h"
#include "tests/support/worlds.h"

namespace {

std::vector<Tpixel> FullFieldFrame() {
  FillField(7, 1);
  if (!LoadSpriteSheet()) return {};
  DrawWorld();
  return std::vector<Tpixel>(CanvasPixels(), CanvasPixels() + kCanvasWidth * kCanvasHeight);
}

std::vector<Tpixel> NoisyFrame() {
  std::vector<Tpixel> frame(kCanvasWidth * kCanvasHeight);
  uint32_t x = 1;
  for (Tpixel& p : frame) {
    x = x * 1664525u + 1013904223u;
    p = 0xFF000000u | (x >> 8);
  }
  return frame;
}

void Encode(benchmark::State& state, const std::vector<Tpixel>& frame) {
  if (frame.empty()) {
    state.SkipWithError("the sprite sheet did not decode");
    return;
  }
  const int block = static_cast<int>(state.range(0));
  size_t bytes = 0;
  for (auto _ : state) {
    std::string error;
    bytes = EncodeEnlargedPng(frame.data(), block, error).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}

void BM_ScreenshotFullField(benchmark::State& state) { Encode(state, FullFieldFrame()); }
BENCHMARK(BM_ScreenshotFullField)
    ->ArgName("block")
    ->Arg(3)
    ->Arg(4)
    ->Arg(5)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond);

void BM_ScreenshotNoise(benchmark::State& state) { Encode(state, NoisyFrame()); }
BENCHMARK(BM_ScreenshotNoise)->ArgName("block")->Arg(3)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
