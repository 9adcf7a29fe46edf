// Where the save lives and who may write it: the file read at start-up, the
// file written during play and at the end, and the one copy of the game
// allowed to use them.
#pragma once

#include <string>
#include <string_view>

// Decides where the save lives, before anything is read or written: beside
// the executable when its folder may be written, else in the player's own
// data folder ($XDG_DATA_HOME/pigmentburgh, by default
// ~/.local/share/pigmentburgh), made as needed. When neither may be written
// the player is told at once and may still play. Then locks the save's
// folder: returns false, having told the player, when another copy of the
// game holds it, and this copy must stop without touching anything.
bool ClaimSave();
// Lets go of the save's lock; the end of the process does the same.
void ReleaseSave();

// The file LoadGame reads and the file SaveGame writes, by full path once
// ClaimSave has run ("save" in the working directory before). They differ
// when a game that cannot write beside itself first finds a save there, and
// after a save that could not be loaded.
const char* SaveFileToLoad();
const char* SaveFileToWrite();

// A file of the game's own by that name in the folder the save is written in,
// by full path once ClaimSave has run (the bare name before).
std::string BesideSave(std::string_view name);

// The save to load is there but cannot be read as a world, for `reason`: it is
// kept as it is, the world played instead will be written beside it rather
// than over it, and the player is told so.
void KeepUnloadableSave(const char* reason);
// After a successful save: tells the player where it went when a save that
// could not be loaded was kept.
void ReportSavedBeside();

// Forgets every choice and lets go of the lock, as before ClaimSave.
void ResetSaveFile();
