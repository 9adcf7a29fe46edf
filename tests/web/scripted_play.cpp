// The desktop game's side of the browser layer: the saves the browser is
// given, and what the desktop game makes of the same play. The saves are
// written and read by the desktop game's own code, its plays run on the
// scripted platform.
//   web_scripted_play start OUT            the world the browser's play starts from
//   web_scripted_play golden OUT           the world of the golden images, which never changes
//   web_scripted_play play START TIMELINE OUT
//                                          plays TIMELINE (tests/web/play.timeline) from START,
//                                          and writes the save the game leaves
//   web_scripted_play check FILE           loads FILE as the game does and saves it again:
//                                          status 0 when that gives back the same bytes
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "game/world.h"
#include "services/savefile.h"
#include "services/services.h"
#include "services/view.h"
#include "shell/game.h"
#include "tests/support/save_files.h"
#include "tests/support/script.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own for the game, with the save in it.
fs::path GameFolder() {
  const fs::path folder = fs::temp_directory_path() / ("pigment-web-play." + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

int WriteWorld(const char* out) {
  const fs::path folder = GameFolder();
  script::SetExecutableDirectory(folder.string());
  if (!ClaimSave() || !SaveGame()) return 1;
  ReleaseSave();
  fs::copy_file(folder / "save", out, fs::copy_options::overwrite_existing);
  fs::remove_all(folder);
  return 0;
}

// Balances for a purchase, an upgrade and a sale; a cell to harvest; a blue
// extractor and a green emitter at work while the player is away.
int WriteStart(const char* out) {
  script::Reset();
  money[0] = 2000;
  money[1] = 100;
  money[2] = 50;
  grid[5][5][0] = 3;
  grid[5][5][1] = 7;
  grid[5][5][2] = 11;
  grid[20][12][2] = 40;
  generators.push_back({.x = 20, .y = 12, .color = 2, .level = 1, .charge = 0, .facing = kFacingExtractor});
  generators.push_back({.x = 30, .y = 20, .color = 1, .level = 7, .charge = 900, .facing = kFacingUp});
  genCount[1] = 1;
  genCount[2] = 1;
  return WriteWorld(out);
}

// Every frame in every colour, as tests/golden/field_all_frames.png shows
// them; at level 0 they never act, so the field stays as drawn there.
int WriteGolden(const char* out) {
  script::Reset();
  for (uint8_t color = 0; color < 3; ++color)
    for (uint8_t facing = 0; facing <= kFacingExtractor; ++facing)
      generators.push_back({.x = static_cast<uint8_t>(2 + 2 * facing),
                            .y = static_cast<uint8_t>(2 + 2 * color),
                            .color = color,
                            .level = 0,
                            .charge = 0,
                            .facing = facing});
  for (uint16_t& count : genCount) count = kFacingExtractor + 1;
  return WriteWorld(out);
}

int KeyCode(const std::string& name) {
  static const std::map<std::string, int> kKeys = {
      {"Enter", kKeyEnter},    {"Escape", kKeyEscape},       {"Space", kKeySpace},
      {"ArrowLeft", kKeyLeft}, {"ArrowUp", kKeyUp},          {"ArrowRight", kKeyRight},
      {"ArrowDown", kKeyDown}, {"ShiftLeft", kKeyLeftShift}, {"ShiftRight", kKeyRightShift}};
  if (name.size() == 4 && name.starts_with("Key")) return name[3];
  const auto known = kKeys.find(name);
  return known == kKeys.end() ? -1 : known->second;
}

int Button(const std::string& name) {
  return name == "left" ? kButtonLeft : name == "right" ? kButtonRight : -1;
}

// The browser does what a line says once the steps up to its time have run,
// and the first step after that time sees it: here the event comes 1 ms
// after that time, which the same step is the first to see.
bool Schedule(const std::string& line) {
  std::istringstream words(line);
  int64_t at = 0;
  std::string kind, what;
  if (!(words >> at >> kind)) return true;  // an empty line
  const int64_t when = at + 1;
  if (kind == "hide" || kind == "show" || kind == "check") return true;  // nothing the world sees
  if (kind == "move") {
    int x = 0, y = 0;
    if (!(words >> x >> y)) return false;
    script::Move(when, x * CanvasView().scale, y * CanvasView().scale);
    return true;
  }
  if (!(words >> what)) return false;
  const int key = KeyCode(what);
  const int button = Button(what);
  if (kind == "key" && key >= 0) {
    script::KeyDown(when, key);
    script::KeyUp(when, key);
  } else if (kind == "down" && key >= 0) {
    script::KeyDown(when, key);
  } else if (kind == "up" && key >= 0) {
    script::KeyUp(when, key);
  } else if (kind == "click" && button > 0) {
    script::ButtonDown(when, button);
    script::ButtonUp(when, button);
  } else if (kind == "press" && button > 0) {
    script::ButtonDown(when, button);
  } else if (kind == "release" && button > 0) {
    script::ButtonUp(when, button);
  } else {
    return false;
  }
  return true;
}

int Play(const char* start, const char* timeline, const char* out) {
  script::Reset();
  // Every presented frame moves the clock on by one step.
  script::SetFrameMillis(kTickLength);
  std::ifstream lines(timeline);
  if (!lines) {
    std::fprintf(stderr, "cannot read %s\n", timeline);
    return 2;
  }
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with('#')) continue;
    if (!Schedule(line)) {
      std::fprintf(stderr, "%s: not understood: %s\n", timeline, line.c_str());
      return 2;
    }
  }
  const fs::path folder = GameFolder();
  fs::copy_file(start, folder / "save");
  script::SetExecutableDirectory(folder.string());
  const int status = RunGame();
  if (status == 0) fs::copy_file(folder / "save", out, fs::copy_options::overwrite_existing);
  fs::remove_all(folder);
  return status;
}

int Check(const char* file) {
  script::Reset();
  const fs::path folder = GameFolder();
  fs::copy_file(file, folder / "save");
  script::SetExecutableDirectory(folder.string());
  const bool loaded = ClaimSave() && LoadGame() == kSaveLoaded;
  const bool same = loaded && SaveGame() && ReadFile(folder / "save") == ReadFile(file);
  ReleaseSave();
  fs::remove_all(folder);
  return same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "start" && argc == 3) return WriteStart(argv[2]);
  if (mode == "golden" && argc == 3) return WriteGolden(argv[2]);
  if (mode == "play" && argc == 5) return Play(argv[2], argv[3], argv[4]);
  if (mode == "check" && argc == 3) return Check(argv[2]);
  std::fprintf(stderr, "usage: %s start OUT | golden OUT | play START TIMELINE OUT | check FILE\n", argv[0]);
  return 2;
}
