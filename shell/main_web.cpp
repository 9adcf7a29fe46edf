// The program's entry in a web browser: the whole game runs inside RunGame,
// and then the page is told how it ended, to say so and offer to play on.
#include <emscripten.h>

#include "shell/game.h"

// clang-format off
EM_JS(void, WebGameEnded, (int status), {
  const page = Module.pigmentPage;
  if (page && page.gameEnded) page.gameEnded(status);
});
// clang-format on

int main() {
  WebGameEnded(RunGame());
  return 0;
}
