// The game's key codes from each platform's names for the keys.
#include "services/key_names.h"

int GameKeyCode(std::string_view character, std::string_view name, std::string_view TkeyName::*platform) {
  if (character.size() == 1) {
    const char c = character[0];
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
  }
  for (const TkeyName& key : kKeyNames)
    if (!(key.*platform).empty() && key.*platform == name) return key.code;
  return 0;
}
