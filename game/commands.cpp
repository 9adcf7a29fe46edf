// HandleInput: turns the polled keyboard and mouse into changes of the world,
// once before every simulation step.
#include "game/commands.h"

#include <array>
#include <cstddef>

#include "game/rules.h"
#include "game/world.h"
#include "screens/draw.h"
#include "services/services.h"

namespace {

struct Tcell {
  int x;
  int y;
};

// Integer division truncates towards zero, so a pointer dragged a little left
// of or above the window still counts as column 0 or row 0.
Tcell CellUnderPointer() {
  const TvirtualPoint p = VirtualMouse();
  return {p.x / kCellSize, p.y / kCellSize};
}

bool PairHit(const TkeyPair& pair) {
  if (KeyHits(pair.first) > 0) return true;
  return pair.second != kNoKey && KeyHits(pair.second) > 0;
}

void SelectFacing() {
  for (const TkeyPair& pair : kFacingKeys)
    if (PairHit(pair)) selFacing = pair.value;
}

void SelectColor() {
  for (const TkeyPair& pair : kColorKeys)
    if (PairHit(pair)) selColor = pair.value;
}

// One upgrade attempt, paid in the generator's own colour of money.
bool TryUpgrade(Tgenerator& g) {
  const int32_t price = UpgradePrice(g.level);
  if (money[g.color] < price) return false;
  money[g.color] -= price;
  g.level = static_cast<uint16_t>(g.level + 1);
  return true;
}

bool On(const Tgenerator& g, Tcell cell) { return g.x == cell.x && g.y == cell.y; }

// Every generator on the cell below the ceiling gets one attempt, or, with
// left Shift held, as many as its balance allows up to the ceiling.
void UpgradeAt(Tcell cell) {
  for (Tgenerator& g : generators) {
    if (g.level >= kLevelCeiling || !On(g, cell)) continue;
    if (g.color >= kChannels) continue;  // a loaded record of no known colour has no money to pay with
    bool succeeded = false;
    do {
      succeeded = TryUpgrade(g);
    } while (KeyHeld(kKeyRepeatUpgrade) && succeeded && g.level < kLevelCeiling);
  }
}

// The caller has found the cell free and inside the field.
void BuyAt(Tcell cell) {
  const int32_t price = GeneratorPrice(selColor);
  if (money[selColor] < price) return;  // signed: a balance below the price never buys
  money[selColor] -= price;
  generators.push_back({.x = static_cast<uint8_t>(cell.x),
                        .y = static_cast<uint8_t>(cell.y),
                        .color = selColor,
                        .level = 1,
                        .charge = 0,
                        .facing = selFacing});
  WriteStdoutLine("generator spawned");
  genCount[selColor] = static_cast<uint16_t>(genCount[selColor] + 1);
}

void ClickAt(Tcell cell) {
  if (ButtonHits(kButtonBuy) == 0 || !InBounds(cell.x, cell.y)) return;
  if (GeneratorAt(cell.x, cell.y))
    UpgradeAt(cell);
  else
    BuyAt(cell);
}

// Selling returns the price of the most recent purchase of that colour plus
// everything paid for the generator's upgrades. A record of no known colour
// goes without a refund and without touching any count.
void Refund(const Tgenerator& g) {
  if (g.color >= kChannels) return;
  genCount[g.color] = static_cast<uint16_t>(genCount[g.color] - 1);
  AddToBalance(g.color, int64_t{GeneratorPrice(g.color)} + UpgradesPaid(g.level));
}

// Every record on the cell is sold; the field test is left out on purpose, so
// a loaded record outside the field can still be sold from the status bar.
void SellAt(Tcell cell) {
  if (KeyHits(kKeySell) == 0) return;
  for (std::size_t i = 0; i < generators.size();) {
    const Tgenerator& g = generators[i];
    if (On(g, cell)) {
      Refund(g);
      generators.erase(generators.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void HarvestAt(Tcell cell) {
  if (!ButtonHeld(kButtonHarvest) || !InBounds(cell.x, cell.y)) return;
  uint8_t* amounts = grid[cell.x][cell.y];
  for (int c = 0; c < kChannels; ++c) {
    AddToBalance(c, amounts[c]);
    amounts[c] = 0;
  }
}

}  // namespace

void HandleInput() {
  if (KeyHits(kKeyHelp) > 0) ShowHelp();  // modal; this call goes on when it closes
  // The pointer is read once, after the help screen, and every command of the
  // call acts on that cell: the pointer may move between any two queries, and
  // a click must not test one cell and buy on another.
  const Tcell cell = CellUnderPointer();
  SelectFacing();
  SelectColor();
  ClickAt(cell);
  SellAt(cell);
  HarvestAt(cell);
  // Escape, or else a close request: a pending close stays for later when
  // Escape already asked. The rest of the main-loop pass still runs.
  if (KeyHits(kKeyQuit) > 0 || TakeCloseRequest()) quitRequested = 1;
}

namespace {

// Every key HandleInput reads as a hit, taken from its bindings above; a pair's
// missing second key stays kNoKey, which is never pending.
constexpr auto kCommandKeys = [] {
  std::array<int, 2 * (std::size(kFacingKeys) + std::size(kColorKeys)) + 3> keys{};
  std::size_t n = 0;
  for (const TkeyPair& pair : kFacingKeys) keys[n++] = pair.first, keys[n++] = pair.second;
  for (const TkeyPair& pair : kColorKeys) keys[n++] = pair.first, keys[n++] = pair.second;
  keys[n++] = kKeyHelp;
  keys[n++] = kKeySell;
  keys[n++] = kKeyQuit;
  return keys;
}();
constexpr int kCommandHitButtons[] = {kButtonBuy};
constexpr int kCommandHeldButtons[] = {kButtonHarvest};

}  // namespace

// Left Shift only matters with a click, and unbound keys are never read, so
// neither keeps a step from being one in which the commands do nothing.
bool CommandsPending() { return InputPending(kCommandKeys, kCommandHitButtons, kCommandHeldButtons); }
