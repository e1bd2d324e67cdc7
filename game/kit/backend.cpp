// The one place that knows which back end is in use: the one KitInit
// started, or before it the one it would start.
#include "kit/backend.h"

#include "kit/headless/headless.h"

namespace kit::backend {
namespace {

// Unchosen holds before Init succeeds and again after End.
enum class Slot { Unchosen, Platform, Headless };
Slot started = Slot::Unchosen;

// Once a slot is started, calls stay with it even if KitHeadlessEnabled() later answers otherwise;
// while none is, they follow what it answers now.
bool UseHeadless() { return started == Slot::Unchosen ? KitHeadlessEnabled() : started == Slot::Headless; }

}  // namespace

bool Init(const Settings& settings) {
  const bool headless = KitHeadlessEnabled();
  // The setting is read once, so the slot started and the slot recorded agree; on failure started
  // is left as it was and false is returned.
  if (!(headless ? headless::Init(settings) : platform::Init(settings))) return false;
  started = headless ? Slot::Headless : Slot::Platform;
  return true;
}

void End() {
  // Ending with nothing started does nothing; afterwards started is Unchosen again, so the next
  // Init may pick the other slot.
  if (started == Slot::Unchosen) return;
  UseHeadless() ? headless::End() : platform::End();
  started = Slot::Unchosen;
}

// Each forwarder below picks its slot through UseHeadless, so it reaches the same slot End would
// close.
int Present(const uint32_t* pixels, const FrameDamage& damage) {
  return UseHeadless() ? headless::Present(pixels, damage) : platform::Present(pixels, damage);
}

int Pump() { return UseHeadless() ? headless::Pump() : platform::Pump(); }

void* Window() { return UseHeadless() ? headless::Window() : platform::Window(); }

void ShowMessageBox(const char* caption, const char* text) {
  UseHeadless() ? headless::ShowMessageBox(caption, text) : platform::ShowMessageBox(caption, text);
}

uint32_t Tick() { return UseHeadless() ? headless::Tick() : platform::Tick(); }

void Sleep(uint32_t milliseconds) {
  UseHeadless() ? headless::Sleep(milliseconds) : platform::Sleep(milliseconds);
}

int LetterScanCode(uint32_t virtualKey) {
  return UseHeadless() ? headless::LetterScanCode(virtualKey) : platform::LetterScanCode(virtualKey);
}

uint32_t FrameMs() { return UseHeadless() ? headless::FrameMs() : platform::FrameMs(); }

bool OpensAudioDevice() { return UseHeadless() ? headless::OpensAudioDevice() : platform::OpensAudioDevice(); }

}  // namespace kit::backend
