// Start-up, the 5 ms step clock, the main loop and shutdown.
#pragma once

#include <cstdint>

constexpr int64_t kTickLength = 5;  // milliseconds of wall clock per simulation step

// The step clock, in whole milliseconds so that no absence loses or invents steps.
extern int64_t lastTime;
extern int64_t tickAccumulator;

// The most records stepped, or actions run, one by one in one batch of
// catching up: a few milliseconds of work between two pumps of the window.
constexpr int64_t kBatchWork = 500'000;

// Whether the game has been asked to end. This is the one place the main loop
// and the catching up of due steps learn of it: Escape and a close request
// reach it through the commands (quitRequested), an end signal and a lost
// display from outside the window (GameMustEnd).
bool QuitPending();

// True, consuming it, when one simulation step is due.
bool ShouldTick();
// Runs the steps the clock says are due, each with its commands. Returns true
// when none is left; false when it stopped early so that a frame can be shown
// (after 30 ms of catching up) or because a quit had been pending for its grace.
bool RunDueSteps();

// The whole program: start-up, main loop, shutdown. Returns the exit status.
int RunGame();
