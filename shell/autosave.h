// Saving the world during play, so that a crash, a kill or a power cut loses
// at most a minute of it. The world's bytes are taken on the main thread
// between steps, exactly what a quit would write, and a thread of its own puts
// them on disk through the same all-or-nothing replacement: no frame waits on
// the disk.
#pragma once

#include <cstdint>

// How long play goes between two autosaves; under a minute, so that a minute
// of play is never lost.
constexpr int64_t kAutosaveMillis = 50'000;

// Starts the schedule: the first autosave is due kAutosaveMillis from now.
void StartAutosaves();
// Called between steps: saves the world when the last autosave is
// kAutosaveMillis old.
void AutosaveWhenDue();
// Saves the world now, for instance as the window is minimised.
void AutosaveNow();
// Saves the world now and waits until it is on disk, or has failed: for a
// system that may end the process as soon as it has told the game.
void AutosaveAndWait();
// Waits until every autosave handed over so far is on disk, or has failed; for
// tests that look at the file while the game runs.
void WaitForAutosaves();
// Waits for the write in progress, if any, and ends the writing thread; the
// save at quit comes after it, so it is always the last word.
void FinishAutosaves();
