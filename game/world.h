// The one world of the game, held in plain globals for the whole run: the
// field of colour cells, the generators on it, the balances and selections.
// Every field of the world is listed here; nothing else holds game state.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr int kFieldWidth = 60;
constexpr int kFieldHeight = 30;
constexpr int kChannels = 3;  // 0 red, 1 green, 2 blue
constexpr int kCellSize = 8;  // virtual pixels per cell side

constexpr uint8_t kChannelCeiling = 255;  // pushes stop at this amount
constexpr uint16_t kChargePerAction = 1000;
constexpr uint16_t kLevelCeiling = 1000;
constexpr int kSeedWrites = 100;

enum Tfacing : uint8_t { kFacingUp = 0, kFacingRight, kFacingDown, kFacingLeft, kFacingExtractor };

// The cell an emitter feeds, relative to its own, by facing: up, right, down, left.
constexpr int kFeedDx[] = {0, 1, 0, -1};
constexpr int kFeedDy[] = {-1, 0, 1, 0};

struct Tgenerator {
  uint8_t x = 0;
  uint8_t y = 0;
  uint8_t color = 0;
  uint16_t level = 1;
  uint16_t charge = 0;
  uint8_t facing = 0;
};

// ---- The world ----------------------------------------------------------------

extern uint8_t grid[kFieldWidth][kFieldHeight][kChannels];
extern std::vector<Tgenerator> generators;  // purchase order, which is acting order
extern int32_t money[kChannels];
extern uint16_t genCount[kChannels];
extern uint8_t selFacing;
extern uint8_t selColor;

// Set by the command handler when the player asks to quit; the main loop ends.
extern uint8_t quitRequested;

// Puts every field above back to its start-up value.
void ResetWorld();

// ---- Queries and rules ----------------------------------------------------------

bool InBounds(int x, int y);
bool GeneratorAt(int x, int y);
// A new world: 100 random writes of 0 or 1 into the zero-filled grid.
void SeedNewWorld();

// ---- Steps (commands.cpp, step.cpp) ---------------------------------------------

void HandleInput();
// Whether HandleInput would now find any input to act on; consumes nothing.
bool CommandsPending();
void UpdateWorld();

// ---- The save file (save.cpp) ---------------------------------------------------
// Which file is read and which is written is the shell's choice (services/savefile.h).

enum TloadResult { kSaveLoaded, kNoSave, kSaveRefused, kSaveTruncated };
// Reads the world from the save. kNoSave (no file there) and kSaveRefused (a
// file there that cannot be read as a world, for the reason left in
// `whyRefused`) leave the world as created; kSaveTruncated means the file
// ended early and the game must stop.
TloadResult LoadGame(std::string* whyRefused = nullptr);
// What the game says of a save that ends before the world does: on standard
// error as it stops, and wherever such a file is refused.
constexpr const char* kSaveEndsEarly = "Error reading from stream";

// Whether `bytes` hold everything LoadGame reads: the header, the grid and the
// records the counts announce (anything after them is ignored, as LoadGame
// ignores it). The world is not touched.
bool WholeSave(std::span<const uint8_t> bytes);

struct ToutStream;
// Fills `out` with exactly the bytes SaveGame writes for the world as it is.
// Returns null, or, leaving `out` empty, why the world cannot be saved.
const char* SerialiseWorld(ToutStream& out);
// Writes the world to the save. Returns false, after telling the player on
// standard error, when it could not be written; the old save is then intact.
bool SaveGame();
