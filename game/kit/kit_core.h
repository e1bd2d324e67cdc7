// What the kit's own files (everything but the sound side) share: the state of
// a kit session, the image registry, input, PNG decoding and the two back ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/big_buffer.h"
#include "kit/kit_internal.h"

namespace kit {

// Pixels left uncleared when sized, large ones in storage of their own.
using PixelStore = std::vector<uint32_t, BigBufferAllocator<uint32_t>>;

// A stretch of one row of an image that draws alike with transparency:
// copied or blended (clear stretches are left out). Blended stretches may
// hold a few clear or opaque pixels, which blending leaves as they would be.
enum class RunKind : uint8_t { Clear, Opaque, Blend };
struct PixelRun {
  uint16_t start = 0;
  uint16_t end = 0;   // one past the last pixel
  RunKind kind = RunKind::Blend;
};

// The colour key: pixels of exactly this RGB become transparent (alpha 0, the
// RGB kept, so an opaque draw still shows them).
struct ColourKey {
  bool on = false;
  uint32_t rgb = 0;
};

// Decoded pixels, 0xAARRGGBB row by row; shared by a sheet, its frames and
// the sub-images cut from them, and by every request of the same file. The
// runs of each row and whether every pixel is opaque are found once, after
// decoding and the colour key (PrepareForDrawing), so drawing never scans
// the alpha.
struct Pixels {
  int width = 0;
  int height = 0;
  PixelStore argb;
  bool opaque = false;
  std::vector<PixelRun> runs;        // row by row, left to right
  std::vector<uint32_t> rowRuns;     // index of each row's first run; height + 1 entries
};
// Applies the colour key, if any, to each row just before looking at it:
// one pass over the pixels rather than two.
void PrepareForDrawing(Pixels& pixels, ColourKey key = {});

// Limits that keep a hostile file from exhausting memory or time. The back
// buffer is 1200 x 800 and no picture of a scene needs more than it; an image
// larger than 4096 on a side or than 4 M pixels (16 MB decoded) is refused
// from its header, before its pixels are allocated, as a damaged file is.
constexpr size_t kMaxImageFileBytes = 64u << 20;
constexpr int kMaxImageSide = 4096;
constexpr size_t kMaxImagePixels = size_t{2048} * 2048;

// The most any chunk but the image data may hold (libpng's allowance).
constexpr size_t kMaxPngChunkBytes = 8u << 20;

// Decodes a PNG held in memory (any colour type and bit depth) into 32-bit
// pixels with alpha. False for anything malformed, truncated or over the limits.
bool DecodePng(const uint8_t* data, size_t size, Pixels& out);
// Its two ways: the quick path, which declines (false) whatever it does not
// know to be well formed, leaving the verdict to libpng; and libpng itself,
// which decides every file and is the reference the quick path matches.
bool DecodePngDirect(const uint8_t* data, size_t size, Pixels& out);
bool DecodePngWithLibpng(const uint8_t* data, size_t size, Pixels& out);

void ApplyColourKey(Pixels& pixels, ColourKey key);
void ApplyColourKeyRow(uint32_t* pixels, size_t count, ColourKey key);

// Set-up values and run state of the kit session (game thread only).
struct Settings {
  int iconId = 0;
  std::string title;
  bool allowSecondInstance = true;
  bool runWhileInactive = false;
  bool windowed = true;
};
Settings& CurrentSettings();
bool Running();   // between a successful KitInit and KitEnd

// The back buffer (draw/frame.cpp). Drawing calls are kept as a list and
// drawn when the frame is presented, only where the picture changed; reading
// the back buffer draws the calls still pending first, so every reader sees
// what drawing each call at once would have made.
uint32_t* BackBuffer();        // the pixels, every call so far drawn
void ClearBackBuffer();        // black, and the frame's calls start afresh
void ResetFrames();            // KitInit and KitEnd: black, no last frame known
struct FrameDamage;
FrameDamage FinishFrame();     // draws the frame where it changed and says where
void FramePresentFailed();     // the back end did not show it: next time all of it
// Off: every call is drawn at once and every frame counts as changed
// everywhere, as a plain immediate renderer would (for comparisons).
void SetRetainedDrawing(bool on);

// The image registry (draw/images.cpp).
void ImagesReset();                 // forgets every image
bool ImageOwns(int32_t handle);
int ImageLoadPending(int32_t handle);
bool ImageRelease(int32_t handle);

// Background loaders (loader.cpp).
void WaitForLoadJobs();
bool LoadJobsInFlight();
// Waits until a background load ends, or for most at the longest; false at
// once when none is queued or running.
bool WaitForLoadProgress(std::chrono::milliseconds most);
void StopLoaders();                 // drops queued loads, waits for running ones,
                                    // ends the worker threads, and starts
                                    // handles and the async flag afresh
bool RunOneLoadJob();               // runs the next queued load on this thread;
                                    // false when none is queued (the web has
                                    // no loader threads)

// Input state shared by both back ends (platform/input.cpp). "Physical" is
// what the devices report; a synthetic release masks a held key or button
// until the device reports it released.
void InputReset();
void InputSetMouse(int x, int y);
void InputSetButtons(int bits);
void InputSetKey(int scanCode, bool down);
void InputReleaseAll();
void InputSyntheticButtonUp(int bits);
void InputSyntheticKeyUp(int scanCode);
void InputSetPadButtonDown(bool down);
int InputPhysicalButtons();
bool InputPhysicalKey(int scanCode);

// A pump's device events (platform/input.cpp): within one pump each button
// and key changes once at most, so a game that looks once a frame sees every
// press and every release in a frame of its own, however many events pile up
// between two pumps. A back end calls InputPumpBegin at the start of each
// pump and gives each change through the calls below; false means the change
// would hide one made earlier in this pump and was not made: the back end
// keeps that event, takes no more, and hands it over first at the next pump.
void InputPumpBegin();
bool InputPumpButtons(int bits, bool down);
bool InputPumpKey(int scanCode, bool down);
bool InputPumpReleaseKeys();   // all keys up (focus gone elsewhere)

// Input recording (record.cpp), on only with VARNOCK_RECORD=FILE at KitInit:
// the header's clock, a line at each pump whose input state changed (and
// when the window was closed), the end line at KitEnd.
void RecordStart(uint32_t tick, uint32_t frameMs);
void RecordPump(uint32_t tick, bool closed);
void RecordStop(uint32_t tick);

// PC set-1 scan code (the kit's numbering: extended keys have 0x80 added) of a
// Windows virtual-key code, or 0.
int ScanCodeFromVirtualKey(uint32_t virtualKey);
// The same for an SDL scancode (SDL_Scancode value), or 0.
int ScanCodeFromSdl(int sdlScancode);

// What changed in the back buffer since the back end's last present, in
// back-buffer pixels. full: everything (the first present, and whenever the
// kit is not sure); otherwise only the rectangles changed, and none at all
// means the frame is the one presented last. Rectangles lie inside the back
// buffer, are never empty and may overlap.
struct DamageRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};
struct FrameDamage {
  bool full = true;
  std::vector<DamageRect> rects;
};

// The back ends. Each implements the same few operations; Present shows the
// back buffer and may leave alone whatever the damage leaves out.
namespace headless {
bool Init();
void End();
int Present(const uint32_t* pixels, const FrameDamage& damage);
int Pump();
void* Window();
uint32_t Tick();
uint32_t FrameMs();
void Sleep(uint32_t milliseconds);
void RecordMessageBox(const char* caption, const char* text);
}  // namespace headless
bool ClearFails();   // headless: KitHeadlessFailClear

// The second-instance lock (platform/instance_lock.cpp): a descriptor holding
// an flock on a file named after the title, -1 when another process holds it
// (or the file is not safe to use), kNoLockFolder when no private folder can
// be found.
constexpr int kNoLockFolder = -2;
std::string InstanceLockFolder();
int AcquireInstanceLock(const std::string& title);
void ReleaseInstanceLock(int fd);

// The window icon (resource 101), a PNG built into the program; size 0 when
// the program was built without one.
extern const uint8_t kKitIconPng[];
extern const size_t kKitIconPngSize;

namespace sdl {
bool Init(const Settings& settings);
std::string PresentPath();   // "framebuffer", or "none" without a window

void End();
int Present(const uint32_t* pixels, const FrameDamage& damage);
int Pump();
void* Window();
void ShowMessageBox(const char* caption, const char* text);
// The scan code of the key that types this letter (virtual key 'A'-'Z') in
// the current keyboard layout, or 0 when no key types it.
int LetterScanCode(uint32_t virtualKey);
}  // namespace sdl

// The web back end (web/): the same operations for a page's canvas.
namespace web {
bool Init(const Settings& settings);
void End();
int Present(const uint32_t* pixels, const FrameDamage& damage);
int Pump();
void* Window();
void ShowMessageBox(const char* caption, const char* text);
int LetterScanCode(uint32_t virtualKey);
// Sleeps as long as asked, running background loads meanwhile.
void Sleep(uint32_t milliseconds);
// The tick, standing still while the page is hidden.
uint32_t Tick();
}  // namespace web

// The back end of a real run (not headless): SDL on desktops, the page on the web.
#ifdef __EMSCRIPTEN__
namespace real = web;
#else
namespace real = sdl;
#endif

uint32_t RealTick();
void RealSleep(uint32_t milliseconds);

// Quitting from outside (quit.cpp): SIGINT and SIGTERM request a quit that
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

}  // namespace kit
