// What the browser's platform and page tell the browser's system file: which
// code runs from the game's own run, which may wait for the browser, and
// which runs from the browser's event handling or a call of the page, which
// may not.
#pragma once

// While one lives, the code runs from the browser's event handling or from a
// call of the page, not from the game's run: nothing may wait for the browser
// there, so a file flushed is handed to the page's storage at once.
class TpageCall {
 public:
  TpageCall();
  ~TpageCall();
  TpageCall(const TpageCall&) = delete;
  TpageCall& operator=(const TpageCall&) = delete;
};
