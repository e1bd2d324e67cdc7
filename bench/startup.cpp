// Start-up: from process start to the first title frame presented, with the
// delivered assets, each run in a fresh process. The program starts itself
// again for every run and passes the moment before the fork, so the time
// includes exec, dynamic linking and static initialisation.
//
// Two clocks: "virtual" is the headless driver as the tests use it (presents
// cost no real time), "real" paces the presents to 60 a second by sleeping, as
// the SDL back end does, so the loading bar waits in real time while the
// workers decode. With a display (DISPLAY set, e.g. under Xvfb) a third kind,
// "window", runs the real SDL back end: exec to the first title frame in the
// window (seen in the back buffer, presented at the end of that same frame). Each scene loader's share is measured, and the process's CPU
// time over the loaders' wall time shows how many cores the decoding kept busy.
//
// Beside it, from the same run: decoding every delivered picture with libpng
// (the kit's reference path) and every effect with mpg123, once each, in one
// thread: the floor start-up is held against. It runs in this process, round
// after round; the same decode timed in a fresh process is shown beside it.
#include <SDL.h>
#include <mpg123.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/entry.h"
#include "bench_util.h"
#include "kit/headless/headless.h"
#include "kit/draw/pixels.h"
#include "kit/loader.h"
#include "kit/kit.h"
#include "play/game_scene.h"
#include "scores/hiscore_scene.h"
#include "shell/system.h"
#include "support/test_support.h"
#include "title/title_scene.h"

namespace {

double MonotonicMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

double CpuMicroseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

size_t ThreadCount() {
  size_t count = 0;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
       !error && it != std::filesystem::directory_iterator(); ++it) {
    ++count;
  }
  return count;
}

// CPU time of every thread but the main one, in microseconds each.
std::vector<double> OtherThreadsCpu() {
  std::vector<double> times;
  std::error_code error;
  long ticks = sysconf(_SC_CLK_TCK);
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
       !error && it != std::filesystem::directory_iterator(); ++it) {
    if (it->path().filename() == std::to_string(getpid())) continue;
    std::ifstream stat(it->path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the command name, which is in parentheses.
    size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::atof(field.c_str());
      if (i == 15) stime = std::atof(field.c_str());
    }
    times.push_back((utime + stime) * 1e6 / double(ticks));
  }
  return times;
}

// A title frame fills the screen; the loading screens are black above the bar.
bool LooksLikeTitle(const uint32_t* frame) {
  size_t lit = 0, sampled = 0;
  for (size_t i = 0; i < size_t(1200) * 750; i += 97, ++sampled) lit += (frame[i] & 0xFFFFFFu) != 0;
  return lit * 2 > sampled;
}

int Child(bool realTime, bool window, double forkedAt) {
  double start = MonotonicMicroseconds();
  std::printf("exec %.1f\n", start - forkedAt);

  KitHeadlessConfig config;
  config.frameMs = 16;
  if (!window) KitHeadlessEnable(config);
  // The real back end has no present hook: a watcher looks at the back buffer
  // and closes the window once the title is in it.
  std::atomic<bool> watching{window};
  std::thread watcher;
  if (window) {
    watcher = std::thread([&] {
      while (watching) {
        const uint32_t* back = KitBackBufferPixels();
        if (KitGetMainWindow() && LooksLikeTitle(back)) {
          std::printf("first_title_frame %.1f\n", MonotonicMicroseconds() - forkedAt);
          SDL_Event quit{};
          quit.type = SDL_QUIT;
          SDL_PushEvent(&quit);
          return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
  }
  size_t maxThreads = ThreadCount();
  auto nextPresent = std::chrono::steady_clock::now();
  bool titleShown = false;
  KitHeadlessOnPresent([&](uint64_t) {
    maxThreads = std::max(maxThreads, ThreadCount());
    if (realTime) {
      nextPresent += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(nextPresent);
    }
    if (!titleShown && LooksLikeTitle(KitHeadlessFramePixels())) {
      titleShown = true;
      std::printf("first_title_frame %.1f\n", MonotonicMicroseconds() - forkedAt);
      KitHeadlessCloseWindow();
    }
  });

  SystemContext context;
  TitleScene title(context);
  HiScoreScene table(context);
  GameScene game(context);
  double cpuBefore = CpuMicroseconds();
  double t0 = MonotonicMicroseconds();
  if (!InitSystem(context)) {
    watching = false;
    if (watcher.joinable()) watcher.join();
    return 1;
  }
  PrefetchScenes(title, table, game);
  double t1 = MonotonicMicroseconds();
  if (!LoadTitleScene(title)) return 1;
  double t2 = MonotonicMicroseconds();
  if (!LoadHiScoreScene(table)) return 1;
  double t3 = MonotonicMicroseconds();
  if (!LoadGameScene(game)) return 1;
  double t4 = MonotonicMicroseconds();
  double cpuLoading = CpuMicroseconds() - cpuBefore;
  // The loaders' workers: how many did work, and how much.
  std::vector<double> workers = OtherThreadsCpu();
  int busyWorkers = 0;
  double workerCpu = 0;
  for (double time : workers) {
    busyWorkers += time >= 20000;
    workerCpu += time;
  }
  RunTitleScene(title);
  if (window) {
    watching = false;
    watcher.join();
    titleShown = true;
  }
  if (!titleShown) return 1;
  std::printf("init %.1f\ntitle_loader %.1f\ntable_loader %.1f\ngame_loader %.1f\n", t1 - t0,
              t2 - t1, t3 - t2, t4 - t3);
  std::printf("loading_cores %.3f\nthreads %zu\n", cpuLoading / (t4 - t1), maxThreads);
  std::printf("busy_workers %d\nworker_cpu %.1f\n", busyWorkers, workerCpu);
  std::fflush(stdout);
  KitHeadlessOnPresent(nullptr);
  ReleaseGameScene(game);
  KitEnd();
  KitHeadlessDisable();
  return 0;
}

// Reads and decodes the delivered pictures with libpng and the effects with
// mpg123, one after another; milliseconds of wall time, or -1 on a failure.
double ReferenceDecodeMs(const std::filesystem::path& folder) {
  double start = MonotonicMicroseconds();
  for (const auto& entry : std::filesystem::directory_iterator(folder / "img")) {
    if (entry.path().extension() != ".png") continue;
    std::vector<uint8_t> bytes;
    kit::Pixels pixels;
    if (!kit::ReadWholeFile(entry.path().c_str(), bytes, kit::kMaxImageFileBytes) ||
        !kit::DecodePngWithLibpng(bytes.data(), bytes.size(), pixels)) {
      return -1;
    }
  }
  std::vector<unsigned char> pcm(1 << 16);
  for (const auto& entry : std::filesystem::directory_iterator(folder / "se")) {
    if (entry.path().extension() != ".mp3") continue;
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (!handle || mpg123_open(handle, entry.path().c_str()) != MPG123_OK) return -1;
    size_t done = 0;
    int result;
    while ((result = mpg123_read(handle, pcm.data(), pcm.size(), &done)) == MPG123_OK ||
           result == MPG123_NEW_FORMAT) {
    }
    mpg123_close(handle);
    mpg123_delete(handle);
    if (result != MPG123_DONE) return -1;
  }
  return (MonotonicMicroseconds() - start) / 1000;
}

// One run in a fresh process; its figures by name.
std::map<std::string, double> Run(const char* kind) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  std::string forkedAt = std::to_string(MonotonicMicroseconds());
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    execl("/proc/self/exe", "bench_startup", "--child", kind, forkedAt.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  std::string output;
  char buffer[512];
  ssize_t got;
  while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) output.append(buffer, size_t(got));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::map<std::string, double> figures;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return figures;
  char name[64];
  double value;
  for (const char* line = output.c_str(); std::sscanf(line, "%63s %lf", name, &value) == 2;) {
    figures[name] = value;
    line = std::strchr(line, '\n');
    if (!line) break;
    ++line;
  }
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0 && std::strcmp(argv[2], "reference") == 0) {
    double ms = ReferenceDecodeMs(".");
    std::printf("reference_decode %.3f\n", ms);
    return ms < 0 ? 1 : 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
    return Child(std::strcmp(argv[2], "virtual") != 0, std::strcmp(argv[2], "window") == 0,
                 std::atof(argv[3]));
  }
  int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  TempPlayerDir dir;
  dir.StageDeliveredAssets();

  const char* names[] = {"exec", "init", "title_loader", "table_loader", "game_loader",
                         "first_title_frame", "worker_cpu", "loading_cores", "threads",
                         "busy_workers"};
  std::vector<const char*> kinds = {"virtual", "real"};
  const char* display = std::getenv("DISPLAY");
  if (display && *display) {
    kinds.push_back("window");
    // The game's second-instance lock must not meet a game running elsewhere.
    std::filesystem::path runtime = dir.path() / "run";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  std::vector<double> references;
  for (int round = 0; round < rounds; ++round) {
    double ms = ReferenceDecodeMs(dir.path());
    if (ms < 0) {
      std::fprintf(stderr, "bench_startup: the delivered assets did not decode\n");
      return 1;
    }
    references.push_back(ms);
  }
  double reference = bench::Median(references);
  bench::Report("startup.reference_decode", reference, "ms (libpng and mpg123, one thread)");
  // The same decode in a fresh process, as start-up has it: no memory of
  // earlier rounds to reuse. For comparison only; the goal is against the one above.
  std::vector<double> fresh;
  for (int round = 0; round < rounds; ++round) {
    std::map<std::string, double> figures = Run("reference");
    if (figures.count("reference_decode") == 0) {
      std::fprintf(stderr, "bench_startup: the delivered assets did not decode\n");
      return 1;
    }
    fresh.push_back(figures["reference_decode"]);
  }
  bench::Report("startup.reference_decode_fresh_process", bench::Median(fresh),
                "ms (the same, in a fresh process each round)");
  for (const char* kind : kinds) {
    std::map<std::string, std::vector<double>> runs;
    for (int round = 0; round < rounds; ++round) {
      std::map<std::string, double> figures = Run(kind);
      if (figures.count("first_title_frame") == 0) {
        std::fprintf(stderr, "bench_startup: a run did not reach the title\n");
        return 1;
      }
      for (auto& [name, value] : figures) runs[name].push_back(value);
    }
    std::string prefix = std::string("startup.") + kind + ".";
    double total = bench::Median(runs["first_title_frame"]);
    for (const char* name : names) {
      double median = bench::Median(runs[name]);
      std::string unit = std::strcmp(name, "loading_cores") == 0 ? "cores (CPU time / wall time)"
                         : std::strcmp(name, "threads") == 0 ? "threads at most"
                         : std::strcmp(name, "busy_workers") == 0 ? "workers with 20 ms of CPU or more"
                                                                  : "ms";
      bool isTime = unit == "ms";
      bench::Report(prefix + name, isTime ? median / 1000 : median, unit.c_str());
      if (std::strcmp(name, "first_title_frame") == 0 && reference > 0) {
        bench::Report(prefix + "over_reference_decode", median / 1000 / reference,
                      "x the one-thread libpng and mpg123 decode");
      }
      bool share = isTime && std::strcmp(name, "first_title_frame") != 0 &&
                   std::strcmp(name, "worker_cpu") != 0;
      if (share && total > 0) {
        bench::Report(prefix + name + "_share", 100 * median / total, "%");
      }
    }
  }
  return 0;
}
