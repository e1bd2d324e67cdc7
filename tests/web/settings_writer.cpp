// What varnock-config writes when OK is pressed, for the browser tests to
// compare the web page's volume panel with:
//   settings_writer FILE BGM SE
// reads FILE (missing is fine) as the tool does when its window opens, then
// writes it as OK does with the volumes given; "-" for a slider left alone,
// which keeps its value as the file had it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/settings.h"

namespace {

bool Volume(const char* text, int32_t& value, std::string& kept) {
  if (std::strcmp(text, "-") == 0) return true;
  char* end = nullptr;
  long number = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || number < 0 || number > 255) return false;
  value = static_cast<int32_t>(number);
  kept.clear();  // a slider that moved reports its position, as in the tool
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: settings_writer FILE BGM|- SE|-\n");
    return 2;
  }
  VolumeTexts kept;
  VolumeSettings settings = ReadVolumeSettings(argv[1], kept);
  if (!Volume(argv[2], settings.bgmVolume, kept.bgm) || !Volume(argv[3], settings.seVolume, kept.se)) {
    std::fprintf(stderr, "settings_writer: a volume is 0 to 255, or -\n");
    return 2;
  }
  return WriteVolumeSettings(argv[1], settings, kept) ? 0 : 1;
}
