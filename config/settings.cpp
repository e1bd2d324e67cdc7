#include "settings.h"

#include "careful_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kSettingsFile = "setting.ini";
constexpr std::string_view kSection = "Settings";
constexpr std::string_view kBgmKey = "BGMVolume";
constexpr std::string_view kSeKey = "SEVolume";

// Keys and values are short. A longer line is never a header or an entry, for
// the reader and the writer alike, so the reader need not hold it whole.
constexpr size_t kMaxLine = 4096;

enum class LineKind { Blank, Comment, Section, Entry, Other };

struct IniLine {
  LineKind kind = LineKind::Blank;
  std::string_view name;   // section or key, trimmed
  std::string_view value;  // trimmed
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// One line without its line end (a trailing CR is trimmed with the spaces).
IniLine ClassifyLine(std::string_view text) {
  IniLine line;
  if (text.size() > kMaxLine) {
    line.kind = LineKind::Other;
    return line;
  }
  std::string_view trimmed = Trim(text);
  if (trimmed.empty()) return line;
  if (trimmed.front() == ';') {
    line.kind = LineKind::Comment;
    return line;
  }
  if (trimmed.front() == '[') {
    std::string_view inner = trimmed.substr(1);
    size_t close = inner.find(']');
    line.kind = LineKind::Section;
    line.name = Trim(inner.substr(0, close));
    return line;
  }
  size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) {
    line.kind = LineKind::Other;
    return line;
  }
  line.kind = LineKind::Entry;
  line.name = Trim(trimmed.substr(0, equals));
  line.value = Trim(trimmed.substr(equals + 1));
  return line;
}

// An entry's value: an optional sign and the decimal digits that follow it,
// anything after the digits ignored ("200abc" is 200, "-5" is -5, "12.7" is
// 12), saturated at the limits of 32 bits. A value with no digits there
// (empty, "abc", "- 5") counts as missing and gives the default, so a
// mistyped file never silences the game by accident.
int32_t ParseVolume(std::string_view value, int32_t fallback) {
  size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) {
    negative = value[i] == '-';
    ++i;
  }
  if (i >= value.size() || value[i] < '0' || value[i] > '9') return fallback;
  int64_t magnitude = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (value[i] - '0');
    if (magnitude > int64_t{INT32_MAX} + 1) magnitude = int64_t{INT32_MAX} + 1;
  }
  int64_t result = negative ? -magnitude : magnitude;
  if (result > INT32_MAX) result = INT32_MAX;
  return static_cast<int32_t>(result);
}

// Whether the value has digits for ParseVolume to read.
bool HasNumber(std::string_view value) {
  if (!value.empty() && (value.front() == '-' || value.front() == '+')) value.remove_prefix(1);
  return !value.empty() && value.front() >= '0' && value.front() <= '9';
}

bool ReadAll(int fd, std::string& out) {
  char buffer[16384];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    out.append(buffer, static_cast<size_t>(got));
  }
}

// The file a player's symbolic link finally names, so that writing replaces
// that file and keeps the link. A dangling link gives the missing target.
bool ResolveLinks(const std::string& path, std::string& resolved) {
  resolved = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat info;
    if (lstat(resolved.c_str(), &info) != 0) return errno == ENOENT;
    if (!S_ISLNK(info.st_mode)) return true;
    std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
    ssize_t length = readlink(resolved.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<size_t>(length) >= target.size()) return false;
    target.resize(static_cast<size_t>(length));
    if (target.empty()) return false;
    resolved = target.front() == '/' ? target : FolderOf(resolved) + "/" + target;
  }
  return false;  // a loop of links
}

// Temporaries are ".setting.ini.<12 hex digits>.tmp" beside the target.
constexpr std::string_view kTemporaryPrefix = ".setting.ini.";
constexpr std::string_view kTemporarySuffix = ".tmp";

bool IsSettingsTemporary(std::string_view name) { return IsTemporaryName(name, kTemporaryPrefix, kTemporarySuffix); }

// Removes what killed writes left in the target's folder: our own
// temporaries that no running write holds locked.
void RemoveStaleTemporaries(const std::string& target) {
  RemoveUnlockedTemporaries(FolderOf(target), IsSettingsTemporary);
}

// The text an entry is written as: the kept text when it still reads as the
// value and cannot break the line, the value in decimal otherwise.
std::string ValueText(int32_t value, const std::string& kept) {
  bool plain = HasNumber(kept) && kept.size() <= kMaxLine / 2;
  for (char c : kept) plain = plain && c >= 0x20 && c <= 0x7E;
  if (plain && ParseVolume(kept, 0) == value) return kept;
  return std::to_string(value);
}

std::string BuildContents(const std::string& old, const VolumeSettings& settings,
                          const VolumeTexts& kept) {
  std::string section = "[Settings]\r\nBGMVolume=" + ValueText(settings.bgmVolume, kept.bgm) +
                        "\r\nSEVolume=" + ValueText(settings.seVolume, kept.se) + "\r\n";
  std::string out;
  out.reserve(old.size() + section.size() + 2);
  bool written = false;
  bool inSettings = false;
  std::string pending;  // blank lines and comments at the end of a Settings section
  size_t start = 0;
  if (old.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    out.append(old, 0, 3);
    start = 3;
  }
  while (start < old.size()) {
    size_t newline = old.find('\n', start);
    size_t end = newline == std::string::npos ? old.size() : newline + 1;
    std::string_view raw(old.data() + start, end - start);
    std::string_view text = raw;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    start = end;
    IniLine line = ClassifyLine(text);
    if (line.kind == LineKind::Section) {
      if (SameName(line.name, kSection)) {
        pending.clear();
        inSettings = true;
        if (!written) {
          out += section;
          written = true;
        }
        continue;
      }
      if (inSettings) {
        // Comments just above a header describe the section below it.
        out += pending;
        pending.clear();
        inSettings = false;
      }
    } else if (inSettings) {
      if (line.kind == LineKind::Blank || line.kind == LineKind::Comment) {
        pending.append(raw);
      } else {
        pending.clear();
      }
      continue;
    }
    out.append(raw);
  }
  if (!written) {
    if (!out.empty() && out.back() != '\n' && out != "\xEF\xBB\xBF") out += "\r\n";
    out += section;
  }
  return out;
}

}  // namespace

std::string BuildSettingsPath() {
  std::string directory(256, '\0');
  for (;;) {
    if (getcwd(directory.data(), directory.size())) break;
    if (errno != ERANGE) {
      // The directory was removed or cannot be named: the relative name still
      // means the file in the current directory.
      return "./" + std::string(kSettingsFile);
    }
    directory.resize(directory.size() * 2);
  }
  directory.resize(directory.find('\0'));
  return directory + "/" + std::string(kSettingsFile);
}

VolumeSettings ReadVolumeSettings(const std::string& path) {
  VolumeTexts ignored;
  return ReadVolumeSettings(path, ignored);
}

VolumeSettings ReadVolumeSettings(const std::string& path, VolumeTexts& texts) {
  VolumeSettings result;
  texts = {};
  int fd = OpenRegularFile(path.c_str(), O_RDONLY);
  if (fd < 0) return result;
  FILE* file = fdopen(fd, "rb");
  if (!file) {
    close(fd);
    return result;
  }
  bool haveBgm = false, haveSe = false, inSettings = false;
  std::string text;
  bool atStart = true;
  auto finishLine = [&] {
    std::string_view view = text;
    if (atStart && view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
    atStart = false;
    IniLine line = ClassifyLine(view);
    if (line.kind == LineKind::Section) {
      inSettings = SameName(line.name, kSection);
    } else if (line.kind == LineKind::Entry && inSettings) {
      // The first entry of a key counts, as it does for the platform's reader.
      // A text that gives the default is not kept: the default is written.
      if (!haveBgm && SameName(line.name, kBgmKey)) {
        haveBgm = true;
        result.bgmVolume = ParseVolume(line.value, result.bgmVolume);
        if (HasNumber(line.value)) texts.bgm = line.value;
      } else if (!haveSe && SameName(line.name, kSeKey)) {
        haveSe = true;
        result.seVolume = ParseVolume(line.value, result.seVolume);
        if (HasNumber(line.value)) texts.se = line.value;
      }
    }
    text.clear();
  };
  int c;
  while ((c = getc(file)) != EOF) {
    if (c == '\n') {
      finishLine();
    } else if (text.size() <= kMaxLine + 3) {  // room for a byte order mark
      text.push_back(static_cast<char>(c));
    }
  }
  if (!text.empty()) finishLine();
  fclose(file);
  return result;
}

bool WriteVolumeSettings(const std::string& path, const VolumeSettings& settings) {
  return WriteVolumeSettings(path, settings, VolumeTexts{});
}

bool WriteVolumeSettings(const std::string& path, const VolumeSettings& settings,
                         const VolumeTexts& kept) {
  std::string target;
  if (!ResolveLinks(path, target)) return false;

  std::string old;
  struct stat oldInfo{};
  bool exists = false;
  int in = OpenRegularFile(target.c_str(), O_RDONLY);
  if (in >= 0) {
    exists = true;
    bool ok = fstat(in, &oldInfo) == 0 && ReadAll(in, old);
    close(in);
    if (!ok) return false;
    // The replacement must fail where writing in place would: a read-only
    // file stays read-only even in a writable folder.
    int probe = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (probe < 0) return false;
    close(probe);
  } else if (errno != ENOENT) {
    return false;  // unreadable or not a regular file: never replace it blindly
  }

  std::string contents = BuildContents(old, settings, kept);
  RemoveStaleTemporaries(target);
  std::string tempPath;
  int out = CreateLockedTemporary(FolderOf(target), kTemporaryPrefix, kTemporarySuffix, 0666, tempPath);
  if (out < 0) return false;
  bool ok = true;
  if (exists) {
    // Keeping the owner needs privileges a player usually lacks; the mode is
    // what matters, so a refused chown is not a failure. The mode comes
    // after, as a change of owner clears the set-id bits.
    if (fchown(out, oldInfo.st_uid, oldInfo.st_gid) != 0) {
      [[maybe_unused]] int ignored = fchown(out, static_cast<uid_t>(-1), oldInfo.st_gid);
    }
    ok = fchmod(out, oldInfo.st_mode & 07777) == 0;
  }
  ok = ok && WriteWhole(out, contents.data(), contents.size()) && fsync(out) == 0;
  // Renamed while still open and locked, so no other write's clean-up takes
  // it for a leftover; its contents are already on disk.
  if (ok) ok = rename(tempPath.c_str(), target.c_str()) == 0;
  if (!ok) unlink(tempPath.c_str());
  close(out);
  if (!ok) return false;
  // Make the rename itself durable; the new contents are already on disk.
  int directory = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    fsync(directory);
    close(directory);
  }
  return true;
}
