// Arbitrary bytes as setting.ini: reading must never crash, hang or read out
// of bounds, and a file the tool rewrites must read back as written.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/settings.h"

namespace {

const std::string& FuzzFolder() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/varnock-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = FuzzFolder() + "/setting.ini";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);

  VolumeSettings read = ReadVolumeSettings(path);
  // Rewriting keeps everything else; what was read must come back unchanged.
  VolumeSettings changed{read.bgmVolume ^ 1, read.seVolume};
  if (!WriteVolumeSettings(path, changed)) std::abort();
  VolumeSettings back = ReadVolumeSettings(path);
  if (back.bgmVolume != changed.bgmVolume || back.seVolume != changed.seVolume) std::abort();
  return 0;
}
