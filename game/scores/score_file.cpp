#include "scores/score_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scores/score_file_faults.h"

namespace {

constexpr const char* kScoreFileName = "score.dat";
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

std::string FolderOf(const std::string& file) {
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return file.substr(0, slash);
}

bool WriteAll(int fd, const unsigned char* bytes, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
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

void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

bool ReadScores(ScoreTable& table) {
  FILE* file = std::fopen(kScoreFileName, "rb");
  if (!file) return false;
  unsigned char bytes[kFileSize];
  size_t items = std::fread(bytes, kEntrySize, kEntryCount, file);
  std::fclose(file);
  if (items < static_cast<size_t>(kEntryCount)) return false;
  for (int i = 0; i < kEntryCount; ++i) table[i] = Unmask(bytes + kEntrySize * i);
  return true;
}

bool InsertScore(ScoreTable& table, int32_t score) {
  int rank = 0;
  for (int i = 0; i < kEntryCount; ++i) {
    if (table[i] > score) ++rank;
  }
  if (rank == kEntryCount) return false;
  for (int k = kEntryCount - 1; k > rank; --k) table[k] = table[k - 1];
  table[rank] = score;
  return true;
}

// The old file stays untouched until the new table is complete on disk: the
// table goes to a fresh file beside it, which then replaces it in one rename.
// A failed or interrupted write therefore leaves either the old table or the
// new one, never a short file.
bool WriteScores(const ScoreTable& table) {
  unsigned char bytes[kFileSize];
  for (int i = 0; i < kEntryCount; ++i) Mask(table[i], bytes + kEntrySize * i);

  std::string target;
  if (!ResolveTarget(target)) return false;
  // A table the player made read-only stays as it is, as it would if it were
  // rewritten in place; the rename alone would not ask.
  if (access(target.c_str(), W_OK) != 0 && errno != ENOENT) return false;
  std::string temporary = target + ".new-XXXXXX";
  int fd = Fails(ScoreWriteStep::Open) ? -1 : mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  CopyAccess(fd, target);

  // An injected write fault stops part-way, as a disk that fills up would.
  size_t length = Fails(ScoreWriteStep::Write) ? kFileSize / 2 : kFileSize;
  bool written = WriteAll(fd, bytes, length) && length == kFileSize;
  written = written && !Fails(ScoreWriteStep::Sync) && fsync(fd) == 0;
  bool closed = close(fd) == 0 && !Fails(ScoreWriteStep::Close);
  if (!written || !closed || Fails(ScoreWriteStep::Rename) ||
      rename(temporary.c_str(), target.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  SyncFolder(FolderOf(target));
  return true;
}

void SetScoreWriteFaultForTesting(ScoreWriteStep step) { faultStep = step; }
