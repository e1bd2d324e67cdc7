// The settings file shared by the game and the volume tool.
#pragma once

#include <cstdint>
#include <string>

struct VolumeSettings {
  int32_t bgmVolume = 10;
  int32_t seVolume = 50;
};

// The current directory, "/" and "setting.ini".
std::string BuildSettingsPath();

// The two values' texts as the file holds them (trimmed); empty where the
// default applies. A value the player leaves alone is written back as this
// text, so a number beyond 32 bits is not replaced by the limit it reads as.
struct VolumeTexts {
  std::string bgm;
  std::string se;
};

// Missing file, section or key gives the defaults 10 and 50.
VolumeSettings ReadVolumeSettings(const std::string& path);
VolumeSettings ReadVolumeSettings(const std::string& path, VolumeTexts& texts);

// Replaces the "Settings" section with exactly BGMVolume then SEVolume, keeping
// other sections; creates the file or section when missing. A failure leaves
// the old file as it was and is reported only by the result.
bool WriteVolumeSettings(const std::string& path, const VolumeSettings& settings);
// The same, writing an entry as its kept text where that text still reads as
// the value written and is plain printable ASCII.
bool WriteVolumeSettings(const std::string& path, const VolumeSettings& settings,
                         const VolumeTexts& kept);
