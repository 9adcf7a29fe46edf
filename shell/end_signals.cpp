// Catching SIGTERM, SIGINT and SIGHUP: the handler only notes the signal; the
// main loop and the help screen read the note and end the game at a point
// where the world is whole.
#include "shell/end_signals.h"

#include <csignal>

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
