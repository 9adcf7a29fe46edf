// Worlds for tests and benchmarks: a record from its fields, a field with a
// generator on every cell, and a crafted field as crowded as a save can hold.
#pragma once

#include <cstdint>

#include "game/world.h"

Tgenerator Record(int x, int y, int color, int facing, int level, int charge = 0);

// Resets everything (script::Reset), then puts one generator on every cell:
// random colour, facing 0..4, level 1..1000 and charge 0..999, on cells whose
// amounts are random in minAmount..255, so emitters and extractors both find work.
void FillField(uint32_t seed, int minAmount = 0);

// As many records as a save file can announce.
constexpr int kMostRecords = 65535;

// Resets everything (script::Reset), then lays `records` red and blue
// generators over the field in pairs, an extractor on a cell and below it an
// emitter feeding that cell, so that every amount worked on is both fed and
// drained. Levels are random in topLevel - 60..topLevel (at least 1), charges
// in 0..999; the counts announce the records, so the world can be saved.
// Near level 1000 the field lists far too many actions to plan and is stepped
// plainly; near level 60 it is planned, with two million actions on shared amounts.
void FillCrowded(uint32_t seed, int topLevel, int records = kMostRecords);
