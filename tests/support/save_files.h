// Save files for tests: their bytes, a folder's entries, and a whole run of
// the game on the scripted platform.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using Tbytes = std::vector<uint8_t>;

// A save of an empty world whose red balance tells which file it came from.
Tbytes SaveWithRed(uint8_t red);

Tbytes ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const Tbytes& bytes);
// The names in a folder.
std::set<std::string> Entries(const std::filesystem::path& folder);

// Runs the whole program on a fresh scripted platform, its executable in
// `gameFolder` (the working directory when empty): the help screen is left
// with Enter, play with a close request. Returns the exit status and puts
// what the game wrote on standard error in `errors`.
int RunScriptedGame(std::string& errors, const std::filesystem::path& gameFolder = {});
