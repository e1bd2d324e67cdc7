/*
 * Opens existing files only when they are regular, writes buffers whole, and manages temporaries.
 * CreateLockedTemporary makes a new, randomly named file and holds an flock on it for as long as
 * it stays open. IsTemporaryName recognises exactly those names. RemoveUnlockedTemporaries deletes
 * the ones whose lock it can take, which are the ones no open writer still holds. SameFile guards
 * both lock steps, because between opening a name and locking it another process may have unlinked
 * or replaced the file.
 */
#include "careful_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>

namespace {

// Hex digits in each temporary name, giving 48 random bits; this must match the %012llx width and
// the 48-bit mask used when the name is made.
constexpr size_t kTemporaryDigits = 12;

}  // namespace

int OpenRegularFile(const char* path, int access) {
  // O_NONBLOCK keeps the open from waiting on a FIFO with no writer before fstat can reject it;
  // the flag is cleared again below so later reads and writes block normally.
  int fd = open(path, access | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  int flags = fcntl(fd, F_GETFL);
  // If F_GETFL fails, the descriptor stays non-blocking rather than the open failing.
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool WriteWhole(int fd, const void* bytes, size_t size) {
  const char* next = static_cast<const char*>(bytes);
  while (size > 0) {
    ssize_t written = write(fd, next, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Treating a zero-byte write as failure keeps the loop from spinning forever.
    if (written == 0) return false;
    next += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // Keeps "/name" from giving an empty folder.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool SameFile(int fd, const std::string& path) {
  struct stat opened, named;
  return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 &&
         opened.st_ino == named.st_ino && opened.st_dev == named.st_dev;
}

void RemoveUnlockedTemporaries(const std::string& folder,
                            const std::function<bool(std::string_view)>& isOurs) {
  DIR* directory = opendir(folder.c_str());
  if (!directory) return;
  while (const dirent* entry = readdir(directory)) {
    if (!isOurs(entry->d_name)) continue;
    std::string path = folder + "/" + entry->d_name;
    // O_NOFOLLOW skips a link that carries one of our names, and O_NONBLOCK keeps a FIFO from
    // stalling the scan.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat info;
    // A running writer holds its lock, so LOCK_NB fails and only abandoned temporaries go;
    // SameFile confirms the name still points at the file that was inspected and locked.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path)) {
      unlink(path.c_str());
    }
    close(fd);
  }
  closedir(directory);
}

int CreateLockedTemporary(const std::string& folder, std::string_view prefix, std::string_view suffix,
                          mode_t mode, std::string& path) {
  std::random_device device;
  // The process id in the high bits makes the seeds of two processes differ even when the device
  // yields the same value.
  std::mt19937_64 random(device() ^ (static_cast<uint64_t>(getpid()) << 32));
  for (int attempt = 0; attempt < 100; ++attempt) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%012llx", static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
    path = folder + "/" + std::string(prefix) + digits + std::string(suffix);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      // Only a name clash is retried; any other error, such as a missing folder, is returned at
      // once.
      if (errno != EEXIST) return -1;
      continue;
    }
    // Another write's clean-up may have removed it before the lock was taken.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path)) return fd;
    close(fd);
  }
  // After 100 clashes or lost locks, the failure is reported as a clash.
  errno = EEXIST;
  return -1;
}

bool IsTemporaryName(std::string_view name, std::string_view prefix, std::string_view suffix) {
  // The length must be exact: with a 3-character prefix and a 4-character suffix, only
  // 19-character names pass. The digits are lowercase because %llx prints lowercase.
  if (name.size() != prefix.size() + kTemporaryDigits + suffix.size() || name.substr(0, prefix.size()) != prefix ||
      name.substr(name.size() - suffix.size()) != suffix) {
    return false;
  }
  for (char c : name.substr(prefix.size(), kTemporaryDigits)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}
