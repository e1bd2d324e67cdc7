// The kit session: set-up values, KitInit and KitEnd, frames, and the choice
// of the back end they go to.
#include "kit/session.h"

#include "kit/backend.h"
#include "kit/draw/back_buffer.h"
#include "kit/input/input.h"
#include "kit/input/pointer_nav.h"
#include "kit/loader.h"
#include "kit/quit.h"
#include "kit/record.h"
#include "kit/sound/sound.h"

namespace kit {
namespace {

bool running = false;

}  // namespace

Settings& CurrentSettings() {
  static Settings settings;
  return settings;
}

bool Running() { return running; }

uint32_t NowTick() { return backend::Tick(); }

}  // namespace kit

int KitSetWindowIcon(int resourceId) {
  kit::CurrentSettings().iconId = resourceId;
  return resourceId == 101 ? 0 : -1;
}

int KitSetWindowTitle(const char* title) {
  if (!title) return -1;
  kit::CurrentSettings().title = title;
  return 0;
}

// The back buffer is always 1200 x 800 with 32-bit pixels; a 16-bit request is
// accepted and drawn in 32 bits, which shows the same colours or better.
int KitSetScreenMode(int width, int height, int colourBits, int) {
  if (width != kit::kScreenWidth || height != kit::kScreenHeight) return -1;
  return colourBits == 16 || colourBits == 24 || colourBits == 32 ? 0 : -1;
}

int KitSetLogFileOutput(int) { return 0; }   // the kit never writes a log file

namespace kit {
namespace {
std::string displayLostMessage = "ディスプレイとの接続が切れたため終了します。";
std::string windowSystemErrorMessage = "ウィンドウシステムがエラー（%s）を返したため終了します。";
}  // namespace

const std::string& DisplayLostMessage() { return displayLostMessage; }
const std::string& WindowSystemErrorMessage() { return windowSystemErrorMessage; }
}  // namespace kit

int KitSetQuitMessages(const char* displayLost, const char* windowSystemError) {
  if (!displayLost || !windowSystemError) return -1;
  kit::displayLostMessage = displayLost;
  kit::windowSystemErrorMessage = windowSystemError;
  return 0;
}

KitWindow KitGetMainWindow() {
  if (!kit::Running()) return nullptr;
  return kit::backend::Window();
}

int KitSetAllowSecondInstance(int allow) {
  kit::CurrentSettings().allowSecondInstance = allow != 0;
  return 0;
}

int KitSetRunWhileInactive(int run) {
  kit::CurrentSettings().runWhileInactive = run != 0;
  return 0;
}

int KitChangeWindowMode(int windowed) {
  kit::CurrentSettings().windowed = windowed != 0;
  return 0;
}

int KitInit() {
  if (kit::Running()) return -1;
  // Before SDL starts, which keeps a handler it finds in place.
  kit::WatchQuitSignals();
  kit::ResetFrames();
  if (!kit::backend::Init(kit::CurrentSettings())) return -1;
  if (!kit::SoundStartup(kit::backend::OpensAudioDevice())) {
    kit::backend::End();
    return -1;
  }
  kit::running = true;
  kit::RecordStart(kit::backend::Tick(), kit::backend::FrameMs());
  return 0;
}

// Waits for the background loads, frees everything and puts every set-up
// value back to its default, so the kit can be started again.
int KitEnd() {
  kit::RecordStop(kit::NowTick());
  kit::StopLoaders();
  kit::SoundShutdown();
  kit::ImagesReset();
  if (kit::Running()) kit::backend::End();
  kit::running = false;
  kit::CurrentSettings() = {};
  kit::InputReset();
  kit::ResetFrames();
  kit::ForgetQuitRequest();
  return 0;
}

int KitSetDepthBufferUse(int use) { return use == 0 ? 0 : -1; }

int KitSetDrawTarget(int32_t target) { return target == kKitBackBuffer ? 0 : -1; }

int KitPresentFrame() {
  if (!kit::Running()) return -1;
  // On top of everything the game drew, while keys or a pad move the pointer.
  kit::NavDrawMarker(kit::ThePointerNav());
  const kit::FrameDamage damage = kit::FinishFrame();
  int result = kit::backend::Present(kit::BackBuffer(), damage);
  if (result != 0) kit::FramePresentFailed();
  return result;
}

int KitPumpMessages() {
  if (!kit::Running()) return -1;
  // A quit signal ends the game as a closed window does, and is recorded so.
  int result = kit::QuitRequested() ? 1 : kit::backend::Pump();
  // Every change of the input state happens in a pump.
  kit::RecordPump(kit::NowTick(), result != 0);
  return result;
}

const uint32_t* KitBackBufferPixels() { return kit::BackBuffer(); }
