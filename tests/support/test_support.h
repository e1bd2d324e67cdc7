// Helpers shared by the tests: a headless kit session and a player's folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "kit/headless/headless.h"

// Enables the headless driver for its lifetime; the destructor ends the kit
// (if it was started) and goes back to the real back end.
class HeadlessSession {
 public:
  explicit HeadlessSession(const KitHeadlessConfig& config = {});
  ~HeadlessSession();
  HeadlessSession(const HeadlessSession&) = delete;
  HeadlessSession& operator=(const HeadlessSession&) = delete;
};

// A fresh temporary folder that becomes the current directory for the
// object's lifetime, as a player's folder would be.
class TempPlayerDir {
 public:
  TempPlayerDir();
  ~TempPlayerDir();
  TempPlayerDir(const TempPlayerDir&) = delete;
  TempPlayerDir& operator=(const TempPlayerDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Links img/, se/ and bgm/ to the delivered assets and copies score.dat.
  void StageDeliveredAssets() const;
  // Writes a file with the given bytes, making folders as needed.
  void WriteFile(const std::string& relative, const std::vector<uint8_t>& bytes) const;
  void WriteFile(const std::string& relative, const std::string& text) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// Holds every background loader busy until Open (or the end of its life), so
// that loads requested meanwhile are reliably pending.
class LoaderGate {
 public:
  LoaderGate();
  ~LoaderGate() { Open(); }
  LoaderGate(const LoaderGate&) = delete;
  LoaderGate& operator=(const LoaderGate&) = delete;
  void Open();

 private:
  std::promise<void> open_;
  bool opened_ = false;
};

// Source tree paths.
std::filesystem::path SourcePath(const std::string& relative);

// Encodes 8-bit RGBA pixels (0xAARRGGBB values, row by row) as a PNG file.
bool WriteArgbPng(const std::filesystem::path& file, int width, int height,
                  const std::vector<uint32_t>& pixels);

// The PNG's pixels as 0xAARRGGBB, or false when it cannot be read.
bool ReadArgbPng(const std::filesystem::path& file, int& width, int& height,
                 std::vector<uint32_t>& pixels);

// Compares a 1200 x 800 frame with the golden PNG at `relative` in the source
// tree, reporting the differing pixels and leaving the frame under the build
// folder's golden-actual/ for a look. With VARNOCK_UPDATE_GOLDEN set it
// rewrites the golden picture instead (look at it before committing it).
void ExpectMatchesGoldenFrame(const std::vector<uint32_t>& frame, const std::string& relative);
