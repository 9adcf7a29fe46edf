// Worlds for tests and benchmarks.
#include "tests/support/worlds.h"

#include <algorithm>

#include "services/services.h"
#include "tests/support/script.h"

// Builds a generator record from plain ints; each value is cast to its field's unsigned width, so
// anything too large for a field keeps only its low bits.
Tgenerator Record(int x, int y, int color, int facing, int level, int charge) {
  return {.x = static_cast<uint8_t>(x),
          .y = static_cast<uint8_t>(y),
          .color = static_cast<uint8_t>(color),
          .level = static_cast<uint16_t>(level),
          .charge = static_cast<uint16_t>(charge),
          .facing = static_cast<uint8_t>(facing)};
}

// Every cell gets one generator after its channel amounts are drawn, so the order of the
// RandomBetween calls fixes which world a given seed yields; reordering them changes every seeded
// world.
void FillField(uint32_t seed, int minAmount) {
  script::Reset();
  SeedRandom(seed);
  for (int y = 0; y < kFieldHeight; ++y) {
    for (int x = 0; x < kFieldWidth; ++x) {
      for (int c = 0; c < kChannels; ++c) grid[x][y][c] = static_cast<uint8_t>(RandomBetween(minAmount, 255));
      const int color = RandomBetween(0, kChannels - 1);
      const int level = RandomBetween(1, kLevelCeiling);
      const int charge = RandomBetween(0, kChargePerAction - 1);
      const int facing = RandomBetween(kFacingUp, kFacingExtractor);
      generators.push_back(Record(x, y, color, facing, level, charge));
    }
  }
}

void FillCrowded(uint32_t seed, int topLevel, int records) {
  script::Reset();
  SeedRandom(seed);
  constexpr int kCells = kFieldWidth * (kFieldHeight - 1);  // the extractor's row has one below it
  for (int i = 0; i < records; ++i) {
    // Records come in twos on one cell pair: i = 0 and 1 share pair 0, i = 4 and 5 share pair 2,
    // which lies at x = 2, y = 0 while 2 is within the field's width.
    const int pair = i / 2;
    const int x = pair % kFieldWidth;
    // Rows wrap within kFieldHeight - 1, so the emitter placed at y + 1 always stays on the field.
    const int y = pair / kFieldWidth % (kFieldHeight - 1);
    // The colour flips each time every cell pair has been used once: the first kCells pairs are
    // red, the next kCells blue, then red again.
    const int color = pair / kCells % 2 == 0 ? 0 : 2;
    const int level = RandomBetween(std::max(1, topLevel - 60), topLevel);
    const int charge = RandomBetween(0, kChargePerAction - 1);
    if (i % 2 == 0)
      generators.push_back(Record(x, y, color, kFacingExtractor, level, charge));
    else
      generators.push_back(Record(x, y + 1, color, kFacingUp, level, charge));
    // Every record is counted under its colour, so the counts match the records and the world can
    // be saved.
    ++genCount[color];
  }
}
