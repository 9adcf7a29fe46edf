'use strict';
// The page around the game: its notices (what the desktop shows in a message
// box), the world's download and load, and what is said when the game ends.
//
// The page's contract with the game is Module.pigmentPage, declared whole
// here: every field, who sets it and who calls it. The game's side is in
// shell/platform_web.cpp, system/system_web.cpp and shell/main_web.cpp; the
// other scripts of the page (controls.js) use the same fields. Nothing else
// passes between the two.
var Module = (() => {
  const page = {
    // ---- Set by the game: the canvas and its waits (shell/platform_web.cpp) ----
    canvas: null,         // the page's only canvas
    context: null,        // its 2D context
    deviceWidth: 0,       // its size in device pixels, kept up to date
    deviceHeight: 0,
    shownOnce: false,     // the first frame has been drawn
    wake: null,           // ends the game's wait for an event: input is queued
    frameDone: null,      // ends the game's wait for a frame
    // ---- Set by the game: the world's storage and the tab lock (system/system_web.cpp) ----
    storing: null,        // settles when the last store of the world is done
    storageFailed: null,  // the error of the last store, if it failed
    mountFailed: null,    // why the browser keeps nothing, if it does not
    describeError: null,  // error => a short text for the player
    storeFiles: null,     // waited => stores the world's folder; resolves to an error or null
    usage: null,          // the browser's last storage estimate: {usage, quota}, or null
    countStorage: null,   // () => a promise of a fresh estimate (the last one where none comes)
    tooFull: null,        // (usage, bytes) => whether a save of that size would not fit
    releaseLock: null,    // lets go of the tab lock
    otherTabPlays: false, // another tab holds the lock
    // ---- Set here, called by the game ----
    storageOpened: null,  // a promise of the opening of the world's storage: null or its error
    showMessage: null,    // text => shown as the desktop shows a message box
    firstFrame: null,     // () => the world is in play
    showSelection: null,  // (color, facing) => the selection changed (controls.js)
    parkWhileHeld: null,  // async () => returns once the page no longer holds the game
    held: null,           // a promise while the page holds the game between two steps
    gameEnded: null,      // status => the game has ended
    // ---- Set and used here: holding the game while the world is replaced ----
    parked: null,
    unhold: null,
    hold: null,
    release: null,
    worldShown: false,
    replacing: false,
    ended: false,
    endStatus: 0,
    // ---- Between the page's own scripts ----
    notice: null,         // (text, buttons) => a notice with its buttons, [label, action]; returns its box
    control: null,        // (name, on) => a touch control pressed or, a mode, let go: fed to the game
    notePlayed: null,     // () => the player bought or harvested; at most one call reaches `played`
    played: null,         // () => set by whoever wants to know of the first play
  };
  const element = id => document.getElementById(id);
  // The world's storage is opened while the game downloads: a first visit
  // creates it, which takes a while. The game's own folder, /pigmentburgh, is
  // kept in the IndexedDB database of that name; it takes the result from here.
  page.storageOpened = new Promise(resolve => {
    try {
      const request = indexedDB.open('/pigmentburgh');
      request.onsuccess = () => {
        request.result.close();
        resolve(null);
      };
      request.onerror = () => resolve(request.error || new Error('IndexedDB refused the page'));
    } catch (error) {
      resolve(error);
    }
  });
  const download = element('download-save');
  const load = element('load-save');
  // A whole save is at most 5418 + 8 * 65535 bytes; larger files are refused
  // unread, far beyond that.
  const kMostFileBytes = 64 << 20;

  // A notice with its buttons: [label, action]; every button closes it. One
  // without buttons is quiet: input passes through it to what is under it.
  function notice(text, buttons = [['OK', null]]) {
    const box = document.createElement('div');
    box.className = 'notice';
    const words = document.createElement('p');
    words.textContent = text;
    const row = document.createElement('div');
    row.className = 'buttons';
    for (const [label, action] of buttons) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      button.addEventListener('click', () => {
        box.remove();
        if (action) action();
      });
      row.append(button);
    }
    box.append(words, row);
    box.classList.toggle('quiet', buttons.length == 0);
    element('notices').append(box);
    return box;
  }
  page.notice = notice;
  const same = (a, b) => a.replace(/\s+/g, ' ').trim().toLowerCase() == b.replace(/\s+/g, ' ').trim().toLowerCase();

  // What the desktop shows in a message box. The game writes the same words on
  // standard error first; they are said once.
  const boxes = [];
  page.showMessage = text => {
    boxes.push(text);
    notice(text);
  };
  // The game's lines on standard error are for the player: they appear as
  // notices, unless a message box says the same at once.
  const errorLines = [];
  function printErr(line) {
    console.warn(line);
    const prefix = 'PIGMENTBURGH: ';
    if (!line.startsWith(prefix)) return;
    const text = line.slice(prefix.length);
    errorLines.push(text);
    setTimeout(() => {
      if (!boxes.some(box => same(box, text))) notice(text.charAt(0).toUpperCase() + text.slice(1));
    }, 0);
  }

  // Calls one of the game's functions with the bytes in its memory; returns
  // the text it answers, empty for none.
  function withBytes(call, bytes) {
    const at = Module._malloc(Math.max(bytes.length, 1));
    Module.HEAPU8.set(bytes, at);
    const answer = call(at, bytes.length);
    const text = answer ? Module.UTF8ToString(answer) : '';
    Module._free(at);
    return text;
  }

  // The game waits while the page replaces its world: nothing of the world in
  // play may be saved over the new one. The game is held where it waits for
  // a frame or an event, between two steps; one saving the world at that
  // moment (waiting for the page's storage) finishes first. hold() resolves
  // once the game waits there, or at once when it has ended.
  page.held = null;
  page.parked = null;
  page.hold = () => {
    page.held = page.held || new Promise(resolve => page.unhold = resolve);
    if (page.wake) page.wake();  // a game asleep on the help screen parks at once
    return page.ended ? Promise.resolve() : new Promise(resolve => page.parked = resolve);
  };
  page.parkWhileHeld = async () => {
    while (page.held) {
      if (page.parked) page.parked();
      page.parked = null;
      await page.held;
    }
  };
  page.release = () => {
    const resolve = page.unhold;
    page.held = page.unhold = page.parked = null;
    if (resolve) resolve();
  };

  function updateControls() {
    download.disabled = !page.worldShown;
    // A world is loaded in place of the one in play; once the game has ended,
    // only in place of a stored one that cannot be played.
    load.disabled = !!page.otherTabPlays || !!page.replacing || !(page.ended ? page.endStatus == 255 : page.worldShown);
  }
  page.firstFrame = () => {
    page.worldShown = true;
    updateControls();
  };

  download.addEventListener('click', () => {
    download.blur();
    const sizeAt = Module._malloc(4);
    const at = Module._PigmentWorldBytes(sizeAt);
    const size = Module.HEAP32[sizeAt >> 2];
    Module._free(sizeAt);
    if (!at) {
      notice('The world cannot be downloaded: ' + Module.UTF8ToString(Module._PigmentProblem()) + '.');
      return;
    }
    // Raw bytes, so that the browser names the file "save", as the game does,
    // without guessing an extension for it.
    const url = URL.createObjectURL(new Blob([ Module.HEAPU8.slice(at, at + size) ], {type : 'application/octet-stream'}));
    const link = document.createElement('a');
    link.href = url;
    link.download = 'save';
    link.click();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  });

  async function offerLoad(file) {
    if (!file || load.disabled) return;
    if (file.size > kMostFileBytes) {
      notice('"' + file.name + '" is not a save: it is larger than any world. The world in play is kept as it is.');
      return;
    }
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      notice('"' + file.name + '" could not be read (' + error.message + '). The world in play is kept as it is.');
      return;
    }
    const problem = withBytes(Module._PigmentCheckSave, bytes);
    if (problem) {
      notice('"' + file.name + '" is not a whole save: ' + problem + '. The world in play is kept as it is.');
      return;
    }
    notice('Play the world in "' + file.name + '" instead of the one in play? The world in play is replaced; ' +
               'download it first to keep it.',
           [ [ 'Replace the world', () => replace(file.name, bytes) ], [ 'Keep playing', null ] ]);
  }

  async function replace(name, bytes) {
    page.replacing = true;
    updateControls();
    await page.hold();
    const problem = withBytes(Module._PigmentReplaceSave, bytes);
    const goOn = text => {
      page.replacing = false;
      page.release();
      updateControls();
      notice(text);
    };
    if (problem) {
      goOn('The world could not be replaced: ' + problem + '. The world in play goes on.');
      return;
    }
    page.storing.then(() => {
      if (page.storageFailed) {
        goOn('The browser did not store "' + name + '", so it cannot be played here. The world in play goes on.');
      } else {
        location.reload();
      }
    });
  }

  load.addEventListener('change', () => {
    const file = load.files[0];
    load.value = '';
    load.blur();
    offerLoad(file);
  });
  addEventListener('dragover', event => {
    event.preventDefault();
    event.dataTransfer.dropEffect = load.disabled ? 'none' : 'copy';
  });
  addEventListener('drop', event => {
    event.preventDefault();
    offerLoad(event.dataTransfer.files[0]);
  });

  // The game has ended: Escape saved the world, or it could not start.
  page.gameEnded = async status => {
    page.ended = true;
    page.endStatus = status;
    if (page.parked) page.parked();  // a replacement waiting for the game goes ahead
    updateControls();
    await page.storing;
    if (status == 0 && !page.storageFailed) {
      notice('The world is saved in this browser.', [ [ 'Play on', () => location.reload() ] ]);
    } else if (status == 0) {
      notice('The game ended, but the browser did not store the world: download it to keep it.',
             [ [ 'Play on', () => location.reload() ] ]);
    } else if (page.otherTabPlays) {
      notice('The game is already open in another tab of this browser: play it there. This tab touches nothing.',
             [ [ 'Try again', () => location.reload() ] ]);
    } else if (status == 255) {
      notice('The world kept in this browser ends early (Error reading from stream), so it cannot be played. ' +
             'Load a whole save to play on.');
    } else {
      notice('The game has ended' + (errorLines.length ? ', for the reason given above.' : '.'),
             [ [ 'Reload', () => location.reload() ] ]);
    }
  };

  // A purchase says so on standard output; a harvest is the right button or a
  // finger while harvesting (controls.js).
  let playedOnce = false;
  page.notePlayed = () => {
    if (playedOnce) return;
    playedOnce = true;
    if (page.played) page.played();
  };
  addEventListener('mousedown', event => {
    if (event.button == 2 && event.target == page.canvas) page.notePlayed();
  });

  // A touch control, by its name, fed to the game's input queue.
  page.control = (name, on = true) => {
    if (!page.worldShown || page.ended) return;
    const bytes = new TextEncoder().encode(name + '\0');
    const at = Module._malloc(bytes.length);
    Module.HEAPU8.set(bytes, at);
    Module._PigmentControl(at, on ? 1 : 0);
    Module._free(at);
  };

  return {
    pigmentPage : page,
    print : line => {
      console.log(line);
      if (line == 'generator spawned') page.notePlayed();
    },
    printErr,
    onAbort : what => notice('The game stopped: ' + what),
  };
})();
