// Helpers for the kit's tests: a running headless kit and PNG fixtures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "support/test_support.h"

// A headless kit started with KitInit, in a fresh player's folder.
class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_.emplace(Config());
    ASSERT_EQ(KitInit(), 0);
  }
  void TearDown() override { session_.reset(); }
  virtual KitHeadlessConfig Config() const { return {}; }

  uint32_t Pixel(int x, int y) const { return KitBackBufferPixels()[y * 1200 + x]; }
  // Writes a PNG of 8-bit RGBA pixels (0xAARRGGBB) into the player's folder.
  std::string WriteImage(const std::string& name, int width, int height,
                         const std::vector<uint32_t>& pixels) const;

  TempPlayerDir folder_;
  std::optional<HeadlessSession> session_;
};

// One PNG to write with libpng's writing interface: rows of raw samples in
// the colour type and bit depth given (16-bit samples big-endian, as in the file).
struct PngFixture {
  int width = 1;
  int height = 1;
  int colourType = 6;   // PNG_COLOR_TYPE_RGB_ALPHA
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<std::vector<uint8_t>> rows;
  std::vector<uint8_t> palette;   // r, g, b triples
  std::vector<uint8_t> paletteAlpha;
  std::optional<std::vector<uint16_t>> transparentColour;   // grey or r, g, b
};
std::vector<uint8_t> EncodePng(const PngFixture& fixture);
void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);
// A PNG with the given header and one IDAT of the given raw (unfiltered)
// bytes, chunk CRCs right; for files libpng would refuse to write. The
// chunks in `before` (name, data) go between the header and the IDAT.
using PngChunk = std::pair<std::string, std::vector<uint8_t>>;
std::vector<uint8_t> HandMadePng(uint32_t width, uint32_t height, uint8_t depth, uint8_t type,
                                 const std::vector<uint8_t>& raw,
                                 const std::vector<PngChunk>& before = {});
