// The second-instance lock: an flock on a file named after the window title,
// in the user's runtime folder, else a folder of our own under the temporary
// directory, else one in the user's cache folder. None of them depends on the
// current folder, so copies started anywhere find the same lock. The kernel
// drops the lock with the last open descriptor, so it dies with its process
// however that ends.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "kit/kit_core.h"

namespace kit {
namespace {

// A folder only this user can write to: the folder itself must not be a
// link, must belong to us and must not be writable by others.
bool PrivateFolder(const std::string& folder) {
  struct stat info{};
  if (lstat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 0022) == 0;
}

std::string LockFileName(const std::string& title) {
  std::string name;
  for (char c : title) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
    name += safe ? c : '_';
  }
  if (name.empty()) name.push_back('_');
  return name + ".instance.lock";
}

// Our own folder at path, made if missing; empty unless it is private.
std::string OwnFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
  return PrivateFolder(path) ? path : std::string();
}

// The user's cache folder: $XDG_CACHE_HOME, else .cache in the home folder
// ($HOME, else the password database's); relative names do not count.
std::string CacheFolder() {
  std::string folder;
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && *cache == '/') {
    folder = cache;
  } else {
    std::string home;
    if (const char* value = std::getenv("HOME")) {
      home = value;
    } else if (const passwd* entry = getpwuid(geteuid())) {
      home = entry->pw_dir ? entry->pw_dir : "";
    }
    if (home.empty() || home[0] != '/') return std::string();
    folder = home + "/.cache";
  }
  mkdir(folder.c_str(), 0700);   // made when missing, as any program would
  return folder;
}

}  // namespace

std::string InstanceLockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/' && PrivateFolder(runtime)) return runtime;
  const char* temporary = std::getenv("TMPDIR");
  std::string base = temporary && *temporary == '/' ? temporary : "/tmp";
  std::string folder = OwnFolder(base + "/varnock-kit-" + std::to_string(geteuid()));
  if (!folder.empty()) return folder;
  std::string cache = CacheFolder();
  if (cache.empty()) return std::string();
  return OwnFolder(cache + "/varnock-kit");
}

int AcquireInstanceLock(const std::string& title) {
  std::string folder = InstanceLockFolder();
  if (folder.empty()) return kNoLockFolder;
  std::string path = folder + "/" + LockFileName(title);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return -1;
  struct stat info{};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
      flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void ReleaseInstanceLock(int fd) {
  if (fd >= 0) close(fd);   // the file stays; only the lock matters
}

}  // namespace kit
