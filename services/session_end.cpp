// What ends the game from outside its window. The signal handler only notes
// the signal; the main loop and the help screen read the note, and the lost
// display, and end the game at a point where the world is whole.
#include "services/session_end.h"

#include <atomic>
#include <csignal>

#include "services/services.h"

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Written by the handler on whichever thread the signal lands on (the
// autosave's writer, say) and read by the main thread.
std::atomic<int> endSignal = 0;
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch a lock-free atomic");

void NoteEndSignal(int number) {
  int none = 0;
  endSignal.compare_exchange_strong(none, number);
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

int EndSignal() { return endSignal.load(); }

void ForgetEndSignals() { endSignal.store(0); }

bool GameMustEnd() { return EndSignal() != 0 || DisplayLost(); }
