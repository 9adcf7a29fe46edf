// The game's key codes against each platform's names for the keys, in one
// table: SDL's key names on the desktop, KeyboardEvent.code on the page.
#pragma once

#include <string_view>

#include "services/services.h"

struct TkeyName {
  int code;
  std::string_view desktop;
  std::string_view page;  // empty: the page leaves the key to the browser
};

constexpr TkeyName kKeyNames[] = {
    {kKeyEnter, "Return", "Enter"},
    {kKeyEnter, "Keypad Enter", "NumpadEnter"},
    {kKeyEscape, "Escape", "Escape"},
    {kKeySpace, "Space", "Space"},
    {kKeyLeft, "Left", "ArrowLeft"},
    {kKeyUp, "Up", "ArrowUp"},
    {kKeyRight, "Right", "ArrowRight"},
    {kKeyDown, "Down", "ArrowDown"},
    {kKeyLeftShift, "Left Shift", "ShiftLeft"},
    {kKeyRightShift, "Right Shift", "ShiftRight"},
    // Full screen and the menus are the browser's own on the page.
    {kKeyLeftAlt, "Left Alt", ""},
    {kKeyRightAlt, "Right Alt", ""},
    {kKeyF2, "F2", ""},
    {kKeyF11, "F11", ""},
};

// The game's code for a key; 0 for keys it has none for. A letter or digit is
// known by `character`, what the active keyboard layout puts on the key, so
// the letter printed on it is the one the game sees; any other key by its
// `name` in the platform's column of the table.
int GameKeyCode(std::string_view character, std::string_view name, std::string_view TkeyName::*platform);
