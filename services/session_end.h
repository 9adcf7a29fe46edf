// What ends the game from outside its window: the system's notices that the
// session ends (system/system.h: SysCatchEndNotices, SysEndNotice) and the
// loss of the display. They end the game from any screen, the world saved, at
// a point where it is whole. Where the system will not wait for that point,
// the platform has the world saved at once (SaveUrgently).
#pragma once

// Whether the game must end whatever it shows: an end notice came, the
// session is ending, or the display is gone.
bool GameMustEnd();

// How the shell saves the world at once; set once at start-up.
using TurgentSave = void (*)();
void SetUrgentSave(TurgentSave save);
// Saves the world before it returns, for a platform that learns, inside its
// own event handling, that the process may end as soon as it returns (a
// logout or shutdown told to the window; a page hidden that may be closed).
// The world is whole there: events are handled between a step's commands.
// Does nothing before the shell has said how.
void SaveUrgently();
// The window system tells the game that the session ends (a logout or a
// shutdown told to the window) and may end the process as soon as it is
// answered: the world is saved at once, and the game ends as at an end notice.
void SessionEndsNow();
// Forgets that the session was ending, as at start-up.
void ForgetSessionEnd();
