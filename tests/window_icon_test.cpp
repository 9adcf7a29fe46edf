// The window's icon, on the scripted platform: the game gives its window the
// installed 64x64 icon at start-up, pixel for pixel and opaque.
#include "shell/window_icon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/game.h"
#include "tests/support/golden.h"
#include "tests/support/script.h"
#include "tests/support/temp_dir.h"

namespace {

using WindowIcon = TempDirTest;

TEST_F(WindowIcon, IsTheInstalledPictureFromStartUp) {
  script::Reset();
  int framesBeforeIcon = -1;
  script::OnPresent([&](int frame) {
    if (framesBeforeIcon < 0 && script::WindowIcon().width != 0) framesBeforeIcon = frame;
  });
  script::KeyPress(100, kKeyEnter);
  script::Close(200);
  ASSERT_EQ(RunGame(), 0);
  EXPECT_EQ(framesBeforeIcon, 0) << "the first frame was shown without the icon";

  const std::string installed = std::string(PIGMENT_SOURCE_DIR) + "/dist/icons/hicolor/64x64/apps/" +
                                "org.pigmentburgh.Pigmentburgh.png";
  std::vector<Tpixel> expected;
  int width = 0, height = 0;
  ASSERT_TRUE(ReadPng(installed, expected, width, height)) << installed;
  const script::Ticon& icon = script::WindowIcon();
  ASSERT_EQ(icon.width, kWindowIconSize);
  ASSERT_EQ(icon.height, kWindowIconSize);
  ASSERT_EQ(width, kWindowIconSize);
  ASSERT_EQ(height, kWindowIconSize);
  // ReadPng gives opaque 0xFFRRGGBB pixels, the icon's own form.
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(icon.pixels[i], expected[i]) << "pixel " << i % kWindowIconSize << "," << i / kWindowIconSize;
}

}  // namespace
