// Score files as bytes, for the score tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "scores/score_file.h"

// The entries as a score file holds them: masked, little-endian.
inline std::vector<uint8_t> MaskedBytes(const std::vector<int32_t>& entries) {
  std::vector<uint8_t> bytes;
  for (int32_t entry : entries) {
    uint32_t raw = static_cast<uint32_t>(entry) ^ kScoreFileMask;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(raw >> (8 * i)));
  }
  return bytes;
}

inline std::vector<uint8_t> FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
