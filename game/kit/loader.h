// The background loaders: jobs that read and decode files while the game
// runs, and prefetching, which decodes files before they are asked for.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

// Runs job on the background loaders (KitEnd drops the jobs not yet started
// and waits for the running ones). Queued file jobs start largest file
// first, so the last to finish is a small one and no core idles while another
// works through a big picture; `path` is the file the job reads, if any. A
// job without a file starts after everything posted before it and before
// everything posted after it.
void PostLoadJob(std::function<void()> job, const char* path = nullptr);

// Which file a path named when it was read: a file replaced, rewritten or
// touched since has another identity. Not present: missing, not a regular
// file, or not to be opened.
struct FileIdentity {
  bool present = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const char* path);

// Reads a whole file; false when it is missing, unreadable or over maxBytes.
// identity, when given, is the file that was opened (not present when none was).
bool ReadWholeFile(const char* path, std::vector<uint8_t>& out, size_t maxBytes,
                   FileIdentity* identity = nullptr);

void WaitForLoadJobs();
bool LoadJobsInFlight();
// Waits until a background load ends, or for most at the longest; false at
// once when none is queued or running.
bool WaitForLoadProgress(std::chrono::milliseconds most);
void StopLoaders();                 // drops queued loads, waits for running ones,
                                    // ends the worker threads, and starts
                                    // handles and the async flag afresh
bool RunOneLoadJob();               // runs the next queued load on this thread;
                                    // false when none is queued (the web has
                                    // no loader threads)
// The same, passing over the loads whose file is still on its way (waiting
// answers true for its path); a job without a file waits for those before
// it. False when none of the queued ones can run yet.
bool RunOneLoadJob(bool (*waiting)(const char* path));
// The same, passing over the loads that later answers true for too (they
// count as done already, and may wait for the others); those hold back no
// job without a file.
bool RunOneLoadJob(bool (*waiting)(const char* path), bool (*later)(const char* path));
// Runs the first queued load of the file at path now, on this thread, ahead
// of the others; false when none is queued. Only where no loader threads run.
bool RunQueuedLoadJob(const std::string& path);

// Prefetching: a file decoded on the loaders before it is asked
// for, so that its requests find it done. A request that comes while it is
// still queued or decoding waits for it as for any background load; one that
// finds the file changed since it was read loads it afresh. A failure is a
// result too (null): the request fails as its own load would have.
using PrefetchResult = std::shared_ptr<const void>;
// Reads and decodes the file, setting identity to the file the bytes came from.
using PrefetchDecode = std::function<PrefetchResult(FileIdentity& identity)>;
// What a request does with the result: adopted, or (adopted false, on a
// loader) the file changed and must be loaded afresh there.
using PrefetchAdopt = std::function<void(bool adopted, PrefetchResult result)>;
enum class PrefetchTaken {
  None,    // nothing to adopt: load as without prefetching
  Now,     // adopt has been called
  Later,   // adopt will be called on a loader when the decode ends
};
// Queues the decode under a name (the kind, the path and whatever else the
// result depends on). Each call counts one request to come; a file already
// queued under the name is decoded once for all of them.
void Prefetch(const std::string& name, const char* path, PrefetchDecode decode);
// Files prefetched after this start after those prefetched before.
void EndPrefetchGroup();
// A request of the file at path: takes the prefetched result of name. Unless
// mayWait, only a decode already done is taken (a request that must have its
// answer at once); one still under way is left to finish for nobody.
PrefetchTaken TakePrefetch(const std::string& name, const char* path, bool mayWait,
                           const PrefetchAdopt& adopt);
// Files prefetched whose requests have not all come.
size_t PrefetchesHeld();

}  // namespace kit
