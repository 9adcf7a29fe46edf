// What ends the game from outside its window. The signal handler only notes
// the signal; the main loop and the help screen read the note, and the lost
// display, and end the game at a point where the world is whole.
#include "services/session_end.h"

#include <csignal>

#include "services/services.h"

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
volatile std::sig_atomic_t endSignal = 0;

void NoteEndSignal(int number) {
  if (endSignal == 0) endSignal = number;
}

}  // namespace

void CatchEndSignals() {
  struct sigaction action {};
  action.sa_handler = NoteEndSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls resume: the note is read at the next step.
  action.sa_flags = SA_RESTART;
  for (const int number : kEndSignals) sigaction(number, &action, nullptr);
}

int EndSignal() { return endSignal; }

void ForgetEndSignals() { endSignal = 0; }

bool GameMustEnd() { return EndSignal() != 0 || DisplayLost(); }
