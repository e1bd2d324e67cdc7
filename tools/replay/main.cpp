// varnock-replay: runs the whole program, start-up to shutdown, under the
// headless driver with the input of a script (a recording made with
// VARNOCK_RECORD, or one written by hand) on the virtual clock, and prints
// what every presented frame shows, each generated board, every sound played
// or stopped, the score file's bytes when it is written and the exit status.
// The output depends on the script alone: the player's folder is made afresh
// from the delivered assets, and the loads are waited for at every loading
// frame, so however long they take, the same frames follow.
//
//   varnock-replay SCRIPT [--frames N] [--max-frames N] [--scores FILE] [--digests]
//
// --scores starts from that score file instead of the delivered one, as the
// recorded player's own folder did. --digests adds a line "TICK frame HASH"
// after each frame's: a digest of its pixels that another player of the same
// recording (the web page) can compute from its own picture and look up. The script is checked whole first, then
// read again as the replay goes on, and each line of the trace is written as
// its frame is presented, so neither the script nor the trace is ever held in
// memory. A script that would need more than --max-frames frames (ten million
// unless raised) is refused before it starts.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "app/entry.h"
#include "config/language.h"
#include "config/messages.h"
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

const char kUsage[] = "usage: varnock-replay SCRIPT [--frames N] [--max-frames N] [--scores FILE] [--digests]";
constexpr uint64_t kMaxFrames = 1000000000;
constexpr uint64_t kDefaultMaxFrames = 10000000;
// Loading frames, and the frames a program takes to end once its window closed.
constexpr uint64_t kSpareFrames = 1000;
constexpr size_t kReadSize = size_t{64} << 10;

int Usage() {
  std::fprintf(stderr, "%s\n", kUsage);
  return 2;
}

int Refuse(const std::string& message) {
  std::fprintf(stderr, "varnock-replay: %s\n", message.c_str());
  return 2;
}

// The script, read in pieces. A script that is not a regular file (a pipe,
// a device) is copied aside while it is checked, so it can be read again.
class ScriptSource {
 public:
  ~ScriptSource() {
    if (fd_ >= 0) close(fd_);
    if (copy_ >= 0) close(copy_);
  }

  bool Open(const char* path, std::string& error) {
    path_ = path;
    fd_ = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    struct stat info{};
    if (fd_ < 0 || fstat(fd_, &info) != 0) return Failed(error);
    if (S_ISDIR(info.st_mode)) {
      errno = EISDIR;
      return Failed(error);
    }
    if (!S_ISREG(info.st_mode)) {
      FILE* copy = std::tmpfile();
      if (!copy) return Failed(error, "cannot make a copy of ");
      copy_ = dup(fileno(copy));
      std::fclose(copy);
      if (copy_ < 0) return Failed(error, "cannot make a copy of ");
    }
    return true;
  }

  // Reads the whole script once with `parser`, which checks it; its lines
  // are let go as they come.
  bool Check(ScriptParser& parser, std::string& error) {
    std::string buffer(kReadSize, '\0');
    for (;;) {
      ssize_t got = read(fd_, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return Failed(error);
      if (got == 0) break;
      if (copy_ >= 0 && !WriteAll(copy_, buffer.data(), size_t(got))) return Failed(error, "cannot make a copy of ");
      bool good = parser.Feed(std::string_view(buffer.data(), size_t(got)));
      ScriptLine line;
      while (parser.Take(line)) {
      }
      if (!good) break;
    }
    if (!parser.Error().empty() || !parser.Finish()) {
      error = Printable(path_) + ":" + parser.Error();
      return false;
    }
    int from = copy_ >= 0 ? copy_ : fd_;
    if (lseek(from, 0, SEEK_SET) != 0) return Failed(error);
    return true;
  }

  // The next piece for the replay's own reading; empty at the end.
  std::string_view Next(std::string& buffer) {
    buffer.resize(kReadSize);
    int from = copy_ >= 0 ? copy_ : fd_;
    for (;;) {
      ssize_t got = read(from, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      return got <= 0 ? std::string_view() : std::string_view(buffer.data(), size_t(got));
    }
  }

 private:
  static bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
      ssize_t written = write(fd, data, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      data += written;
      size -= size_t(written);
    }
    return true;
  }

  bool Failed(std::string& error, const char* what = "cannot read ") {
    error = what + Printable(path_) + ": " + std::strerror(errno);
    return false;
  }

  std::string path_;
  int fd_ = -1;
  int copy_ = -1;
};

// The trace goes to standard output line by line. A write that fails (a full
// disk, a reader gone) is remembered, with its reason, and ends the replay.
class TraceOutput {
 public:
  void Line(const std::string& text) {
    if (failed_) return;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fputc('\n', stdout) == EOF) Fail();
  }
  void Flush() {
    if (!failed_ && std::fflush(stdout) != 0) Fail();
  }
  bool Failed() const { return failed_; }
  int Error() const { return error_; }

 private:
  void Fail() {
    failed_ = true;
    error_ = errno;
  }

  bool failed_ = false;
  int error_ = 0;
};

// The player's folder of the running replay.
fs::path playerFolder;

int CannotWrite(int error) {
  std::fprintf(stderr, "varnock-replay: cannot write the trace: %s\n", std::strerror(error));
  return 1;
}

// Ends the replay at once, the program under it still running: its player's
// folder goes, and the program with the process, as a killed game would.
void OutputLost(int error) {
  std::error_code ignored;
  if (!playerFolder.empty()) fs::remove_all(playerFolder, ignored);
  CannotWrite(error);
  std::_Exit(1);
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
  for (size_t i = 0; i < size_t(kKitScreenWidth) * kKitScreenHeight; ++i) {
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
  Replay(ScriptSource& source, const ScriptHeader& header, uint64_t maxFrames, bool digests, TraceOutput& out)
      : source_(source), script_(header), maxFrames_(maxFrames), digests_(digests), out_(out) {}

  void OnPresent(uint64_t count) {
    uint32_t tick = KitHeadlessTick();
    const GameRun* game = RunningGame();
    const TitleRun* title = RunningTitle();
    const HiScoreRun* table = RunningHiScoreScreen();
    if (game) NameGameSounds(*game->scene);
    if (title) soundNames_[title->scene->bgm] = "Title.ogg";
    // A board is made first thing in its frame, before any sound of that frame.
    if (game) PrintBoard(*game);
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
    lastPhase_ = game ? game->state->phase : GamePhase::NewPuzzle;
    lastTable_ = table;
    out_.Flush();
    // With the trace lost there is nothing left worth running for.
    if (out_.Failed()) OutputLost(out_.Error());

    if (count >= maxFrames_ || broken_) {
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

  // Set when the script read the second time is not what was checked (it
  // changed in between): the error line.
  const std::string& Broken() const { return brokenError_; }

 private:
  void Print(const std::string& line) { out_.Line(line); }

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
    // Printed records are let go, so a long replay does not gather them.
    KitHeadlessClearRecords();
    soundsSeen_ = 0;
    boxesSeen_ = 0;
  }

  void PrintBoard(const GameRun& run) {
    // The phase leaves NewPuzzle only in the frame that generated a board.
    bool fresh = run.state != lastGame_ || lastPhase_ == GamePhase::NewPuzzle;
    if (!fresh || run.state->phase == GamePhase::NewPuzzle) return;
    std::string cells;
    for (int8_t cell : run.scene->board) cells += std::to_string(cell);
    Print("board " + cells);
  }

  void PrintGame(uint32_t tick, const GameRun& run) {
    const GameState& state = *run.state;
    std::string path;
    for (const PathPoint& point : state.cutPath) {
      if (!path.empty()) path += '/';
      path += std::to_string(point.column) + "," + std::to_string(point.row);
    }
    if (path.empty()) path = "-";
    Print(std::to_string(tick) + " game " + PhaseName(state.phase) + " level=" + std::to_string(state.level) +
          " score=" + std::to_string(state.score) + " clock=" + std::to_string(state.remainingTime) +
          " bonus=" + std::to_string(state.bonusTime) + " path=" + path +
          " fairies=" + std::to_string(state.shown.fairyRow) + " banner=" + (state.shown.banner ? "1" : "0"));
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
    for (int32_t entry : run.table) line += ' ' + std::to_string(entry);
    Print(line + " rank=" + (run.rank != -1 ? std::to_string(run.rank) : "-"));
  }

  // One line a frame at most, so every state of the recording is seen by a
  // frame of its own, as it was in the recorded run.
  void ApplyNextLine(uint32_t nextTick) {
    if (!haveNext_ && !ReadNextLine()) return;
    const ScriptLine& line = next_;
    if (SinceStart(script_, line.tick) > SinceStart(script_, nextTick)) return;
    haveNext_ = false;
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

  // The script's next line, read as far as needed; false at its end.
  bool ReadNextLine() {
    while (!parser_.Take(next_)) {
      if (ended_) return false;
      std::string_view piece = source_.Next(buffer_);
      bool good = piece.empty() ? parser_.Finish() : parser_.Feed(piece);
      ended_ = piece.empty();
      if (!good) {
        brokenError_ = parser_.Error();
        broken_ = true;
        KitHeadlessCloseWindow();
        return false;
      }
    }
    haveNext_ = true;
    return true;
  }

  ScriptSource& source_;
  ScriptParser parser_;
  std::string buffer_;
  bool ended_ = false;
  bool broken_ = false;
  std::string brokenError_;
  ScriptLine next_;
  bool haveNext_ = false;
  ScriptHeader script_;
  uint64_t maxFrames_;
  bool digests_;
  std::bitset<256> keys_;
  std::map<int32_t, std::string> soundNames_;
  size_t soundsSeen_ = 0;
  size_t boxesSeen_ = 0;
  const GameState* lastGame_ = nullptr;
  GamePhase lastPhase_ = GamePhase::NewPuzzle;
  const HiScoreRun* lastTable_ = nullptr;
  TraceOutput& out_;
};

// A player's folder of its own: the delivered pictures, sounds, music and
// score file, no settings file (the default volumes).
bool MakePlayerFolder(const char* scores, fs::path& folder, std::string& error) {
  std::error_code failure;
  fs::path temporary = fs::temp_directory_path(failure);
  if (failure) {
    const char* variable = std::getenv("TMPDIR");
    error = "cannot make a temporary folder: TMPDIR " + Printable(variable ? variable : "") + " is not a folder";
    return false;
  }
  std::string pattern = (temporary / "varnock-replay-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    error = "cannot make a temporary folder in " + Printable(temporary.string()) + ": " + std::strerror(errno);
    return false;
  }
  folder = pattern;
  fs::path assets = VARNOCK_ASSETS_DIR;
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

// A count from 1 to kMaxFrames, or 0 for anything else.
uint64_t FrameCount(const char* text) {
  char* end = nullptr;
  errno = 0;
  unsigned long long frames = std::strtoull(text, &end, 10);
  if (*text < '0' || *text > '9' || *end != '\0' || errno != 0 || frames > kMaxFrames) return 0;
  return frames;
}


}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away is a failed write, said as such, not a silent death.
  signal(SIGPIPE, SIG_IGN);
  const char* scriptPath = nullptr;
  const char* scores = nullptr;
  uint64_t maxFrames = kMaxFrames;
  uint64_t frameLimit = kDefaultMaxFrames;
  bool digests = false;
  for (int i = 1; i < argc; ++i) {
    bool frames = std::strcmp(argv[i], "--frames") == 0;
    if (frames || std::strcmp(argv[i], "--max-frames") == 0) {
      if (i + 1 >= argc) return Usage();
      uint64_t count = FrameCount(argv[++i]);
      if (count == 0) return Usage();
      (frames ? maxFrames : frameLimit) = count;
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
  // With standard output closed, the first file opened would take its place.
  if (fcntl(STDOUT_FILENO, F_GETFD) == -1) return CannotWrite(EBADF);

  std::string error;
  ScriptSource source;
  ScriptParser check;
  if (!source.Open(scriptPath, error) || !source.Check(check, error)) return Refuse(error);
  ScriptHeader header = check.Header();
  // The session is replayed in the edition it was played in.
  std::string language = header.language.empty() ? std::string(kSourceLanguage) : header.language;
  std::vector<std::string> languages = AvailableLanguages();
  if (std::find(languages.begin(), languages.end(), language) == languages.end()) {
    return Refuse(Printable(scriptPath) + ": played in a language this program does not have (" + language + ")");
  }
  SetLanguage(language);
  // Each frame takes one line at most and moves the clock by one period.
  // --frames N stops it sooner.
  uint64_t needed = SinceStart(header, check.LastTick()) / header.frameMs + check.LineCount() + kSpareFrames;
  if (std::min(needed, maxFrames) > frameLimit) {
    return Refuse(Printable(scriptPath) + ": would take up to " + std::to_string(needed) +
                  " frames, more than --max-frames " + std::to_string(frameLimit));
  }

  fs::path folder;
  if (!MakePlayerFolder(scores, folder, error)) return Refuse(error);
  playerFolder = folder;
  std::error_code ignored;
  fs::path previous = fs::current_path(ignored);
  fs::current_path(folder);

  TraceOutput out;
  Replay replay(source, header, maxFrames, digests, out);
  KitHeadlessEnable({.startTick = header.startTick, .frameMs = header.frameMs});
  KitHeadlessOnPresent([&replay](uint64_t count) { replay.OnPresent(count); });
  int status = VarnockMain();
  replay.Finish();
  KitHeadlessOnPresent(nullptr);
  KitHeadlessDisable();

  fs::current_path(previous, ignored);
  fs::remove_all(folder, ignored);
  if (!replay.Broken().empty()) return Refuse(Printable(scriptPath) + ":" + replay.Broken() + " (the script changed)");
  out.Line("exit " + std::to_string(status));
  out.Flush();
  return out.Failed() ? CannotWrite(out.Error()) : 0;
}
