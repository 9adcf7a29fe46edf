// The cost of presenting one frame through SDL, without waiting for the
// display: a frame whose every row changed (compared with the last, uploaded,
// scaled and shown), and an unchanged one (compared, then nothing). Runs on
// SDL's dummy driver unless SDL_VIDEODRIVER names another (x11 under Xvfb,
// say); SDL_RENDER_DRIVER=opengl measures the way through a renderer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "services/platform.h"
#include "services/services.h"
#include "services/view.h"

namespace {

bool OpenWindowOnce() {
  static const bool opened = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    SetCanvasView({3, {0, 0}});
    return OpenGameWindow({0, 0, kCanvasWidth * 3, kCanvasHeight * 3}, "PIGMENTBURGH");
  }();
  return opened;
}

// A grey field over a black status bar, or the other way round.
void PaintFrame(bool inverse) {
  SetDrawColor(inverse ? 0 : 128, inverse ? 0 : 128, inverse ? 0 : 128);
  FillRect(0, 0, kCanvasWidth, 240);
  SetDrawColor(inverse ? 128 : 0, inverse ? 128 : 0, inverse ? 128 : 0);
  FillRect(0, 240, kCanvasWidth, kCanvasHeight - 240);
}

void BM_PresentFrame(benchmark::State& state) {
  if (!OpenWindowOnce()) {
    state.SkipWithError("no window");
    return;
  }
  const bool everyRowChanges = state.range(0) != 0;
  bool inverse = false;
  PaintFrame(inverse);
  for (auto _ : state) {
    if (everyRowChanges) PaintFrame(inverse = !inverse);
    PresentFrame(0);
  }
}
BENCHMARK(BM_PresentFrame)->ArgName("changed")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
