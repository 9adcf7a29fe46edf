// The player's settings, kept from one start to the next in a small text file
// beside the save, "settings": one key=value a line.
#pragma once

#include <string>
#include <string_view>

struct Tsettings {
  bool fullScreen = false;  // fullscreen=1
  bool operator==(const Tsettings&) const = default;
};

// The text of a settings file that says exactly these settings.
std::string FormatSettings(const Tsettings& settings);
// Reads the text of a settings file into `settings`. A setting no line states
// clearly keeps its default. False when any line was not understood: an
// unknown key, a value out of range, no "=" at all.
bool ParseSettings(std::string_view text, Tsettings& settings);

// The settings file, by full path: beside the save (see BesideSave).
std::string SettingsFile();
// Reads the settings file; the defaults when there is none. A damaged one
// (lines not understood, far too long) is read as the defaults for whatever
// it does not state clearly, and written anew. One that cannot be read at
// all (a directory, a file the player may not read) gives the defaults, said
// on standard error. Never stops the game.
Tsettings LoadSettings();
// Writes the settings file whole or not at all. A failure is said on standard
// error and play goes on.
bool StoreSettings(const Tsettings& settings);
