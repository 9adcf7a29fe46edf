// Where the save lives and who may write it. A copy of the game whose folder
// may be written keeps its save beside itself, as it always has; one that may
// not (installed for the whole system, on read-only media) keeps it in the
// player's own data folder, so an installed game never loses a session.
#include "services/savefile.h"

#include <cctype>
#include <initializer_list>
#include <string>

#include "services/platform.h"
#include "services/services.h"
#include "services/streams.h"
#include "system/system.h"

namespace {

constexpr const char* kSaveName = "save";
constexpr int kBesideNames = 1000;  // save.new, save.new.2, ... save.new.1000

// Empty until ClaimSave chooses: "save" in the working directory.
std::string saveToLoad;
std::string saveToWrite;
std::string saveFolder;  // the folder saveToWrite is in
// The save that could not be loaded and is kept as it is; empty when none.
std::string keptSave;

// What the player must see even without a terminal: one line on standard
// error, and a box that shows each part on a line of its own, so that it stays
// narrow enough for the display.
void Tell(std::initializer_list<std::string> parts) {
  std::string line;
  std::string box;
  for (const std::string& part : parts) {
    line += (line.empty() ? "" : " ") + part;
    box += (box.empty() ? "" : "\n") + part;
  }
  WriteStderrLine(line);
  box[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(box[0])));
  ShowMessageBox(box.c_str());
}

// The executable's folder; when the system cannot tell, the working
// directory the game was started in stands for it.
std::string ExecutableFolder() {
  const std::string folder = ExecutableDirectory();
  return folder.empty() ? SysCurrentFolder() : folder;
}

// The first of save.new, save.new.2, ... that does not exist, so that a world
// written beside a kept save never replaces one written there before.
std::string FreeNameBeside(const std::string& save) {
  std::string name = save + ".new";
  for (int n = 2; n <= kBesideNames && SysExists(name); ++n) name = save + ".new." + std::to_string(n);
  return name;
}

// Takes the lock of the folder the save is written in. False when another copy
// holds it; a folder that cannot be locked at all does not stop the game.
bool LockSaveFolder(const std::string& folder) {
  std::string reason;
  switch (SysLockFolder(folder.c_str(), reason)) {
    case kLockTaken: return true;
    case kLockHeld:
      Tell({"another copy of the game is already running with the save \"" + saveToWrite + "\".",
            "This copy stops without touching it."});
      return false;
    case kLockUnavailable:
      WriteStderrLine("cannot lock \"" + folder + "\" against a second copy of the game: " + reason);
      return true;
  }
  return true;
}

}  // namespace

bool ClaimSave() {
  const std::string own = ExecutableFolder();
  std::string whyNot;
  if (!SysChangeFolder(own, whyNot)) WriteStderrLine("cannot change to \"" + own + "\": " + whyNot);
  saveToLoad = SysJoin(own, kSaveName);
  std::string folder = own;
  std::string ownReason;
  std::string userReason;
  const bool ownWritable = CanWriteIn(own.c_str(), ownReason);
  const std::string user = ownWritable ? std::string() : SysPlayerDataFolder();
  if (!user.empty()) {
    SysMakeFolders(user);
    if (CanWriteIn(user.c_str(), userReason)) {
      folder = user;
      // The first time, the save beside the game is read from there and never changed.
      const std::string userSave = SysJoin(user, kSaveName);
      if (SysExists(userSave)) saveToLoad = userSave;
    }
  }
  saveToWrite = SysJoin(folder, kSaveName);
  saveFolder = folder;
  if (!LockSaveFolder(folder)) return false;
  if (!ownWritable && folder == own) {
    const std::string elsewhere = user.empty() ? "and no home folder is known to keep it in."
                                               : "nor can \"" + user + "\" (" + userReason + ").";
    Tell({"the game cannot be saved: \"" + own + "\" cannot be written (" + ownReason + "),", elsewhere,
          "You may play, but the world cannot be saved."});
  }
  return true;
}

void ReleaseSave() { SysUnlockFolder(); }

const char* SaveFileToLoad() { return saveToLoad.empty() ? kSaveName : saveToLoad.c_str(); }
const char* SaveFileToWrite() { return saveToWrite.empty() ? kSaveName : saveToWrite.c_str(); }

std::string BesideSave(std::string_view name) {
  return saveFolder.empty() ? std::string(name) : SysJoin(saveFolder, name);
}

void KeepUnloadableSave(const char* reason) {
  keptSave = SaveFileToLoad();
  if (keptSave == SaveFileToWrite()) saveToWrite = FreeNameBeside(keptSave);
  Tell({"cannot load the game from \"" + keptSave + "\": " + reason + ".", "The file is left as it is.",
        std::string("A new world is played and saved to \"") + SaveFileToWrite() + "\"."});
}

void ReportSavedBeside() {
  if (keptSave.empty()) return;
  WriteStderrLine(std::string("saved the game to \"") + SaveFileToWrite() + "\"; \"" + keptSave +
                  "\", which could not be loaded, is left as it was");
}

void ResetSaveFile() {
  SysUnlockFolder();
  saveToLoad.clear();
  saveToWrite.clear();
  saveFolder.clear();
  keptSave.clear();
}
