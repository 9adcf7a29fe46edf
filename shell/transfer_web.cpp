// The world leaving the browser and coming into it: the page's download gives
// exactly the save file the desktop game writes, and its load puts such a file
// in place of the save, to be played when the page is loaded again. The page
// calls these while the game waits for a frame or an event, between two
// steps, where the world is whole.
#include <emscripten.h>

#include <span>
#include <string>

#include "game/world.h"
#include "services/savefile.h"
#include "services/streams.h"
#include "system/system.h"
#include "system/system_web.h"

namespace {
// What the page last asked for, kept until it asks again.
ToutStream worldBytes;
std::string problem;
}  // namespace

// The world in play as the bytes of its save file, `size` of them; null when
// it cannot be saved, for the reason PigmentProblem gives.
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* PigmentWorldBytes(int* size) {
  *size = 0;
  if (const char* why = SerialiseWorld(worldBytes)) {
    problem = why;
    return nullptr;
  }
  *size = static_cast<int>(worldBytes.bytes.size());
  return worldBytes.bytes.data();
}

// Why a file is refused as a save: the desktop game's reason, or null when it
// would load the whole of it.
extern "C" EMSCRIPTEN_KEEPALIVE const char* PigmentCheckSave(const uint8_t* bytes, int size) {
  if (size < 0 || !WholeSave(std::span<const uint8_t>(bytes, static_cast<size_t>(size))))
    return kSaveEndsEarly;
  return nullptr;
}

// Puts the file in place of the save that the next start loads, whole or not
// at all; null when it is there, else why not. The page stops the game first:
// nothing of the world in play may be saved over it.
extern "C" EMSCRIPTEN_KEEPALIVE const char* PigmentReplaceSave(const uint8_t* bytes, int size) {
  const TpageCall fromThePage;
  if (const char* refused = PigmentCheckSave(bytes, size)) return refused;
  const TreplaceResult result =
      SysReplaceFile(SaveFileToLoad(), std::span<const uint8_t>(bytes, static_cast<size_t>(size)));
  if (result.outcome == TreplaceResult::kNotReplaced) {
    problem = "cannot write \"" + result.file + "\": " + result.reason;
    return problem.c_str();
  }
  return nullptr;
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* PigmentProblem() { return problem.c_str(); }
