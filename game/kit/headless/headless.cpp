// The headless driver: the real kit with a virtual clock, scripted input and
// recordings instead of a window and a sound card.
#include "kit/headless/headless.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "kit/backend.h"
#include "kit/draw/pixels.h"
#include "kit/headless/hooks.h"
#include "kit/input/input.h"
#include "kit/loader.h"
#include "kit/session.h"
#include "kit/sound/sound.h"

namespace kit {
namespace {

// All of the headless driver's state, kept in one instance behind State(). KitHeadlessEnable
// resets most of it, while Init, End and KitHeadlessDisable touch only the window and failure
// flags. recordMutex guards messageBoxes and soundEvents; the other fields are read and written
// without it.
struct HeadlessState {
  bool enabled = false;
  KitHeadlessConfig config;
  uint32_t tick = 0;
  bool closed = false;
  bool failPresent = false;
  bool failClear = false;
  // While empty nothing is refused; otherwise, while headless is enabled, any path containing this
  // text as a substring is refused.
  std::string refusedPathPart;
  uint64_t presents = 0;
  KitHeadlessPresentHook hook;
  // The last presented screen, kScreenWidth by kScreenHeight words; it starts opaque black
  // (0xFF000000) on enable.
  PixelStore frame;
  std::mutex recordMutex;   // the sound side may record from another thread
  std::vector<KitHeadlessMessageBox> messageBoxes;
  std::vector<KitHeadlessSoundEvent> soundEvents;
  int windowToken = 0;      // KitGetMainWindow points here while running
};

// A function-local static, so the state is built on first use whatever the order of static
// initialisation.
HeadlessState& State() {
  static HeadlessState state;
  return state;
}

// Virtual time passed: sounds consume it, and background loads get a moment
// of real time so that a loop polling them makes progress. The moment ends
// as soon as a load does, so a poller sees it at once rather than after a
// fixed sleep.
void PassTime(uint32_t milliseconds) {
  HeadlessState& state = State();
  state.tick += milliseconds;
  SoundAdvance(milliseconds);
  // The real-time wait is an eighth of the virtual step, clamped to 1..5 ms: a 16 ms frame waits
  // at most 2 ms, a 100 ms sleep (12 before clamping) at most 5 ms.
  const auto most = std::chrono::milliseconds(std::clamp<uint32_t>(milliseconds / 8, 1, 5));
  if (!WaitForLoadProgress(most)) std::this_thread::yield();
}

void Record(KitHeadlessSoundEvent::Type type, int32_t handle, int value) {
  HeadlessState& state = State();
  // Sound calls made while headless is off leave no record.
  if (!state.enabled) return;
  std::lock_guard lock(state.recordMutex);
  // Each event carries the virtual tick at which it happened.
  state.soundEvents.push_back({type, handle, value, state.tick});
}

}  // namespace

namespace headless {

// Init only reopens the window; headless is switched on by KitHeadlessEnable.
bool Init(const Settings&) {
  HeadlessState& state = State();
  state.closed = false;
  return true;
}

void End() {
  HeadlessState& state = State();
  state.closed = false;
  state.failPresent = false;
  state.failClear = false;
}

int Present(const uint32_t* pixels, const FrameDamage& damage) {
  HeadlessState& state = State();
  // A closed window or a scripted failure returns -1 before the frame, the present count or the
  // clock change.
  if (state.closed || state.failPresent) return -1;
  const size_t size = size_t(kScreenWidth) * kScreenHeight;
  // A frame of any other size is replaced whole, so the per-rectangle copies below only ever run
  // on a full-screen frame.
  if (damage.full || state.frame.size() != size) {
    state.frame.assign(pixels, pixels + size);
  } else {
    // The last frame stays where nothing changed, as on a window.
    for (const DamageRect& rect : damage.rects) {
      for (int y = rect.y; y < rect.y + rect.h; ++y) {
        const size_t at = size_t(y) * kScreenWidth + size_t(rect.x);
        // Source and frame share the screen's row layout, so each rectangle row is copied at the
        // same offset in both.
        std::copy(pixels + at, pixels + at + rect.w, state.frame.begin() + ptrdiff_t(at));
      }
    }
  }
  ++state.presents;
  if (state.hook) {
    // Calling a copy keeps the running callable alive even if it assigns a new hook to the state.
    KitHeadlessPresentHook hook = state.hook;   // the hook may replace itself
    hook(state.presents);
  }
  // The clock moves on after the hook, so the hook sees the tick of the frame just shown.
  PassTime(state.config.frameMs);
  return 0;
}

// 1 once KitHeadlessCloseWindow has run, until Init, End, Enable or Disable reopens the window.
int Pump() { return State().closed ? 1 : 0; }

// The address of windowToken serves as a stable, non-null window handle.
void* Window() { return &State().windowToken; }

uint32_t Tick() { return State().tick; }

uint32_t FrameMs() { return State().config.frameMs; }

void Sleep(uint32_t milliseconds) { PassTime(milliseconds); }

void ShowMessageBox(const char* caption, const char* text) {
  HeadlessState& state = State();
  std::lock_guard lock(state.recordMutex);
  state.messageBoxes.push_back({caption, text});
}

// Letters stay at their US positions.
int LetterScanCode(uint32_t) { return 0; }

bool OpensAudioDevice() { return false; }

}  // namespace headless

bool ClearFails() { return State().failClear; }

bool LoadRefused(const char* path) {
  const HeadlessState& state = State();
  return state.enabled && !state.refusedPathPart.empty() && path &&
         std::string_view(path).find(state.refusedPathPart) != std::string_view::npos;
}

void RecordSoundPlay(int32_t handle, int playType) {
  Record(KitHeadlessSoundEvent::Type::Play, handle, playType);
}

void RecordSoundStop(int32_t handle) { Record(KitHeadlessSoundEvent::Type::Stop, handle, 0); }

void RecordSoundVolume(int32_t handle, int volume) {
  Record(KitHeadlessSoundEvent::Type::Volume, handle, volume);
}

}  // namespace kit

using kit::State;

// Starts a fresh run: the clock at startTick, no hook or refusal, an opaque black frame, no
// records and reset input.
void KitHeadlessEnable(const KitHeadlessConfig& config) {
  kit::HeadlessState& state = State();
  state.enabled = true;
  state.config = config;
  state.tick = config.startTick;
  state.closed = false;
  state.failPresent = false;
  state.failClear = false;
  state.refusedPathPart.clear();
  state.presents = 0;
  state.hook = nullptr;
  state.frame.assign(size_t(kit::kScreenWidth) * kit::kScreenHeight, 0xFF000000u);
  KitHeadlessClearRecords();
  kit::InputReset();
}

// The tick, frame and records are kept, so they can still be read after disabling.
void KitHeadlessDisable() {
  kit::HeadlessState& state = State();
  state.enabled = false;
  state.hook = nullptr;
  state.closed = false;
  state.failPresent = false;
  state.failClear = false;
}

bool KitHeadlessEnabled() { return State().enabled; }

uint32_t KitHeadlessTick() { return State().tick; }
// Moves the clock without passing time: unlike KitHeadlessAdvance, no sound advance and no wait
// for loads.
void KitHeadlessSetTick(uint32_t tick) { State().tick = tick; }
void KitHeadlessAdvance(uint32_t milliseconds) { kit::PassTime(milliseconds); }
void KitHeadlessSetFrameTime(uint32_t milliseconds) { State().config.frameMs = milliseconds; }

void KitHeadlessSetMouse(int x, int y) { kit::InputSetMouse(x, y); }
void KitHeadlessSetButtons(int bits) { kit::InputSetButtons(bits); }
void KitHeadlessSetKey(int scanCode, bool down) { kit::InputSetKey(scanCode, down); }
void KitHeadlessReleaseAll() { kit::InputReleaseAll(); }
void KitHeadlessCloseWindow() { State().closed = true; }
void KitHeadlessFailPresent(bool fail) { State().failPresent = fail; }
void KitHeadlessFailClear(bool fail) { State().failClear = fail; }
void KitHeadlessRefuseLoads(const std::string& pathPart) { State().refusedPathPart = pathPart; }

void KitHeadlessOnPresent(KitHeadlessPresentHook hook) { State().hook = std::move(hook); }

const std::vector<KitHeadlessMessageBox>& KitHeadlessMessageBoxes() { return State().messageBoxes; }
const std::vector<KitHeadlessSoundEvent>& KitHeadlessSoundEvents() { return State().soundEvents; }

void KitHeadlessClearRecords() {
  kit::HeadlessState& state = State();
  // Locked because the sound side may append events from another thread.
  std::lock_guard lock(state.recordMutex);
  state.messageBoxes.clear();
  state.soundEvents.clear();
}

uint64_t KitHeadlessPresentCount() { return State().presents; }

void KitHeadlessWaitForLoads() { kit::WaitForLoadJobs(); }

const uint32_t* KitHeadlessFramePixels() {
  kit::HeadlessState& state = State();
  // Filled on demand so the returned pointer always covers a full screen, even if headless was
  // never enabled.
  if (state.frame.empty()) state.frame.assign(size_t(kit::kScreenWidth) * kit::kScreenHeight, 0xFF000000u);
  return state.frame.data();
}
