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

// Missing file, section or key gives the defaults 10 and 50.
VolumeSettings ReadVolumeSettings(const std::string& path);

// Replaces the "Settings" section with exactly BGMVolume then SEVolume, keeping
// other sections; creates the file or section when missing. A failure leaves
// the old file as it was and is reported only by the result.
bool WriteVolumeSettings(const std::string& path, const VolumeSettings& settings);
