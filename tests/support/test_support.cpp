/*
 * Provides the shared test scaffolding. A headless session ends the kit and disables the driver on
 * destruction. A temporary folder stands in as the player's current directory. A gate holds the
 * kit's loader threads until opened. There are also libpng-based helpers that read and write
 * 0xAARRGGBB pictures and compare frames against golden PNGs in the source tree.
 */
#include "support/test_support.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "kit/kit.h"
#include "kit/loader.h"

namespace fs = std::filesystem;

LoaderGate::LoaderGate() {
  // Each job holds its own copy of the shared future, so all of them wake on the one set_value in
  // Open.
  std::shared_future<void> opened = open_.get_future().share();
  // More blocking jobs than the kit ever has loader threads.
  for (int i = 0; i < 8; ++i) kit::PostLoadJob([opened] { opened.wait(); });
}

void LoaderGate::Open() {
  // A promise takes only one set_value and the destructor also calls Open, so the flag keeps a
  // second call from throwing.
  if (opened_) return;
  opened_ = true;
  open_.set_value();
}

HeadlessSession::HeadlessSession(const KitHeadlessConfig& config) { KitHeadlessEnable(config); }

HeadlessSession::~HeadlessSession() {
  // The kit is ended while the headless driver is still enabled, so its shutdown runs on the back
  // end it started on.
  KitEnd();
  KitHeadlessDisable();
}

TempPlayerDir::TempPlayerDir() : previous_(fs::current_path()) {
  // mkdtemp fills in the trailing XXXXXX in place, so the string's own buffer is passed and then
  // read back.
  std::string pattern = (fs::temp_directory_path() / "varnock-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  fs::current_path(path_);
}

TempPlayerDir::~TempPlayerDir() {
  std::error_code ignored;
  // The old directory is restored before the folder is removed, and the error_code overloads keep
  // the destructor from throwing.
  fs::current_path(previous_, ignored);
  fs::remove_all(path_, ignored);
}

void TempPlayerDir::StageDeliveredAssets() const {
  for (const char* folder : {"img", "se", "bgm"}) {
    // The asset folders are linked, but score.dat is copied, so a test that writes scores changes
    // only its own folder.
    fs::create_directory_symlink(SourcePath(std::string("assets/") + folder), path_ / folder);
  }
  fs::copy_file(SourcePath("assets/score.dat"), path_ / "score.dat");
}

void TempPlayerDir::WriteFile(const std::string& relative, const std::vector<uint8_t>& bytes) const {
  fs::path file = path_ / relative;
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void TempPlayerDir::WriteFile(const std::string& relative, const std::string& text) const {
  WriteFile(relative, std::vector<uint8_t>(text.begin(), text.end()));
}

fs::path SourcePath(const std::string& relative) { return fs::path(VARNOCK_SOURCE_DIR) / relative; }

bool WriteArgbPng(const fs::path& file, int width, int height, const std::vector<uint32_t>& pixels) {
  // The count must be exactly width times height; e.g. a 2 x 1 picture needs 2 values.
  if (pixels.size() != static_cast<size_t>(width) * height) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB in little-endian memory
  return png_image_write_to_file(&image, file.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

bool ReadArgbPng(const fs::path& file, int& width, int& height, std::vector<uint32_t>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  pixels.assign(static_cast<size_t>(width) * height, 0);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

void ExpectMatchesGoldenFrame(const std::vector<uint32_t>& frame, const std::string& relative) {
  constexpr int kWidth = 1200;
  constexpr int kHeight = 800;
  ASSERT_EQ(frame.size(), static_cast<size_t>(kWidth) * kHeight);
  fs::path golden = SourcePath(relative);
  // Any value of the variable selects rewriting, after which the test is skipped instead of
  // compared.
  if (std::getenv("VARNOCK_UPDATE_GOLDEN")) {
    fs::create_directories(golden.parent_path());
    ASSERT_TRUE(WriteArgbPng(golden, kWidth, kHeight, frame));
    GTEST_SKIP() << "rewrote " << golden;
  }
  int width = 0;
  int height = 0;
  std::vector<uint32_t> expected;
  ASSERT_TRUE(ReadArgbPng(golden, width, height, expected))
      << "no golden frame " << golden << "; run with VARNOCK_UPDATE_GOLDEN=1 and look at it";
  // These checks also ensure expected holds as many pixels as frame before the loop indexes both.
  ASSERT_EQ(width, kWidth);
  ASSERT_EQ(height, kHeight);
  size_t differing = 0;
  size_t first = frame.size();
  for (size_t i = 0; i < frame.size(); ++i) {
    // differing++ == 0 holds only for the first mismatch, so first keeps its index. For example,
    // index 2401 is reported as (1, 2), since 2401 % 1200 is 1 and 2401 / 1200 is 2.
    if (frame[i] != expected[i] && differing++ == 0) first = i;
  }
  if (differing > 0) {
    fs::path actual = fs::path(VARNOCK_BINARY_DIR) / "golden-actual" / golden.filename();
    fs::create_directories(actual.parent_path());
    WriteArgbPng(actual, kWidth, kHeight, frame);
    ADD_FAILURE() << differing << " pixels differ from " << relative << ", the first at ("
                  << first % kWidth << ", " << first / kWidth << "); this frame is in " << actual;
  }
}
