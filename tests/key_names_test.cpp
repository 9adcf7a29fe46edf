// The one table of keys: each platform's names for a key give the game's code.
#include "services/key_names.h"

#include <gtest/gtest.h>

namespace {

TEST(GameKeyCode, EachPlatformsNameGivesTheGamesCode) {
  struct Tcase {
    std::string_view character, name;
    std::string_view TkeyName::*platform;
    int code;
  };
  const Tcase cases[] = {
      // Letters and digits by what the layout puts on the key, whatever its place.
      {"a", "KeyQ", &TkeyName::page, 'A'},
      {"Z", "Z", &TkeyName::desktop, 'Z'},
      {"7", "Digit7", &TkeyName::page, '7'},
      {"Enter", "NumpadEnter", &TkeyName::page, kKeyEnter},
      {"Keypad Enter", "Keypad Enter", &TkeyName::desktop, kKeyEnter},
      {"ArrowUp", "ArrowUp", &TkeyName::page, kKeyUp},
      {"Left Shift", "Left Shift", &TkeyName::desktop, kKeyLeftShift},
      {"Shift", "ShiftRight", &TkeyName::page, kKeyRightShift},
      {"F11", "F11", &TkeyName::desktop, kKeyF11},
      // The browser keeps its own keys; unknown and punctuation keys are nobody's.
      {"F11", "F11", &TkeyName::page, 0},
      {"Alt", "AltLeft", &TkeyName::page, 0},
      {"Left", "Left", &TkeyName::page, 0},
      {"!", "Digit1", &TkeyName::page, 0},
      {"Tab", "Tab", &TkeyName::page, 0},
      {"", "", &TkeyName::desktop, 0},
  };
  for (const Tcase& c : cases)
    EXPECT_EQ(GameKeyCode(c.character, c.name, c.platform), c.code) << c.character << " / " << c.name;
}

}  // namespace
