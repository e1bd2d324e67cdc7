// The least a windowed SDL2 program drawing at 60 frames per second can cost:
// a 1200 x 800 window whose renderer is cleared and presented each frame,
// paced by the clock as the game paces its frames. tools/idle_cpu.sh measures
// it beside the game's title menu. Runs until closed or killed.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <thread>

int main() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bench_bare_sdl: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("bare SDL loop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        1200, 800, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  if (!renderer) {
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
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    next += kFrame;
    auto now = Clock::now();
    if (next > now) std::this_thread::sleep_for(next - now);
    if (next < now) next = now + kFrame;
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
