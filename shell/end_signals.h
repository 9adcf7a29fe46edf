// The system's requests to end the game: SIGTERM (a logout, a shutdown, a
// kill), SIGINT (Ctrl+C) and SIGHUP (the terminal that started the game was
// closed). They come from outside the window, so they end the game from any
// screen, the world saved.
#pragma once

// Catches the three signals from now on; called once at start-up, before the
// window system is started (which must not install handlers of its own).
void CatchEndSignals();
// The first of them received since start-up (or since ForgetEndSignals), or 0.
int EndSignal();
// Forgets a received signal, as at start-up.
void ForgetEndSignals();
