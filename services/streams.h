// The file services: little-endian binary streams, and the writer that
// replaces a file whole or not at all, told to the player when it cannot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "system/system.h"

// ---- Reading ------------------------------------------------------------------

// A file opened for reading and writing, read through a buffer of its own:
// a load makes hundreds of thousands of small reads.
struct TinStream {
  TsysFile file = kNoFile;
  std::vector<uint8_t> buffer;
  size_t next = 0;  // the first unread byte of the buffer
  size_t end = 0;   // one past the last byte read into the buffer
};

// Opens an existing regular file, never creating or truncating it. A file
// that cannot be opened in `mode` (one the player may not read, or a
// read-only one opened for update) is refused with the system's reason in
// `reason`, and so is anything that is not a regular file: a directory or a
// pipe could never hold a world, and a pipe could block a read forever.
TopenResult OpenExisting(TinStream& in, const char* name, TopenMode mode, std::string& reason);
void CloseStream(TinStream& in);

// Each reads one little-endian value into `value` and returns true, or returns
// false, leaving `value` as it was, when the stream ends first or fails.
bool ReadU8(TinStream& in, uint8_t& value);
bool ReadU16(TinStream& in, uint16_t& value);
bool ReadI32(TinStream& in, int32_t& value);

// ---- Writing ------------------------------------------------------------------

// Bytes gathered in memory, to be written to a file in one piece.
struct ToutStream {
  std::vector<uint8_t> bytes;
};

void WriteU8(ToutStream& out, uint8_t value);
void WriteU16(ToutStream& out, uint16_t value);
void WriteI32(ToutStream& out, int32_t value);

// Replaces the file `name` with exactly `out.bytes`, whole or not at all (see
// SysReplaceFile: a symbolic link is kept and the file it points to replaced,
// with the old file's permission bits). A failure leaves the old file
// untouched, writes one line naming the file and the system's reason on
// standard error, and returns false.
bool ReplaceFile(const char* name, const ToutStream& out);

// ReplaceFile without a word on standard error: the caller decides what to
// tell the player. Safe to call from a thread of its own, one call at a time
// for each file.
TreplaceResult ReplaceFileQuietly(const char* name, const ToutStream& out);

// Writes the one line that tells the player the file `name` was not saved, and why.
void ReportUnsaved(const char* name, const char* reason);

// Whether this process may make new files in `folder`, as the system sees it
// now: its permissions and owner, a read-only medium. False, with the system's
// reason in `reason`, when it may not (or when there is no such folder).
bool CanWriteIn(const char* folder, std::string& reason);
