// varnock-replay: runs the whole program, start-up to shutdown, under the
// headless driver with the input of a script (a recording made with
// VARNOCK_RECORD, or one written by hand) on the virtual clock, and prints
// what every presented frame shows, each generated board, every sound played
// or stopped, the score file's bytes when it is written and the exit status.
// The output depends on the script alone: the player's folder is made afresh
// from the delivered assets, and the loads are waited for at every loading
// frame, so however long they take, the same frames follow.
//
//   varnock-replay SCRIPT [--frames N] [--scores FILE] [--digests]
//
// --scores starts from that score file instead of the delivered one, as the
// recorded player's own folder did. --digests adds a line "TICK frame HASH"
// after each frame's: a digest of its pixels that another player of the same
// recording (the web page) can compute from its own picture and look up.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/entry.h"
#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "play/game.h"
#include "play/game_scene.h"
#include "play/hud.h"
#include "replay/script.h"
#include "scores/hiscore_scene.h"
#include "title/title_scene.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] = "usage: varnock-replay SCRIPT [--frames N] [--scores FILE] [--digests]";
constexpr uint64_t kMaxFrames = 1000000000;
constexpr size_t kMaxScriptBytes = size_t{256} << 20;

int Usage() {
  std::fprintf(stderr, "%s\n", kUsage);
  return 2;
}

int Refuse(const std::string& message) {
  std::fprintf(stderr, "varnock-replay: %s\n", message.c_str());
  return 2;
}

bool ReadFile(const char* path, std::string& text, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::string("cannot read ") + path + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  if (in.bad()) {
    error = std::string("cannot read ") + path;
    return false;
  }
  if (text.size() > kMaxScriptBytes) {
    error = std::string(path) + ": larger than 256 MiB";
    return false;
  }
  return true;
}

const char* PhaseName(GamePhase phase) {
  switch (phase) {
    case GamePhase::NewPuzzle:
      return "newpuzzle";
    case GamePhase::Cutting:
      return "cutting";
    case GamePhase::Answered:
      return "answered";
    case GamePhase::Finished:
      return "finished";
  }
  return "?";
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// Two 32-bit FNV-1a hashes with different starting values over the red,
// green and blue bytes of every pixel, row by row, as 16 hex digits. Cheap
// enough for a browser to compute from a canvas every frame.
std::string FrameDigest(const uint32_t* pixels) {
  uint32_t first = 2166136261u;
  uint32_t second = 0x9e3779b9u;
  for (size_t i = 0; i < size_t(1200) * 800; ++i) {
    for (int shift : {16, 8, 0}) {
      uint32_t byte = (pixels[i] >> shift) & 0xFF;
      first = (first ^ byte) * 16777619u;
      second = (second ^ byte) * 16777619u;
    }
  }
  char text[17];
  std::snprintf(text, sizeof text, "%08x%08x", first, second);
  return text;
}

std::vector<uint8_t> FileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Follows the program at each present: prints the frame, then gives the
// next frame its clock and input.
class Replay {
 public:
  Replay(const Script& script, uint64_t maxFrames, bool digests)
      : script_(script), maxFrames_(maxFrames), digests_(digests) {}

  void OnPresent(uint64_t count) {
    uint32_t tick = KitHeadlessTick();
    const GameRun* game = RunningGame();
    const TitleRun* title = RunningTitle();
    const HiScoreRun* table = RunningHiScoreScreen();
    if (game) NameGameSounds(*game->scene);
    if (title) soundNames_[title->scene->bgm] = "Title.ogg";
    PrintRecords();

    if (game) {
      PrintGame(tick, *game);
    } else if (title) {
      PrintTitle(tick, *title);
    } else if (table) {
      PrintTable(tick, *table);
    } else {
      Print(std::to_string(tick) + " loading");
    }
    if (digests_) Print(std::to_string(tick) + " frame " + FrameDigest(KitHeadlessFramePixels()));
    lastGame_ = game ? game->state : nullptr;
    lastTable_ = table;

    if (count >= maxFrames_) {
      KitHeadlessCloseWindow();
      return;
    }
    bool loading = !game && !title && !table;
    uint32_t frameMs = script_.frameMs;
    if (loading) {
      KitHeadlessWaitForLoads();
      if (script_.hasSeed) {
        // The loads took real time in the recorded run; here start-up ends
        // at the recorded seed tick, which the program then draws as its seed.
        frameMs = 0;
        if (SinceStart(script_, tick) < SinceStart(script_, script_.seed)) KitHeadlessSetTick(script_.seed);
      }
    }
    KitHeadlessSetFrameTime(frameMs);
    ApplyNextLine(KitHeadlessTick() + frameMs);
  }

  // Records left after the last frame (the music stopped on the way out).
  void Finish() { PrintRecords(); }

  const std::string& Output() const { return out_; }

 private:
  void Print(const std::string& line) {
    out_ += line;
    out_ += '\n';
  }

  void NameGameSounds(const GameScene& scene) {
    soundNames_[scene.correctSe] = "Correct.mp3";
    soundNames_[scene.errorSe] = "Error.mp3";
    soundNames_[scene.levelUpSe] = "LevelUp.mp3";
    soundNames_[scene.cancelSe] = "Cancel.mp3";
    soundNames_[scene.finishSe] = "Finish.mp3";
    soundNames_[scene.bgm] = "NormalPlay.ogg";
  }

  void PrintRecords() {
    const std::vector<KitHeadlessSoundEvent>& sounds = KitHeadlessSoundEvents();
    for (; soundsSeen_ < sounds.size(); ++soundsSeen_) {
      const KitHeadlessSoundEvent& event = sounds[soundsSeen_];
      if (event.type == KitHeadlessSoundEvent::Type::Volume) continue;
      auto name = soundNames_.find(event.handle);
      std::string what = name != soundNames_.end() ? name->second : "#" + std::to_string(event.handle);
      Print(std::to_string(event.tick) +
            (event.type == KitHeadlessSoundEvent::Type::Play ? " sound play " : " sound stop ") + what);
    }
    const std::vector<KitHeadlessMessageBox>& boxes = KitHeadlessMessageBoxes();
    for (; boxesSeen_ < boxes.size(); ++boxesSeen_) {
      Print(std::to_string(KitHeadlessTick()) + " message " + boxes[boxesSeen_].caption + ": " +
            boxes[boxesSeen_].text);
    }
  }

  void PrintGame(uint32_t tick, const GameRun& run) {
    const GameState& state = *run.state;
    // The phase leaves NewPuzzle only in the frame that generated a board.
    bool fresh = run.state != lastGame_ || lastPhase_ == GamePhase::NewPuzzle;
    if (fresh && state.phase != GamePhase::NewPuzzle) {
      std::string cells;
      for (int8_t cell : run.scene->board) cells += std::to_string(cell);
      Print("board " + cells);
    }
    lastPhase_ = state.phase;
    std::string path;
    for (const PathPoint& point : state.cutPath) {
      if (!path.empty()) path += '/';
      path += std::to_string(point.column) + "," + std::to_string(point.row);
    }
    if (path.empty()) path = "-";
    Print(std::to_string(tick) + " game " + PhaseName(state.phase) + " level=" + std::to_string(state.level) +
          " score=" + std::to_string(state.score) + " clock=" + std::to_string(state.remainingTime) +
          " bonus=" + std::to_string(state.bonusTime) + " path=" + path + " fairies=" +
          std::to_string(FairyRow(state.phase, state.phaseStartTick, state.answerRight, tick)));
  }

  void PrintTitle(uint32_t tick, const TitleRun& run) {
    const char* phase = run.choice != -1 ? "exit" : run.bgmStarted ? "menu" : "intro";
    int item = run.choice != -1 ? run.choice : run.bgmStarted ? HitTestTitleMenu() : -1;
    Print(std::to_string(tick) + " title " + phase + " item=" + (item == -1 ? "-" : std::to_string(item)));
  }

  void PrintTable(uint32_t tick, const HiScoreRun& run) {
    if (&run != lastTable_ && run.written) {
      Print(std::to_string(tick) + " score.dat " + Hex(FileBytes("score.dat")));
    }
    std::string line = std::to_string(tick) + " table";
    int rank = 0;
    for (int32_t entry : run.table) {
      line += ' ' + std::to_string(entry);
      if (entry > run.score) ++rank;
    }
    bool entered = run.score != -1 && rank < 10;
    Print(line + " rank=" + (entered ? std::to_string(rank) : "-"));
  }

  // One line a frame at most, so every state of the recording is seen by a
  // frame of its own, as it was in the recorded run.
  void ApplyNextLine(uint32_t nextTick) {
    if (nextLine_ >= script_.lines.size()) return;
    const ScriptLine& line = script_.lines[nextLine_];
    if (SinceStart(script_, line.tick) > SinceStart(script_, nextTick)) return;
    ++nextLine_;
    switch (line.kind) {
      case ScriptLine::Kind::Input:
        KitHeadlessSetMouse(line.x, line.y);
        KitHeadlessSetButtons(line.buttons);
        for (int code = 1; code < 256; ++code) {
          if (line.keys[size_t(code)] != keys_[size_t(code)]) KitHeadlessSetKey(code, line.keys[size_t(code)]);
        }
        keys_ = line.keys;
        break;
      case ScriptLine::Kind::Close:
      case ScriptLine::Kind::End:
        // A program still running when the recording ended is closed as its
        // window would be.
        KitHeadlessCloseWindow();
        break;
    }
  }

  const Script& script_;
  uint64_t maxFrames_;
  bool digests_;
  size_t nextLine_ = 0;
  std::bitset<256> keys_;
  std::map<int32_t, std::string> soundNames_;
  size_t soundsSeen_ = 0;
  size_t boxesSeen_ = 0;
  const GameState* lastGame_ = nullptr;
  GamePhase lastPhase_ = GamePhase::NewPuzzle;
  const HiScoreRun* lastTable_ = nullptr;
  std::string out_;
};

// A player's folder of its own: the delivered pictures, sounds, music and
// score file, no settings file (the default volumes).
bool MakePlayerFolder(const char* scores, fs::path& folder, std::string& error) {
  std::string pattern = (fs::temp_directory_path() / "varnock-replay-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    error = std::string("cannot make a temporary folder: ") + std::strerror(errno);
    return false;
  }
  folder = pattern;
  fs::path assets = VARNOCK_ASSETS_DIR;
  std::error_code failure;
  for (const char* name : {"img", "se", "bgm"}) {
    fs::create_directory_symlink(assets / name, folder / name, failure);
    if (failure) break;
  }
  if (failure) {
    error = "cannot stage the assets of " + assets.string() + ": " + failure.message();
    fs::remove_all(folder, failure);
    return false;
  }
  fs::path scoreFile = scores ? fs::path(scores) : assets / "score.dat";
  fs::copy_file(scoreFile, folder / "score.dat", failure);
  if (failure) {
    error = "cannot copy " + scoreFile.string() + ": " + failure.message();
    fs::remove_all(folder, failure);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* scriptPath = nullptr;
  const char* scores = nullptr;
  uint64_t maxFrames = kMaxFrames;
  bool digests = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0) {
      if (i + 1 >= argc) return Usage();
      const char* text = argv[++i];
      char* end = nullptr;
      errno = 0;
      unsigned long long frames = std::strtoull(text, &end, 10);
      if (*text < '0' || *text > '9' || *end != '\0' || errno != 0 || frames == 0 || frames > kMaxFrames) {
        return Usage();
      }
      maxFrames = frames;
    } else if (std::strcmp(argv[i], "--scores") == 0) {
      if (i + 1 >= argc || scores) return Usage();
      scores = argv[++i];
    } else if (std::strcmp(argv[i], "--digests") == 0) {
      digests = true;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf("%s\n", kUsage);
      return 0;
    } else if (!scriptPath && (argv[i][0] != '-' || argv[i][1] == '\0')) {
      scriptPath = argv[i];
    } else {
      return Usage();
    }
  }
  if (!scriptPath) return Usage();

  std::string text;
  std::string error;
  if (!ReadFile(scriptPath, text, error)) return Refuse(error);
  Script script;
  if (!ParseScript(text, script, error)) return Refuse(std::string(scriptPath) + ":" + error);

  fs::path folder;
  if (!MakePlayerFolder(scores, folder, error)) return Refuse(error);
  std::error_code ignored;
  fs::path previous = fs::current_path(ignored);
  fs::current_path(folder);

  Replay replay(script, maxFrames, digests);
  KitHeadlessEnable({.startTick = script.startTick, .frameMs = script.frameMs});
  KitHeadlessOnPresent([&replay](uint64_t count) { replay.OnPresent(count); });
  int status = VarnockMain();
  replay.Finish();
  KitHeadlessOnPresent(nullptr);
  KitHeadlessDisable();

  fs::current_path(previous, ignored);
  fs::remove_all(folder, ignored);
  std::fwrite(replay.Output().data(), 1, replay.Output().size(), stdout);
  std::printf("exit %d\n", status);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
