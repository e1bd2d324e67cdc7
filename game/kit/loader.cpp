// Background loading: a few worker threads that read and decode files while
// the game waits behind its loading screen; handles and whole-file reads;
// prefetching, which decodes files before they are asked for.
// A page has no threads: there the jobs wait in the queue and the web back
// end runs them on the game's thread, a few each frame (RunOneLoadJob).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "kit/loader.h"
#include "kit/session.h"

namespace kit {
namespace {

constexpr unsigned kMaxWorkers = 4;

struct LoaderPool {
  std::mutex mutex;
  std::condition_variable wake;   // workers: a job or stop
  std::condition_variable idle;   // waiters: no job queued or running
  std::condition_variable progress;   // waiters: a job ended
  uint64_t finished = 0;              // jobs ended so far
  struct Job {
    std::function<void()> run;
    uint64_t weight = 0;   // the file's size: what its decoding costs, roughly
    bool file = false;
    std::string path;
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

// A file decoded ahead of its requests. Each prefetch of the file counts one
// request to come; a request takes the result while the file is the one that
// was read, and the entry is forgotten once every request came.
struct Prefetched {
  enum class State { Queued, Running, Done } state = State::Queued;
  int requests = 0;           // still to come; 0: nobody wants it any more
  FileIdentity identity;      // of the bytes that were decoded
  PrefetchResult result;      // null for a file that failed to load
  // Requests that came while it was decoding: what each does with the result,
  // and the file each saw when it asked.
  std::vector<std::pair<FileIdentity, PrefetchAdopt>> waiting;
};

struct PrefetchTable {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<Prefetched>> files;
};

PrefetchTable& Prefetches() {
  static PrefetchTable& table = *new PrefetchTable;
  return table;
}

std::atomic<int32_t> nextHandle{1};
std::atomic<bool> asyncLoading{false};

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
    ++pool.finished;
    pool.progress.notify_all();
    if (pool.jobs.empty() && pool.running == 0) pool.idle.notify_all();
  }
}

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
  pool.jobs.insert(place, {std::move(job), weight, path != nullptr, path ? path : ""});
  // One more worker while there is queued work and room for it.
  const unsigned wanted = std::min(BackgroundThreadLimit(), kMaxWorkers);
  if (wanted == 0) return;   // run by RunOneLoadJob as the game waits
  size_t idleWorkers = pool.workers.size() - pool.running;
  if (pool.workers.size() < wanted && pool.jobs.size() > idleWorkers) {
    pool.workers.emplace_back(WorkerLoop);
  }
  pool.wake.notify_one();
}

bool RunOneLoadJob() { return RunOneLoadJob(nullptr); }

namespace {

// Takes the chosen job out of the queue and runs it on this thread; false
// when pick found none.
template <typename Pick>
bool RunQueued(Pick pick) {
  LoaderPool& pool = Pool();
  std::function<void()> job;
  {
    std::lock_guard lock(pool.mutex);
    auto chosen = pick(pool.jobs);
    if (chosen == pool.jobs.end()) return false;
    job = std::move(chosen->run);
    pool.jobs.erase(chosen);
    ++pool.running;
  }
  job();
  job = nullptr;
  std::lock_guard lock(pool.mutex);
  --pool.running;
  ++pool.finished;
  pool.progress.notify_all();
  if (pool.jobs.empty() && pool.running == 0) pool.idle.notify_all();
  return true;
}

}  // namespace

bool RunOneLoadJob(bool (*waiting)(const char* path)) { return RunOneLoadJob(waiting, nullptr); }

bool RunOneLoadJob(bool (*waiting)(const char* path), bool (*later)(const char* path)) {
  return RunQueued([waiting, later](std::deque<LoaderPool::Job>& jobs) {
    bool held = false;   // a job before this one waits for its file
    for (auto it = jobs.begin(); it != jobs.end(); ++it) {
      if (!it->file) return held ? jobs.end() : it;
      if (waiting && waiting(it->path.c_str())) {
        held = true;
      } else if (!later || !later(it->path.c_str())) {
        return it;
      }
    }
    return jobs.end();
  });
}

bool RunQueuedLoadJob(const std::string& path) {
  return RunQueued([&path](std::deque<LoaderPool::Job>& jobs) {
    return std::find_if(jobs.begin(), jobs.end(),
                        [&path](const LoaderPool::Job& job) { return job.file && job.path == path; });
  });
}

void WaitForLoadJobs() {
  if (BackgroundThreadLimit() == 0) {
    while (RunOneLoadJob()) {
    }
  }
  LoaderPool& pool = Pool();
  std::unique_lock lock(pool.mutex);
  pool.idle.wait(lock, [&] { return pool.jobs.empty() && pool.running == 0; });
}

bool WaitForLoadProgress(std::chrono::milliseconds most) {
  LoaderPool& pool = Pool();
  std::unique_lock lock(pool.mutex);
  if (pool.jobs.empty() && pool.running == 0) return false;
  if (BackgroundThreadLimit() == 0) {
    lock.unlock();
    std::this_thread::sleep_for(most);
    return true;
  }
  const uint64_t seen = pool.finished;
  pool.progress.wait_for(lock, most, [&] { return pool.finished != seen; });
  return true;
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
  {
    // Decodes nobody asked for are of no use either.
    PrefetchTable& table = Prefetches();
    std::lock_guard prefetchLock(table.mutex);
    table.files.clear();
  }
  std::lock_guard lock(pool.mutex);
  pool.stopping = false;
  asyncLoading = false;
  nextHandle = 1;
}

namespace {

FileIdentity IdentityFrom(const struct stat& info) {
  FileIdentity identity;
  if (!S_ISREG(info.st_mode)) return identity;
  identity.present = true;
  identity.device = uint64_t(info.st_dev);
  identity.inode = uint64_t(info.st_ino);
  identity.size = uint64_t(info.st_size);
  identity.modifiedSeconds = int64_t(info.st_mtim.tv_sec);
  identity.modifiedNanoseconds = int64_t(info.st_mtim.tv_nsec);
  return identity;
}

}  // namespace

FileIdentity IdentityOf(const char* path) {
  if (!path || !*path) return {};
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat info{};
  FileIdentity identity = fstat(fd, &info) == 0 ? IdentityFrom(info) : FileIdentity{};
  close(fd);
  return identity;
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>& out, size_t maxBytes,
                   FileIdentity* identity) {
  out.clear();
  if (identity) *identity = {};
  if (!path || !*path) return false;
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info{};
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            static_cast<uint64_t>(info.st_size) <= maxBytes;
  if (identity && ok) *identity = IdentityFrom(info);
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

void Prefetch(const std::string& name, const char* path, PrefetchDecode decode) {
  PrefetchTable& table = Prefetches();
  std::shared_ptr<Prefetched> entry;
  {
    std::lock_guard lock(table.mutex);
    std::shared_ptr<Prefetched>& slot = table.files[name];
    if (slot) {
      ++slot->requests;   // decoded once for every request
      return;
    }
    slot = entry = std::make_shared<Prefetched>();
    entry->requests = 1;
  }
  PostLoadJob([entry, decode = std::move(decode)] {
    PrefetchTable& table = Prefetches();
    {
      std::lock_guard lock(table.mutex);
      // Every request loaded the file its own way: nothing to decode.
      if (entry->requests == 0 && entry->waiting.empty()) return;
      entry->state = Prefetched::State::Running;
    }
    FileIdentity identity;
    PrefetchResult result = decode(identity);
    std::vector<std::pair<FileIdentity, PrefetchAdopt>> waiting;
    {
      std::lock_guard lock(table.mutex);
      entry->state = Prefetched::State::Done;
      entry->identity = identity;
      waiting.swap(entry->waiting);
      // Kept only for requests still to come.
      if (entry->requests > 0) entry->result = result;
    }
    for (auto& [seen, adopt] : waiting) {
      if (seen == identity) {
        adopt(true, result);
      } else {
        adopt(false, nullptr);   // replaced meanwhile: loaded afresh, here
      }
    }
  }, path);
}

size_t PrefetchesHeld() {
  PrefetchTable& table = Prefetches();
  std::lock_guard lock(table.mutex);
  return table.files.size();
}

void EndPrefetchGroup() {
  // A job without a file: what is posted later starts after what came before.
  PostLoadJob([] {});
}

PrefetchTaken TakePrefetch(const std::string& name, const char* path, bool mayWait,
                           const PrefetchAdopt& adopt) {
  PrefetchTable& table = Prefetches();
  {
    std::lock_guard lock(table.mutex);
    if (table.files.count(name) == 0) return PrefetchTaken::None;
  }
  // The file as it is now, looked at before the lock: a request reads no bytes.
  FileIdentity now = IdentityOf(path);
  PrefetchResult result;
  {
    std::lock_guard lock(table.mutex);
    auto found = table.files.find(name);
    if (found == table.files.end()) return PrefetchTaken::None;
    std::shared_ptr<Prefetched> entry = found->second;
    if (--entry->requests == 0) table.files.erase(found);
    if (entry->state != Prefetched::State::Done) {
      if (!mayWait) return PrefetchTaken::None;
      entry->waiting.emplace_back(now, adopt);
      return PrefetchTaken::Later;
    }
    if (entry->identity != now) return PrefetchTaken::None;
    result = entry->requests == 0 ? std::move(entry->result) : entry->result;
  }
  adopt(true, std::move(result));
  return PrefetchTaken::Now;
}

}  // namespace kit

int KitSetAsyncLoading(int on) {
  kit::asyncLoading = on != 0;
  return 0;
}

