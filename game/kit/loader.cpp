// Background loading: a few worker threads that read and decode files while
// the game waits behind its loading screen; handles and whole-file reads.
// A page has no threads: there the jobs wait in the queue and the web back
// end runs them on the game's thread, a few each frame (RunOneLoadJob).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "kit/kit_core.h"

namespace kit {
namespace {

#ifndef __EMSCRIPTEN__
constexpr unsigned kMaxWorkers = 4;
#endif

struct LoaderPool {
  std::mutex mutex;
  std::condition_variable wake;   // workers: a job or stop
  std::condition_variable idle;   // waiters: no job queued or running
  struct Job {
    std::function<void()> run;
    uint64_t weight = 0;   // the file's size: what its decoding costs, roughly
    bool file = false;
  };
  std::deque<Job> jobs;
  std::vector<std::thread> workers;
  unsigned running = 0;
  bool stopping = false;
};

// Never destroyed: a process may end through exit() from any thread (Xlib
// does so when the display goes away) while workers still run, and
// destroying joinable threads would abort it instead of letting it end.
LoaderPool& Pool() {
  static LoaderPool& pool = *new LoaderPool;
  return pool;
}

std::atomic<int32_t> nextHandle{1};
std::atomic<bool> asyncLoading{false};

#ifndef __EMSCRIPTEN__
void WorkerLoop() {
  LoaderPool& pool = Pool();
  std::unique_lock lock(pool.mutex);
  for (;;) {
    pool.wake.wait(lock, [&] { return pool.stopping || !pool.jobs.empty(); });
    if (pool.jobs.empty()) return;   // stopping with nothing left
    std::function<void()> job = std::move(pool.jobs.front().run);
    pool.jobs.pop_front();
    ++pool.running;
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
    --pool.running;
    if (pool.jobs.empty() && pool.running == 0) pool.idle.notify_all();
  }
}
#endif

}  // namespace

int32_t NewHandle() {
  int32_t handle = nextHandle.fetch_add(1);
  return handle;
}

bool AsyncLoadingOn() { return asyncLoading.load(); }

void PostLoadJob(std::function<void()> job, const char* path) {
  struct stat info{};
  uint64_t weight = path && stat(path, &info) == 0 ? uint64_t(info.st_size) : 0;
  LoaderPool& pool = Pool();
  std::lock_guard lock(pool.mutex);
  // A file's job goes ahead of the smaller files queued after the last job
  // without a file; those keep their place, so whatever is posted after one
  // still starts after it.
  auto place = pool.jobs.end();
  while (place != pool.jobs.begin()) {
    auto before = std::prev(place);
    if (!before->file || before->weight >= weight) break;
    place = before;
  }
  pool.jobs.insert(place, {std::move(job), weight, path != nullptr});
#ifndef __EMSCRIPTEN__
  // One more worker while there is queued work and room for it.
  unsigned wanted = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);
  size_t idleWorkers = pool.workers.size() - pool.running;
  if (pool.workers.size() < wanted && pool.jobs.size() > idleWorkers) {
    pool.workers.emplace_back(WorkerLoop);
  }
  pool.wake.notify_one();
#endif
}

bool RunOneLoadJob() {
  LoaderPool& pool = Pool();
  std::function<void()> job;
  {
    std::lock_guard lock(pool.mutex);
    if (pool.jobs.empty()) return false;
    job = std::move(pool.jobs.front().run);
    pool.jobs.pop_front();
    ++pool.running;
  }
  job();
  job = nullptr;
  std::lock_guard lock(pool.mutex);
  --pool.running;
  if (pool.jobs.empty() && pool.running == 0) pool.idle.notify_all();
  return true;
}

void WaitForLoadJobs() {
#ifdef __EMSCRIPTEN__
  while (RunOneLoadJob()) {
  }
#endif
  LoaderPool& pool = Pool();
  std::unique_lock lock(pool.mutex);
  pool.idle.wait(lock, [&] { return pool.jobs.empty() && pool.running == 0; });
}

bool LoadJobsInFlight() {
  LoaderPool& pool = Pool();
  std::lock_guard lock(pool.mutex);
  return !pool.jobs.empty() || pool.running != 0;
}

void StopLoaders() {
  LoaderPool& pool = Pool();
  std::vector<std::thread> workers;
  std::deque<LoaderPool::Job> dropped;
  {
    std::unique_lock lock(pool.mutex);
    // Loads nobody started are of no use to a kit that is ending; only the
    // running ones are waited for, so a game asked to quit while it loads
    // ends at once.
    dropped.swap(pool.jobs);
    pool.idle.wait(lock, [&] { return pool.running == 0; });
    pool.stopping = true;
    workers.swap(pool.workers);
  }
  dropped.clear();
  pool.wake.notify_all();
  for (std::thread& worker : workers) worker.join();
  std::lock_guard lock(pool.mutex);
  pool.stopping = false;
  asyncLoading = false;
  nextHandle = 1;
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>& out, size_t maxBytes) {
  out.clear();
  if (!path || !*path) return false;
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info{};
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            static_cast<uint64_t>(info.st_size) <= maxBytes;
  if (ok) {
    out.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < out.size()) {
      ssize_t got = read(fd, out.data() + done, out.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    ok = done == out.size();   // a file that shrank while read counts as unreadable
  }
  close(fd);
  if (!ok) out.clear();
  return ok;
}

}  // namespace kit

int KitSetAsyncLoading(int on) {
  kit::asyncLoading = on != 0;
  return 0;
}

int KitIsLoadPending(int32_t handle) {
  if (handle < 0) return -1;
  if (kit::ImageOwns(handle)) return kit::ImageLoadPending(handle);
  if (kit::SoundOwns(handle)) return kit::SoundLoadPending(handle);
  return -1;
}

void KitHeadlessWaitForLoads() { kit::WaitForLoadJobs(); }
