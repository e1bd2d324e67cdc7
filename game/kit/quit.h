// Ending the game from outside, as each platform slot knows it.
#pragma once

#include <string>

namespace kit {

// Quitting from outside: SIGINT and SIGTERM request a quit that
// KitPumpMessages reports and after which no new message box is shown; a box
// already open when it comes ends the process. A lost X server ends it too,
// and an X protocol error (our window destroyed by another program) is a
// quit request of its own.
void WatchQuitSignals();          // from the first KitInit on, for good
void WatchWindowSystemErrors();   // before SDL starts its video
void WatchDisplayConnection();    // once SDL has opened its display
bool QuitRequested();
void ForgetQuitRequest();         // KitEnd
void SetInsideMessageBox(bool inside);
// The texts KitSetQuitMessages sets.
const std::string& DisplayLostMessage();
const std::string& WindowSystemErrorMessage();

}  // namespace kit
