// The SDL2 back end: window, presentation, input events, message boxes.
#include <SDL.h>

#include "kit/kit_core.h"

namespace kit::sdl {

bool Init(const Settings&) { return false; }
void End() {}
int Present(const uint32_t*) { return -1; }
int Pump() { return -1; }
void* Window() { return nullptr; }
void ShowMessageBox(const char* caption, const char* text) {
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}

}  // namespace kit::sdl
