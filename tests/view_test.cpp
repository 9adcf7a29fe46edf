// The view of the canvas: the largest whole scale on a surface, centred.
#include "services/view.h"

#include <gtest/gtest.h>

#include "tests/support/view_print.h"

namespace {

TEST(FittingView, TheLargestWholeScaleThatFitsCentredBlackAround) {
  struct Tcase {
    int width, height;
    TcanvasView view;
  };
  const Tcase cases[] = {
      {1920, 1080, {4, {0, 0}}},                // no border at all
      {2560, 1440, {5, {80, 45}}},              // borders on all four sides
      {1366, 768, {2, {203, 114}}},             // halves truncated
      {3840, 2160, {8, {0, 0}}},                // 4K
      {2560, 1080, {4, {320, 0}}},              // ultrawide: the height decides
      {1080, 1920, {2, {60, 690}}},             // a display turned upright
      {1920, 1200, {4, {0, 60}}},               // 16:10
      {800, 600, {1, {160, 165}}},              // an old display
      {480, 270, {1, {0, 0}}},                  // exactly one canvas
      {1439, 810, {2, {239, 135}}},             // a pixel short of scale 3 across
      {1440, 809, {2, {240, 134}}},             // and down
      {320, 200, {1, {0, 0}}},                  // smaller than the canvas: shown from its corner
      {0, 0, {1, {0, 0}}},                      // a display of no size
      {-5, 100, {1, {0, 0}}},                   // nonsense from the system
      {200000, 200000, {255, {38800, 65575}}},  // beyond what `scale` holds
  };
  for (const Tcase& c : cases)
    EXPECT_EQ(FittingView(c.width, c.height), (TcanvasView{c.view.scale, c.view.origin, true}))
        << c.width << "x" << c.height;
}

}  // namespace
