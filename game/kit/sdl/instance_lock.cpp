// The second-instance lock: an flock on a file named after the window title,
// in the user's runtime folder, else a folder of our own under the temporary
// directory, else one in the user's cache folder. None of them depends on the
// current folder, so copies started anywhere find the same lock. The kernel
// drops the lock with the last open descriptor, so it dies with its process
// however that ends.
//
// A file can be deleted under a running game, and a copy started afterwards
// would lock a new file of the same name. So the lock is held twice: the
// flock, and a socket in the abstract namespace, which no file operation can
// remove, bound to a name made from the user and the lock file's path. The
// kernel frees that name, too, with its process. Abstract names are open to
// every user, so a name held by someone else's process (found by asking the
// holder who it is) does not count; the flock then decides alone.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "kit/sdl/sdl.h"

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

// The socket held beside each lock file's descriptor.
std::vector<std::pair<int, int>> heldSockets;

// An address in the abstract namespace for the lock file at `path`.
sockaddr_un AbstractAddress(const std::string& path, socklen_t& length) {
  uint64_t hash = 0xcbf29ce484222325ull;   // FNV-1a
  for (unsigned char c : path) hash = (hash ^ c) * 0x100000001b3ull;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  int written = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "varnock-kit/%u/%016llx",
                              unsigned(geteuid()), static_cast<unsigned long long>(hash));
  length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(written));
  return address;
}

// Whether the process listening at the address belongs to this user. Each
// copy refused leaves a connection in the holder's queue, which nobody
// accepts; a queue full after thousands of them still reads as ours.
bool HeldByUs(const sockaddr_un& address, socklen_t length) {
  int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (probe < 0) return false;
  bool ours = false;
  if (connect(probe, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
    ucred holder{};
    socklen_t size = sizeof holder;
    ours = getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &holder, &size) == 0 && holder.uid == geteuid();
  } else {
    ours = errno == EAGAIN;
  }
  close(probe);
  return ours;
}

// Binds the abstract name of the lock file at `path`: a socket descriptor,
// -1 when a process of this user holds the name already, -2 when it cannot
// be had for another reason (then only the flock guards).
int BindAbstract(const std::string& path) {
  socklen_t length = 0;
  sockaddr_un address = AbstractAddress(path, length);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -2;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && listen(fd, SOMAXCONN) == 0) return fd;
  bool taken = errno == EADDRINUSE;
  close(fd);
  return taken && HeldByUs(address, length) ? -1 : -2;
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
  int held = BindAbstract(path);
  if (held == -1) {
    close(fd);
    return -1;
  }
  if (held >= 0) heldSockets.emplace_back(fd, held);
  return fd;
}

void ReleaseInstanceLock(int fd) {
  if (fd < 0) return;
  close(fd);   // the file stays; only the lock matters
  for (auto it = heldSockets.begin(); it != heldSockets.end(); ++it) {
    if (it->first != fd) continue;
    close(it->second);
    heldSockets.erase(it);
    break;
  }
}

}  // namespace kit
