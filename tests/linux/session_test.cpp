// The system's end signals on Linux: SIGTERM (a logout, a shutdown, a kill),
// SIGINT (Ctrl+C) and SIGHUP (the terminal closed) save and quit from any screen.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include "tests/support/session_fixture.h"

namespace {

TEST_F(Session, EndSignalsSaveAndQuitFromAnyScreen) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    for (const bool onHelp : {true, false}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + (onHelp ? ", on the help screen" : ", in play"));
      Restart();
      if (!onHelp) BuyAt(500);
      int signalledAt = -1;
      const int status = Play([&](int index) {
        if (index == 25) {  // a second in
          signalledAt = index;
          std::raise(signal);
        }
      });
      EXPECT_EQ(status, 0) << errors;
      EXPECT_EQ(errors, "");
      EXPECT_LE(script::FramesPresented(), signalledAt + 2) << "the game went on after the signal";
      EXPECT_EQ(BoughtIn(Saved()), !onHelp) << "the world was not saved as it stood";
    }
  }
}

}  // namespace
