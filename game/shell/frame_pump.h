#pragma once

#include "shell/system.h"

// Presents the frame, handles window messages, clears the back buffer and
// captures the held keys. False: the scene must end now.
bool PumpFrame(SystemContext& context);

// Refreshes keyState and heldKeys; called by PumpFrame once per frame.
void CaptureKeys(SystemContext& context);
