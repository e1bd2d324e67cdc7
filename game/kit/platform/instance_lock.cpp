// The second-instance lock: an flock on a file named after the window title,
// in the user's runtime folder. The kernel drops the lock with the last open
// descriptor, so it dies with its process however that ends.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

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

}  // namespace

std::string InstanceLockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/' && PrivateFolder(runtime)) return runtime;
  // Fallback: a private folder of our own under the temporary directory.
  std::error_code ignored;
  std::string folder = (std::filesystem::temp_directory_path(ignored) /
                        ("varnock-kit-" + std::to_string(geteuid())))
                           .string();
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
  return PrivateFolder(folder) ? folder : std::string();
}

int AcquireInstanceLock(const std::string& title) {
  std::string folder = InstanceLockFolder();
  if (folder.empty()) return -1;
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
