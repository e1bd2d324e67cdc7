// A page has no signals and no display connection to lose: the game ends by
// its own menu or Escape, or with the page. Nothing to watch.
#include "kit/quit.h"

namespace kit {

void WatchQuitSignals() {}
void WatchDisplayConnection() {}
bool QuitRequested() { return false; }
void ForgetQuitRequest() {}
void SetInsideMessageBox(bool) {}

}  // namespace kit
