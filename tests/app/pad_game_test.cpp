// Whole games with no mouse, through the real SDL back end (its dummy video
// driver, in this process): one played with a virtual game controller
// plugged in after start-up, one with key events. A player on another thread
// starts a game from the title, walks the pointer along a right cut, places
// each point and confirms, lets the clock run out, leaves the table and the
// title. The recording then replays with varnock-replay to the same boards,
// score and score.dat.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/entry.h"
#include "kit/kit.h"
#include "kit/win32.h"
#include "play/game.h"
#include "play/game_scene.h"
#include "puzzle/cut_path.h"
#include "scores/hiscore_scene.h"
#include "support/cut_solver.h"
#include "support/test_support.h"
#include "title/title_scene.h"

// SDL 2.26 loses a virtual pad that is still attached when the game quits
// its joystick subsystem, with what SDL allocated for it: not ours to free.
// The leak checker leaves SDL's own allocations out in this program only;
// the kit's pad handling is leak-checked by kit_tests, whose pads detach.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2-2.0.so\n"; }

namespace {

using namespace std::chrono_literals;

enum class Move { Left, Right, Up, Down, Click, Confirm, Leave };

// What the player presses: pad buttons on a virtual controller, or keys.
struct Device {
  std::function<void(Move, bool)> set;
};

Device PadDevice(SDL_Joystick* pad) {
  return {[pad](Move move, bool down) {
    static constexpr int kButtons[] = {SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
                                       SDL_CONTROLLER_BUTTON_DPAD_UP,   SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                                       SDL_CONTROLLER_BUTTON_A,         SDL_CONTROLLER_BUTTON_Y,
                                       SDL_CONTROLLER_BUTTON_BACK};
    SDL_JoystickSetVirtualButton(pad, kButtons[int(move)], down ? 1 : 0);
  }};
}

Device KeyDevice() {
  return {[](Move move, bool down) {
    static constexpr SDL_Scancode kKeys[] = {SDL_SCANCODE_LEFT,   SDL_SCANCODE_RIGHT, SDL_SCANCODE_UP,
                                             SDL_SCANCODE_DOWN,   SDL_SCANCODE_RETURN, SDL_SCANCODE_Z,
                                             SDL_SCANCODE_ESCAPE};
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = kKeys[int(move)];
    SDL_PushEvent(&event);
  }};
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds most) {
  auto until = std::chrono::steady_clock::now() + most;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

struct Pointer {
  int x = 0;
  int y = 0;
};
Pointer Where() {
  Pointer p;
  KitGetMousePosition(&p.x, &p.y);
  return p;
}

// The player: runs beside the game, seeing what a player would see (the
// pointer, the board, which screen is up). Says what went wrong, if anything.
class Player {
 public:
  explicit Player(Device device) : device_(std::move(device)) {}

  std::string Play() {
    // The title's menu: the start item's centre, then a press.
    if (!WaitFor([] { return RunningTitle() && GetTickCount() - RunningTitle()->phaseStart > 1100; }, 30s)) {
      return "no title";
    }
    if (!WalkTo(440, 652)) return "the pointer did not reach the start item";
    Press(Move::Click);
    if (!WaitFor([] { return RunningGame() && RunningGame()->state->phase == GamePhase::Cutting; }, 20s)) {
      return "the start item started no game";
    }
    board_ = RunningGame()->scene->board;
    std::vector<LatticePoint> cut;
    if (!FindCut(board_, true, cut)) return "no right cut";
    for (const LatticePoint& point : cut) {
      if (!WalkTo(CellScreenX(point.column), CellScreenY(point.row))) return "the pointer went astray";
      size_t before = RunningGame()->state->cutPath.size();
      Press(Move::Click);
      if (!WaitFor([&] { return RunningGame() && RunningGame()->state->cutPath.size() == before + 1; }, 2s)) {
        return "a press placed no point";
      }
    }
    Press(Move::Confirm);
    if (!WaitFor([] { return RunningGame() && RunningGame()->state->score > 0; }, 2s)) {
      return "the confirmed cut scored nothing";
    }
    // The clock runs out; the table goes on with a press, the title ends with Back.
    if (!WaitFor([] { return RunningHiScoreScreen() != nullptr; }, 60s)) return "no table";
    if (!WaitFor([this] {
          Press(Move::Click);
          return RunningTitle() != nullptr;
        }, 20s)) {
      return "the table did not go on";
    }
    Press(Move::Leave);
    return "";
  }

  Board board_{};

 private:
  void Press(Move move) {
    device_.set(move, true);
    std::this_thread::sleep_for(70ms);
    device_.set(move, false);
    std::this_thread::sleep_for(50ms);
  }

  // One step at a time, each waiting for the pointer to arrive.
  bool WalkTo(int x, int y) {
    for (int steps = 0; steps < 30; ++steps) {
      Pointer now = Where();
      if (now.x == x && now.y == y) return true;
      Move move = now.x < x ? Move::Right : now.x > x ? Move::Left : now.y < y ? Move::Down : Move::Up;
      Press(move);
      WaitFor([&] { return Where().x != now.x || Where().y != now.y; }, 500ms);
    }
    return false;
  }

  Device device_;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Hex(const std::string& bytes) {
  std::string hex;
  char two[3];
  for (unsigned char byte : bytes) {
    std::snprintf(two, sizeof two, "%02x", byte);
    hex += two;
  }
  return hex;
}

struct NoMouseGame : ::testing::TestWithParam<bool> {};

TEST_P(NoMouseGame, PlaysARightCutAndReplaysAlike) {
  if (!std::filesystem::exists(SourcePath("assets/img/Fairy.png"))) GTEST_SKIP() << "assets not built";
  const bool pad = GetParam();
  TempPlayerDir player;
  player.StageDeliveredAssets();
  // A table of zeros, so the score goes in and the file is written.
  std::string zeros;
  for (int i = 0; i < 10; ++i) zeros += std::string("\x95\x3a\x6b\x00", 4);
  player.WriteFile("score.dat", zeros);
  player.WriteFile("start.dat", zeros);
  const std::string folder = player.path().string();
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // The dummy driver's window never has the focus, without which SDL drops pad events.
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  setenv("VARNOCK_RECORD", (folder + "/session.script").c_str(), 1);

  std::string trouble = "the game ended first";
  Board board{};
  std::thread driver([&] {
    SDL_Joystick* joystick = nullptr;
    if (pad) {
      // Plugged in once the game runs.
      WaitFor([] { return RunningTitle() != nullptr; }, 30s);
      SDL_VirtualJoystickDesc desc{};
      desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
      desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
      desc.naxes = SDL_CONTROLLER_AXIS_MAX;
      desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
      desc.name = "Test pad";
      int index = SDL_JoystickAttachVirtualEx(&desc);
      joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
      if (!joystick) {
        trouble = std::string("no virtual pad: ") + SDL_GetError();
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        return;
      }
      std::this_thread::sleep_for(300ms);
    }
    Player playing(pad ? PadDevice(joystick) : KeyDevice());
    trouble = playing.Play();
    board = playing.board_;
    if (joystick) SDL_JoystickClose(joystick);
    // A player who gave up closes the window.
    if (!trouble.empty()) {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
  });
  int status = VarnockMain();
  driver.join();
  unsetenv("VARNOCK_RECORD");
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS");
  ASSERT_EQ(trouble, "");
  EXPECT_EQ(status, 0);

  const std::string live = ReadAll(folder + "/score.dat");
  ASSERT_NE(live, zeros);
  std::string command = std::string(VARNOCK_BINARY_DIR) + "/tools/replay/varnock-replay '" + folder +
                        "/session.script' --scores '" + folder + "/start.dat' > '" + folder + "/replay.trace'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string trace = ReadAll(folder + "/replay.trace");
  std::string cells;
  for (int8_t cell : board) cells += char('0' + cell);
  EXPECT_NE(trace.find("\nboard " + cells + "\n"), std::string::npos) << "the live board " << cells;
  EXPECT_NE(trace.find(" score.dat " + Hex(live) + "\n"), std::string::npos) << trace.substr(trace.size() - 400);
  EXPECT_NE(trace.find("\nexit 0"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(PadAndKeys, NoMouseGame, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Pad" : "Keys"; });

}  // namespace
