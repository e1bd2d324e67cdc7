#include "scores/score_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/careful_files.h"
#include "scores/score_file_faults.h"

namespace {

constexpr const char* kScoreFileName = "score.dat";
// A new table is written to "<target>.new-<12 hex digits>" first.
constexpr std::string_view kTemporaryInfix = ".new-";
constexpr int kEntryCount = 10;
constexpr int kEntrySize = 4;
constexpr size_t kFileSize = kEntryCount * kEntrySize;

ScoreWriteStep faultStep = ScoreWriteStep::None;

bool Fails(ScoreWriteStep step) { return faultStep == step; }

int32_t Unmask(const unsigned char* bytes) {
  uint32_t raw = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                 static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return static_cast<int32_t>(raw ^ kScoreFileMask);
}

void Mask(int32_t value, unsigned char* bytes) {
  uint32_t raw = static_cast<uint32_t>(value) ^ kScoreFileMask;
  for (int i = 0; i < kEntrySize; ++i) bytes[i] = static_cast<unsigned char>(raw >> (8 * i));
}

// The file the new table replaces: score.dat itself, or the file a symbolic
// link named score.dat points to, so a player's link survives the rewrite.
bool ResolveTarget(std::string& target) {
  struct stat link;
  if (lstat(kScoreFileName, &link) != 0 || !S_ISLNK(link.st_mode)) {
    target = kScoreFileName;
    return true;
  }
  char* resolved = realpath(kScoreFileName, nullptr);
  if (!resolved) return false;
  target = resolved;
  free(resolved);
  return true;
}

std::string NameOf(const std::string& file) {
  size_t slash = file.rfind('/');
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

// The new file gets the old one's permission bits (and owner, where allowed);
// a table written where there was none gets what fopen would have given it.
void CopyAccess(int fd, const std::string& target) {
  struct stat old;
  if (stat(target.c_str(), &old) == 0) {
    fchmod(fd, old.st_mode & 07777);
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
      // Only root may hand the file back to its owner; the table is worth
      // keeping either way.
      int ignored = fchown(fd, old.st_uid, old.st_gid);
      (void)ignored;
    }
    return;
  }
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
}

// Removes what killed writes left beside the target: our own temporaries
// that no running write holds locked, and nothing else of the player's.
void RemoveStaleTemporaries(const std::string& target) {
  const std::string prefix = NameOf(target) + std::string(kTemporaryInfix);
  RemoveUnlockedTemporaries(FolderOf(target),
                            [&prefix](std::string_view name) { return IsTemporaryName(name, prefix, ""); });
}

// The old way, for a folder that takes no new file (read-only, or a sticky
// shared folder where the player may write score.dat but not replace it).
// The forty bytes go over the old ones in one write, and only then is a
// longer file cut, so a failure part-way rarely costs the old table.
bool RewriteInPlace(const std::string& target, const unsigned char* bytes) {
  int fd = OpenRegularFile(target.c_str(), O_WRONLY | O_NOFOLLOW);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < kFileSize) {
    ssize_t written = pwrite(fd, bytes + done, kFileSize - done, static_cast<off_t>(done));
    if (written < 0 && errno == EINTR) continue;
    ok = written > 0;
    if (ok) done += static_cast<size_t>(written);
  }
  ok = ok && ftruncate(fd, static_cast<off_t>(kFileSize)) == 0 && fsync(fd) == 0;
  return close(fd) == 0 && ok;
}

// Errors of making a file in a folder that refuses new entries to this user.
bool FolderRefuses(int error) { return error == EACCES || error == EPERM || error == EROFS; }

void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

// Anything but a regular file (a FIFO, a device, a folder) is unreadable: a
// FIFO with no writer would otherwise hold the game for ever.
bool ReadScores(ScoreTable& table) {
  int fd = OpenRegularFile(kScoreFileName, O_RDONLY);
  if (fd < 0) return false;
  unsigned char bytes[kFileSize];
  size_t got = 0;
  while (got < kFileSize) {
    ssize_t count = read(fd, bytes + got, kFileSize - got);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    got += static_cast<size_t>(count);
  }
  close(fd);
  if (got < kFileSize) return false;
  for (int i = 0; i < kEntryCount; ++i) table[i] = Unmask(bytes + kEntrySize * i);
  return true;
}

bool InsertScore(ScoreTable& table, int32_t score, int* rank) {
  int place = 0;
  for (int i = 0; i < kEntryCount; ++i) {
    if (table[i] > score) ++place;
  }
  if (place == kEntryCount) return false;
  for (int k = kEntryCount - 1; k > place; --k) table[k] = table[k - 1];
  table[place] = score;
  if (rank) *rank = place;
  return true;
}

// The old file stays untouched until the new table is complete on disk: the
// table goes to a fresh file beside it, which then replaces it in one rename.
// A failed or interrupted write therefore leaves either the old table or the
// new one, never a short file. Only where the folder takes no new file is the
// table written over the old one instead.
bool WriteScores(const ScoreTable& table) {
  unsigned char bytes[kFileSize];
  for (int i = 0; i < kEntryCount; ++i) Mask(table[i], bytes + kEntrySize * i);

  std::string target;
  if (!ResolveTarget(target)) return false;
  // Only a regular file is ever replaced: a link to a device node or a FIFO
  // stays as it is.
  struct stat info;
  if (stat(target.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return false;
  } else if (errno != ENOENT) {
    return false;
  }
  // A table the player made read-only stays as it is, as it would if it were
  // rewritten in place; the rename alone would not ask.
  if (access(target.c_str(), W_OK) != 0 && errno != ENOENT) return false;
  RemoveStaleTemporaries(target);
  std::string temporary;
  int fd = Fails(ScoreWriteStep::Open)
               ? -1
               : CreateLockedTemporary(FolderOf(target), NameOf(target) + std::string(kTemporaryInfix), "", 0600, temporary);
  if (fd < 0) {
    return !Fails(ScoreWriteStep::Open) && FolderRefuses(errno) && RewriteInPlace(target, bytes);
  }
  CopyAccess(fd, target);

  // An injected write fault stops part-way, as a disk that fills up would.
  size_t length = Fails(ScoreWriteStep::Write) ? kFileSize / 2 : kFileSize;
  bool written = WriteWhole(fd, bytes, length) && length == kFileSize;
  written = written && !Fails(ScoreWriteStep::Sync) && fsync(fd) == 0;
  written = written && !Fails(ScoreWriteStep::Close);
  // Renamed while still open and locked, so no other write's clean-up takes
  // it for a leftover; its contents are already on disk.
  int renameError = 0;
  if (written && !Fails(ScoreWriteStep::Rename)) {
    renameError = rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
  }
  bool replaced = written && !Fails(ScoreWriteStep::Rename) && renameError == 0;
  if (!replaced) unlink(temporary.c_str());
  close(fd);
  if (!replaced) {
    // A sticky folder lets the player make files but not replace another
    // user's score.dat, which may still be writable in place.
    return FolderRefuses(renameError) && RewriteInPlace(target, bytes);
  }
  SyncFolder(FolderOf(target));
  return true;
}

void SetScoreWriteFaultForTesting(ScoreWriteStep step) { faultStep = step; }
