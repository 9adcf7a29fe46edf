// What ends the game from outside its window. The system's notices are only
// noted; the main loop and the help screen read the note, and the lost
// display, and end the game at a point where the world is whole. A save that
// cannot wait for that point goes through the shell's urgent save.
#include "services/session_end.h"

#include "services/services.h"
#include "system/system.h"

namespace {
TurgentSave urgentSave = nullptr;
bool sessionEnds = false;
}  // namespace

bool GameMustEnd() { return SysEndNotice() != 0 || sessionEnds || DisplayLost(); }

void SetUrgentSave(TurgentSave save) { urgentSave = save; }

void SaveUrgently() {
  if (urgentSave != nullptr) urgentSave();
}

void SessionEndsNow() {
  SaveUrgently();
  sessionEnds = true;
}

void ForgetSessionEnd() { sessionEnds = false; }
