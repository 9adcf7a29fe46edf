// The file services: little-endian reads from an open file, little-endian
// writes into memory, and the all-or-nothing replacement of a file on disk.
#include "services/streams.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "services/services.h"
#include "system/file_faults.h"

// ---- Reading ------------------------------------------------------------------

namespace {
// Each refill asks the system for up to this many bytes, so most small reads are served from the
// buffer without a system call.
constexpr size_t kReadChunk = 65536;
}

// The stream is cleared first, so a refused open leaves no earlier file or buffered bytes behind;
// the buffer is only sized once the file is open.
TopenResult OpenExisting(TinStream& in, const char* name, TopenMode mode, std::string& reason) {
  in = TinStream{};
  const TopenResult opened = SysOpenExisting(name, mode, in.file, reason);
  if (opened == kFileOpened) in.buffer.resize(kReadChunk);
  return opened;
}

void CloseStream(TinStream& in) {
  SysClose(in.file);
  in = TinStream{};
}

namespace {

// Refills the buffer; false at the end of the file or on a read error.
bool Refill(TinStream& in) {
  // Zero (end of file) and a negative result (error) both stop the read; next and end change only
  // when bytes arrived.
  const int64_t got = SysRead(in.file, in.buffer.data(), in.buffer.size());
  if (got <= 0) return false;
  in.next = 0;
  in.end = static_cast<size_t>(got);
  return true;
}

bool ReadBytes(TinStream& in, uint8_t* bytes, size_t count) {
  // A stream that was never opened, or was closed, reads nothing.
  if (in.file == kNoFile) return false;
  for (size_t i = 0; i < count; ++i) {
    // Bytes are copied one at a time, refilling whenever the buffer runs out, so a value may span
    // two refills.
    if (in.next == in.end && !Refill(in)) return false;
    bytes[i] = in.buffer[in.next++];
  }
  return true;
}

}  // namespace

bool ReadU8(TinStream& in, uint8_t& value) { return ReadBytes(in, &value, 1); }

bool ReadU16(TinStream& in, uint16_t& value) {
  uint8_t b[2];
  if (!ReadBytes(in, b, sizeof b)) return false;
  // Lowest byte first: the bytes 0x34 then 0x12 give 0x1234.
  value = static_cast<uint16_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8);
  return true;
}

bool ReadI32(TinStream& in, int32_t& value) {
  uint8_t b[4];
  if (!ReadBytes(in, b, sizeof b)) return false;
  const uint32_t bits = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  // The bytes FF FF FF FF give 0xFFFFFFFF, read as -1.
  value = static_cast<int32_t>(bits);  // two's complement, defined since C++20
  return true;
}

// ---- Writing ------------------------------------------------------------------

void WriteU8(ToutStream& out, uint8_t value) { out.bytes.push_back(value); }

void WriteU16(ToutStream& out, uint16_t value) {
  out.bytes.push_back(static_cast<uint8_t>(value & 0xFFu));
  out.bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void WriteI32(ToutStream& out, int32_t value) {
  // Shifting the unsigned bits keeps the shifts defined for negative values: -2 is written as FE
  // FF FF FF.
  const auto bits = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8)
    out.bytes.push_back(static_cast<uint8_t>((bits >> shift) & 0xFFu));
}

// ---- Replacing a file -----------------------------------------------------------

void ReportUnsaved(const char* name, const char* reason) {
  WriteStderrLine(std::string("cannot save the game to \"") + name + "\": " + reason);
}

bool CanWriteIn(const char* folder, std::string& reason) {
  // When a fault is injected at the folder check, the check fails with errno's current message and
  // the system is not asked.
  if (FileFaultInjected(kStepCheckFolder)) {
    reason = std::strerror(errno);
    return false;
  }
  return SysCanWriteIn(folder, reason);
}

TreplaceResult ReplaceFileQuietly(const char* name, const ToutStream& out) {
  return SysReplaceFile(name, out.bytes);
}

bool ReplaceFile(const char* name, const ToutStream& out) {
  const TreplaceResult result = ReplaceFileQuietly(name, out);
  switch (result.outcome) {
    case TreplaceResult::kReplaced: return true;
    case TreplaceResult::kNotReplaced:
      ReportUnsaved(result.file.c_str(), result.reason.c_str());
      return false;
    // The file was replaced but not flushed to disk; this still counts as a failed save here,
    // unlike in StoreSettings.
    case TreplaceResult::kNotSynced:
      WriteStderrLine("saved the game to \"" + result.file +
                      "\", but could not make the save safe on disk: " + result.reason);
      return false;
  }
  return false;
}
