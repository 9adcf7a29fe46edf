// The help screen: the modal list of controls, shown at start-up and whenever
// Enter is hit during play. Nothing else runs while it is open.
#include "screens/draw.h"
#include "services/platform.h"
#include "services/services.h"
#include "services/session_end.h"

namespace {

constexpr int kHiddenWaitMillis = 16;   // about one frame, while nobody can see the screen
constexpr int kIdleBoundMillis = 1000;  // how long the screen may sleep without input

struct ThelpLine {
  int y;
  const char* text;
};

// One empty line after the title and one before the last line, 12 pixels apart.
constexpr ThelpLine kHelpLines[] = {
    {0, "WELCOME TO PIGMENTBURGH! HERE ARE THE CONTROLS"},
    {24, "RIGHT MOUSE - extract color from cell"},
    {36, "LEFT MOUSE - purchase/upgrade selected item"},
    {48, "ARROWS or WASD - select generator and its direction"},
    {60, "E - select extractor"},
    {72, "ZXC or RGB - select color"},
    {84, "SPACE - sell highlighted item"},
    {108, "ENTER - toggle this screen"},
};

// The colour is left as it is: white at start-up, and the white the last
// frame of play ended with.
void DrawHelpPage() {
  ClearCanvas();
  for (const ThelpLine& line : kHelpLines) DrawLabel(line.text, 0, line.y);
}

// The queries are made in this order, and a later one only when no earlier
// one has ended the screen: a close request is consumed only by its own query.
// A signal or a lost display ends the screen before any of them, and the game
// with it, while a close request only leaves the screen.
bool PlayerLeavesHelp() {
  if (GameMustEnd()) return true;
  if (KeyHits(kKeyEnter) > 0) return true;
  if (KeyHeld(kKeyEscape)) return true;
  if (TapHits() > 0) return true;
  return TakeCloseRequest();
}

}  // namespace

void ShowHelp() {
  ShowSystemPointer();
  // Taps in play were clicks; only one on this screen leaves it.
  TapHits();
  do {
    DrawHelpPage();
    PresentFrame(syncMode);
    // A minimised window may not wait for the display: do not spin meanwhile.
    if (!WindowVisible())
      WaitForPlatformEvent(kHiddenWaitMillis);
    else
      IdleUntilInput(kIdleBoundMillis);
  } while (!PlayerLeavesHelp());
  // Nothing pressed while the screen was open reaches play, not even the key
  // that closed it.
  HideSystemPointer();
  DiscardKeys();
  DiscardButtons();
}
