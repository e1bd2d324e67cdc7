// The least a windowed SDL2 program drawing at 60 frames per second can cost,
// in the two ways SDL offers: `bench_bare_sdl surface` updates the whole
// window surface each frame (SDL's software framebuffer, the kit's own
// path); `bench_bare_sdl` (or `renderer`) clears and presents a renderer
// (accelerated where SDL finds a driver: llvmpipe under Xvfb). Both make a
// 1200 x 800 window and are paced by the clock as the game paces its frames.
// tools/idle_cpu.sh measures them beside the game. Runs until closed or killed.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
  const bool surfaceLoop = argc > 1 && std::strcmp(argv[1], "surface") == 0;
  if (surfaceLoop) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bench_bare_sdl: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("bare SDL loop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        1200, 800, 0);
  SDL_Renderer* renderer = window && !surfaceLoop ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  SDL_Surface* surface = window && surfaceLoop ? SDL_GetWindowSurface(window) : nullptr;
  if (!renderer && !surface) {
    std::fprintf(stderr, "bench_bare_sdl: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  using Clock = std::chrono::steady_clock;
  constexpr auto kFrame = std::chrono::microseconds(16667);
  auto next = Clock::now();
  for (bool running = true; running;) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) running = running && event.type != SDL_QUIT;
    if (surfaceLoop) {
      surface = SDL_GetWindowSurface(window);
      if (surface) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_UpdateWindowSurface(window);
      }
    } else {
      SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
      SDL_RenderClear(renderer);
      SDL_RenderPresent(renderer);
    }
    next += kFrame;
    auto now = Clock::now();
    if (next > now) std::this_thread::sleep_for(next - now);
    if (next < now) next = now + kFrame;
  }
  if (renderer) SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
