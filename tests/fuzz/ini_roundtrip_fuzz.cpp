// The settings writer's round trip on arbitrary files: the first eight bytes
// are two pairs of volumes, the rest is setting.ini. Whatever the file holds,
// - what was written reads back,
// - writing only replaces the Settings section: writing b over a file first
//   written with a gives what writing b at once gives, and writing the same
//   values again changes nothing,
// - a value left alone goes back as its text and reads back the same.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/settings.h"

namespace {

const std::string& FuzzPath() {
  static const std::string path = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/varnock-ini-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern + "/setting.ini";
  }();
  return path;
}

void Put(const std::string& bytes) {
  FILE* file = std::fopen(FuzzPath().c_str(), "wb");
  if (!file) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
  if (std::fclose(file) != 0) std::abort();
}

std::string Get() {
  std::string bytes;
  FILE* file = std::fopen(FuzzPath().c_str(), "rb");
  if (!file) std::abort();
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

// The file after writing `settings` over `before`.
std::string Written(const std::string& before, const VolumeSettings& settings,
                    const VolumeTexts& kept = {}) {
  Put(before);
  if (!WriteVolumeSettings(FuzzPath(), settings, kept)) std::abort();
  return Get();
}

int32_t Value(const uint8_t* bytes) {
  uint32_t raw;
  std::memcpy(&raw, bytes, sizeof raw);
  return static_cast<int32_t>(raw);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const VolumeSettings a{Value(data), Value(data + 4)};
  const VolumeSettings b{a.seVolume ^ 0x5A5A, a.bgmVolume};
  const std::string file(reinterpret_cast<const char*>(data + 8), size - 8);

  std::string withA = Written(file, a);
  Put(withA);
  VolumeSettings back = ReadVolumeSettings(FuzzPath());
  if (back.bgmVolume != a.bgmVolume || back.seVolume != a.seVolume) std::abort();

  std::string withB = Written(file, b);
  if (Written(withA, b) != withB) std::abort();
  if (Written(withB, b) != withB) std::abort();

  // Values left alone, written back as the texts they were read from.
  Put(file);
  VolumeTexts texts;
  VolumeSettings read = ReadVolumeSettings(FuzzPath(), texts);
  Written(file, read, texts);
  VolumeTexts textsBack;
  VolumeSettings readBack = ReadVolumeSettings(FuzzPath(), textsBack);
  if (readBack.bgmVolume != read.bgmVolume || readBack.seVolume != read.seVolume) std::abort();
  return 0;
}
