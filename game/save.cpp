// The save file: the world's balances, counts, grid and generators in a fixed
// little-endian layout, read once at start-up and written during play and at
// the end.
#include <cstddef>
#include <cstring>
#include <span>
#include <string>

#include "game/world.h"
#include "services/savefile.h"
#include "services/streams.h"

namespace {

constexpr size_t kHeaderBytes = 4 * kChannels + 2 * kChannels;
constexpr size_t kGridBytes = size_t{kFieldWidth} * kFieldHeight * kChannels;
constexpr size_t kRecordBytes = 8;
constexpr const char* kCountsDisagree =
    "the generator counts do not announce the generators in play, so the save could not be loaded back";

// The file holds no record count: the counts of the three colours announce it,
// summed with 16-bit wrap-around as the counts themselves wrap.
uint16_t AnnouncedRecords(std::span<const uint16_t, kChannels> counts) {
  uint32_t sum = 0;
  for (const uint16_t count : counts) sum += count;
  return static_cast<uint16_t>(sum & 0xFFFFu);
}

uint16_t AnnouncedRecords() { return AnnouncedRecords(genCount); }

// Each value is stored as soon as it is read, so an early end leaves what came
// before it in place. False when the file ended early.
bool ReadHeader(TinStream& in) {
  for (int32_t& balance : money)
    if (!ReadI32(in, balance)) return false;
  for (uint16_t& count : genCount)
    if (!ReadU16(in, count)) return false;
  return true;
}

// Row by row, column by column, channel by channel.
bool ReadGrid(TinStream& in) {
  for (int y = 0; y < kFieldHeight; ++y)
    for (int x = 0; x < kFieldWidth; ++x)
      for (int c = 0; c < kChannels; ++c)
        if (!ReadU8(in, grid[x][y][c])) return false;
  return true;
}

bool ReadRecord(TinStream& in, Tgenerator& g) {
  return ReadU8(in, g.x) && ReadU8(in, g.y) && ReadU8(in, g.color) && ReadU16(in, g.level) &&
         ReadU16(in, g.charge) && ReadU8(in, g.facing);
}

bool ReadGenerators(TinStream& in) {
  const uint16_t records = AnnouncedRecords();
  generators.reserve(generators.size() + records);
  for (uint16_t i = 0; i < records; ++i) {
    // The record joins the list first and is filled field by field.
    if (!ReadRecord(in, generators.emplace_back())) return false;
  }
  return true;
}

void WriteGrid(ToutStream& out) {
  for (int y = 0; y < kFieldHeight; ++y)
    for (int x = 0; x < kFieldWidth; ++x)
      for (int c = 0; c < kChannels; ++c) WriteU8(out, grid[x][y][c]);
}

void WriteRecord(ToutStream& out, const Tgenerator& g) {
  WriteU8(out, g.x);
  WriteU8(out, g.y);
  WriteU8(out, g.color);
  WriteU16(out, g.level);
  WriteU16(out, g.charge);
  WriteU8(out, g.facing);
}

}  // namespace

TloadResult LoadGame(std::string* whyRefused) {
  const char* name = SaveFileToLoad();
  // A save that is to be written back must be writable, as the game always
  // wants its save; one that is only read (a save left beside a game that
  // cannot write there) needs only to be readable.
  const TopenMode mode = std::strcmp(name, SaveFileToWrite()) == 0 ? kOpenForUpdate : kOpenForReading;
  TinStream in;
  std::string reason;
  switch (OpenExisting(in, name, mode, reason)) {
    case kFileAbsent: return kNoSave;
    case kFileRefused:
      if (whyRefused != nullptr) *whyRefused = reason;
      return kSaveRefused;
    case kFileOpened: break;
  }
  // Only the records the counts announce are read; anything after them is not ours.
  const bool complete = ReadHeader(in) && ReadGrid(in) && ReadGenerators(in);
  CloseStream(in);
  return complete ? kSaveLoaded : kSaveTruncated;
}

bool WholeSave(std::span<const uint8_t> bytes) {
  if (bytes.size() < kHeaderBytes) return false;
  // The counts follow the three 32-bit balances, as ReadHeader reads them.
  uint16_t counts[kChannels];
  for (size_t c = 0; c < kChannels; ++c) {
    const size_t at = 4 * kChannels + 2 * c;
    counts[c] = static_cast<uint16_t>(uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8);
  }
  return bytes.size() >= kHeaderBytes + kGridBytes + kRecordBytes * AnnouncedRecords(counts);
}

const char* SerialiseWorld(ToutStream& out) {
  out.bytes.clear();
  // The file carries no record count of its own. A list the counts do not
  // announce (a loaded generator of no colour sold without its count, or more
  // than 65,535 generators) would give a save that stops every later start or
  // silently drops generators.
  if (generators.size() != AnnouncedRecords()) return kCountsDisagree;
  out.bytes.reserve(kHeaderBytes + kGridBytes + kRecordBytes * generators.size());
  for (const int32_t balance : money) WriteI32(out, balance);
  for (const uint16_t count : genCount) WriteU16(out, count);
  WriteGrid(out);
  for (const Tgenerator& g : generators) WriteRecord(out, g);
  return nullptr;
}

bool SaveGame() {
  ToutStream out;
  if (const char* problem = SerialiseWorld(out)) {
    // The previous save is kept instead.
    ReportUnsaved(SaveFileToWrite(), problem);
    return false;
  }
  return ReplaceFile(SaveFileToWrite(), out);
}
