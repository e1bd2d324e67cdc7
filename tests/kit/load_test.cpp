// Background loading: pending, loaded, failed and forgotten.
#include "kit_test_util.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "kit/win32.h"

namespace {

// This fixture adds a 4 x 2 image in the player's folder, with every pixel 0xFF336699.
class LoadTest : public KitTest {
 protected:
  std::string SmallImage() const {
    return WriteImage("small.png", 4, 2, std::vector<uint32_t>(8, 0xFF336699u));
  }
};

TEST_F(LoadTest, AsyncLoadIsPendingThenLoaded) {
  std::string file = SmallImage();
  ASSERT_EQ(KitSetAsyncLoading(1), 0);
  int32_t image = KitLoadImage(file.c_str(), 0);
  ASSERT_GE(image, 0);
  // The background loader may already have finished at this point, so either pending (1) or loaded
  // (0) is accepted.
  int state = KitIsLoadPending(image);
  EXPECT_TRUE(state == 1 || state == 0);
  KitSetAsyncLoading(0);
  // The test waits for the background loads to settle before drawing and checking a pixel.
  KitHeadlessWaitForLoads();
  EXPECT_EQ(KitIsLoadPending(image), 0);
  EXPECT_EQ(KitDrawImage(0, 0, image, 0), 0);
  EXPECT_EQ(Pixel(3, 1), 0xFF336699u);
}

TEST_F(LoadTest, MissingFileGetsAHandleThatIsForgotten) {
  KitSetAsyncLoading(1);
  // In background mode a missing file still gets a handle at once. Only after its load fails does
  // the handle read -1, and every call on it is then refused.
  int32_t image = KitLoadImage("./img/missing.png", 0);
  int32_t frames[3];
  ASSERT_EQ(KitLoadImageSheet("./img/missing.png", 3, 3, 1, 10, 10, frames, 0), 0);
  KitSetAsyncLoading(0);
  ASSERT_GE(image, 0);
  KitHeadlessWaitForLoads();
  EXPECT_EQ(KitIsLoadPending(image), -1);
  for (int32_t frame : frames) EXPECT_EQ(KitIsLoadPending(frame), -1);
  EXPECT_EQ(KitDrawImage(0, 0, image, 0), -1);
  EXPECT_EQ(KitCutSubImage(0, 0, 1, 1, image), -1);
  EXPECT_EQ(KitReleaseHandle(image, 0), -1);
}

TEST_F(LoadTest, SheetThatTurnsOutTooSmallIsForgotten) {
  std::string file = SmallImage();
  KitSetAsyncLoading(1);
  int32_t frames[2];
  // The sheet request is accepted without reading the file. Once the 4-pixel-wide image is loaded,
  // the frames do not fit, so both frame handles are forgotten.
  ASSERT_EQ(KitLoadImageSheet(file.c_str(), 2, 2, 1, 3, 2, frames, 0), 0);   // needs 6 x 2
  KitSetAsyncLoading(0);
  KitHeadlessWaitForLoads();
  EXPECT_EQ(KitIsLoadPending(frames[0]), -1);
  EXPECT_EQ(KitIsLoadPending(frames[1]), -1);
}

TEST_F(LoadTest, AsyncRequestsThatCannotBeAcceptedFailAtOnce) {
  KitSetAsyncLoading(1);
  // An empty name, and a sheet asking for more frames than columns times rows, are rejected on the
  // spot without any handle.
  EXPECT_EQ(KitLoadImage("", 0), -1);
  int32_t frames[2];
  EXPECT_EQ(KitLoadImageSheet("a.png", 2, 1, 1, 3, 2, frames, 0), -1);   // 2 frames in 1 x 1
  KitSetAsyncLoading(0);
}

TEST_F(LoadTest, PendingHandleDrawsNothingAndRefusesSubImages) {
  std::string file = SmallImage();
  // The gate holds the background loads back until Open, so the handles stay pending while the
  // checks below run.
  LoaderGate gate;
  KitSetAsyncLoading(1);
  int32_t image = KitLoadImage(file.c_str(), 0);
  int32_t frames[2];
  ASSERT_EQ(KitLoadImageSheet(file.c_str(), 2, 2, 1, 2, 2, frames, 0), 0);
  KitSetAsyncLoading(0);
  EXPECT_EQ(KitIsLoadPending(image), 1);
  EXPECT_EQ(KitIsLoadPending(frames[1]), 1);
  EXPECT_EQ(KitDrawImage(0, 0, image, 0), 0);
  EXPECT_EQ(KitDrawImage(0, 0, frames[0], 1), 0);
  // Drawing a pending handle reports success but draws nothing, so the back buffer keeps its
  // opaque black.
  EXPECT_EQ(Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(KitCutSubImage(0, 0, 1, 1, image), -1);
  gate.Open();
  KitHeadlessWaitForLoads();
  EXPECT_EQ(KitIsLoadPending(image), 0);
  EXPECT_EQ(KitIsLoadPending(frames[1]), 0);
  EXPECT_GE(KitCutSubImage(0, 0, 1, 1, image), 0);
}

TEST_F(LoadTest, ReleasingAPendingHandleForgetsIt) {
  std::string file = SmallImage();
  LoaderGate gate;
  KitSetAsyncLoading(1);
  int32_t image = KitLoadImage(file.c_str(), 0);
  int32_t other = KitLoadImage(file.c_str(), 0);
  KitSetAsyncLoading(0);
  // The handle is released while its load is still held back by the gate.
  EXPECT_EQ(KitReleaseHandle(image, 0), 0);
  EXPECT_EQ(KitIsLoadPending(image), -1);
  gate.Open();
  KitHeadlessWaitForLoads();
  EXPECT_EQ(KitIsLoadPending(image), -1);   // its load finishing changes nothing
  EXPECT_EQ(KitIsLoadPending(other), 0);
}

TEST_F(LoadTest, PollingWithSleepSeesLoadsComplete) {
  std::string file = SmallImage();
  KitSetAsyncLoading(1);
  std::vector<int32_t> handles;
  for (int i = 0; i < 10; ++i) handles.push_back(KitLoadImage(file.c_str(), 0));
  handles.push_back(KitLoadImage("missing.png", 0));
  KitSetAsyncLoading(0);
  // As a loading screen does: poll, Sleep 50, up to a minute of virtual time.
  int loaded = 0;
  // The missing file's handle ends at -1 and never counts as loaded. The loop stops as soon as all
  // ten good handles read 0.
  for (int frame = 0; frame < 1200 && loaded < 10; ++frame) {
    loaded = 0;
    for (int32_t handle : handles) loaded += KitIsLoadPending(handle) == 0;
    // Sleep comes from the kit's win32 layer.
    Sleep(50);
  }
  EXPECT_EQ(loaded, 10);
  EXPECT_EQ(KitIsLoadPending(handles.back()), -1);
}

TEST_F(LoadTest, SyncLoadsAfterAsyncIsSwitchedOff) {
  std::string file = SmallImage();
  KitSetAsyncLoading(1);
  // Turning background loading off straight away means the next load runs synchronously and is
  // finished when it returns.
  KitSetAsyncLoading(0);
  int32_t image = KitLoadImage(file.c_str(), 0);
  EXPECT_EQ(KitIsLoadPending(image), 0);
}

TEST(LoadLifecycle, EndWaitsForLoadsAndForgetsEverything) {
  TempPlayerDir folder;
  std::vector<uint32_t> pixels(512 * 512, 0xFF102030u);
  ASSERT_TRUE(WriteArgbPng(folder.path() / "a.png", 512, 512, pixels));
  // Init, eight queued loads and KitEnd run three times. KitEnd must cope with the loads still in
  // flight and leave the handle forgotten, so each round starts clean.
  for (int round = 0; round < 3; ++round) {
    KitHeadlessEnable();
    ASSERT_EQ(KitInit(), 0);
    KitSetAsyncLoading(1);
    int32_t image = -1;
    // Eight loads of the same 512 x 512 file keep the loader busy when KitEnd runs; only the last
    // handle is checked.
    for (int i = 0; i < 8; ++i) image = KitLoadImage("a.png", 0);
    ASSERT_GE(image, 0);
    KitEnd();
    EXPECT_EQ(KitIsLoadPending(image), -1);
    KitHeadlessDisable();
  }
}

}  // namespace
