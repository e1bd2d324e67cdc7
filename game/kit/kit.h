// The game kit: window, frames, drawing, images, sounds, background loading
// and input. The game reaches the platform only through these operations.
//
// Handles are int32_t; -1 means failure wherever one is returned. Positions are
// pixels of the 1200 x 800 back buffer, origin top left, y downwards.
#pragma once

#include <cstdint>

using KitColour = uint32_t;   // 0xAARRGGBB, made by KitMakeColour
using KitWindow = void*;      // opaque window handle, null before KitInit

// The back buffer's size, the only screen mode there is.
constexpr int kKitScreenWidth = 1200;
constexpr int kKitScreenHeight = 800;

constexpr int32_t kKitBackBuffer = -2;   // KitSetDrawTarget: draw on the back buffer

// KitPlaySound play types.
constexpr int kKitPlayBackground = 1;    // once, returns at once
constexpr int kKitPlayLoop = 3;          // loops until stopped, returns at once

// KitGetMouseButtons bits.
constexpr int kKitMouseLeft = 1;
constexpr int kKitMouseRight = 2;
constexpr int kKitMouseMiddle = 4;

// KitAnyInputDown sources.
constexpr int kKitInputKeyboard = 1;
constexpr int kKitInputPads = 2;
constexpr int kKitInputMouse = 4;

// A few PC set-1 scan codes (the numbering of KitGetKeyStateAll).
constexpr int kScanEscape = 0x01;
constexpr int kScanZ = 0x2C;
constexpr int kScanX = 0x2D;
constexpr int kScanCapsLock = 0x3A;
constexpr int kScanKana = 0x70;
constexpr int kScanKanji = 0x94;

// Set-up; the Set* calls come before KitInit.
int KitSetWindowIcon(int resourceId);
int KitSetWindowTitle(const char* title);
int KitSetScreenMode(int width, int height, int colourBits, int refreshRate);
int KitSetLogFileOutput(int enabled);
// The lines written to standard error when the game ends because the display
// went away, or because the window system reported an error (its name
// replaces the %s); Japanese until set.
int KitSetQuitMessages(const char* displayLost, const char* windowSystemError);
KitWindow KitGetMainWindow();
int KitSetAllowSecondInstance(int allow);
int KitSetRunWhileInactive(int run);
int KitChangeWindowMode(int windowed);
int KitInit();   // 0 running, -1 failure
int KitEnd();
int KitSetDepthBufferUse(int use);
int KitSetDrawTarget(int32_t target);
int KitSetTransparentColour(int red, int green, int blue);
// Images loaded from now on are looked for first in a folder of this name
// beside them (img/en/Back.png for img/Back.png), and taken from where they
// were asked for when it holds no such file; "" turns that off. Until KitEnd.
int KitSetImageLanguage(const char* language);

// Frames.
int KitPresentFrame();   // 0 done; nonzero failure, also every call after the window closed
int KitPumpMessages();   // never waits; nonzero once the window closed or quit was requested
int KitClearScreen();    // black; nonzero failure

// Drawing on the back buffer.
KitColour KitMakeColour(int red, int green, int blue);
int KitDrawRect(int x1, int y1, int x2, int y2, KitColour colour, int filled);  // right/bottom excluded
int KitDrawLine(int x1, int y1, int x2, int y2, KitColour colour, int thickness);
int KitDrawImage(int x, int y, int32_t handle, int transparent);

// Images.
int32_t KitLoadImage(const char* path, int flags);
int KitLoadImageSheet(const char* path, int count, int across, int down, int width, int height,
                      int32_t* handles, int flags);   // 0 and count handles, or -1
int32_t KitCutSubImage(int x, int y, int width, int height, int32_t source);
int KitReleaseHandle(int32_t handle, int flags);    // images, sub-images and sounds

// Sounds.
int32_t KitLoadSound(const char* path, int bufferCount, int32_t shareWith);
int KitPlaySound(int32_t handle, int playType, int fromStart);
int KitStopSound(int32_t handle);
int KitIsSoundPlaying(int32_t handle);
int KitSetSoundVolume(int volume, int32_t handle);   // 0..255; -1 bad or still-loading handle

// Background loading.
int KitSetAsyncLoading(int on);
int KitIsLoadPending(int32_t handle);   // 1 loading, 0 loaded, -1 unknown handle

// Prefetching: the files a program is about to ask for, read and decoded in
// the background at once, largest first, after the files of any earlier call.
// A later KitLoadImage, KitLoadImageSheet or KitLoadSound of the same path
// takes the result (each file named once per request to come) and behaves
// exactly as it would have without: a damaged or missing file fails at its
// request, a file changed meanwhile is loaded afresh. Results never asked for
// are freed by KitEnd.
constexpr int kKitPrefetchImage = 1;   // KitLoadImage or KitLoadImageSheet
constexpr int kKitPrefetchSound = 2;   // KitLoadSound
struct KitPrefetchFile {
  const char* path;
  int kind;
};
int KitPrefetch(const KitPrefetchFile* files, int count);   // 0, or -1 for a bad list

// Input.
int KitGetMousePosition(int* x, int* y);
int KitGetMouseButtons();
int KitGetKeyStateAll(uint8_t* state);   // 256 entries by scan code
int KitIsKeyDown(int scanCode);
int KitAnyInputDown(int sources);

// Pointer targets: the places that matter on the current screen (buttons,
// points to click). The arrow keys, a pad's d-pad and its stick move the
// pointer between them, Return, Space and the pad's A press the left button,
// and the kit marks a pointer so driven. None: those keys are the game's.
struct KitPoint {
  int x;
  int y;
};
int KitSetPointerTargets(const KitPoint* points, int count);   // 0, or -1 for a bad list

// Input recording (VARNOCK_RECORD=FILE): the seed the program drew for its
// random generator goes into the recording's header, so a replay draws it too.
void KitRecordSeed(uint32_t seed);
