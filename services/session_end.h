// What ends the game from outside its window: the system's requests to end it,
// SIGTERM (a logout, a shutdown, a kill), SIGINT (Ctrl+C) and SIGHUP (the
// terminal that started it was closed), and the loss of the display. They end
// the game from any screen, the world saved, at a point where it is whole.
#pragma once

// Catches the three signals from now on; called once at start-up, before the
// window system is started (which must not install handlers of its own).
void CatchEndSignals();
// The first of them received since start-up (or since ForgetEndSignals), or 0.
int EndSignal();
// Forgets a received signal, as at start-up.
void ForgetEndSignals();

// Whether the game must end whatever it shows: an end signal came, or the
// display is gone.
bool GameMustEnd();
