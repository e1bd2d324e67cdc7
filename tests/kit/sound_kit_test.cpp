// The sound operations of the kit, headless: load states, plays over virtual
// time, the play limit, volume, records and handles that are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kit/sound/sound.h"
#include "kit/win32.h"
#include "kit_test_util.h"

namespace {

namespace fs = std::filesystem;

// Reads a fixture from the source tree whole, as raw bytes, so tests can stage it as it is or
// build cut and damaged copies from it.
std::vector<uint8_t> FixtureBytes(const std::string& name) {
  std::ifstream in(SourcePath("tests/fixtures/sound/" + name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Background sound loads wait while one of these lives.
struct HeldLoads {
  // Holding on construction and letting go on destruction means a failed ASSERT inside the scope
  // still lets the loads go on before the fixture ends.
  HeldLoads() { kit::SoundHoldLoads(true); }
  ~HeldLoads() { kit::SoundHoldLoads(false); }
};

// Adds sound-specific helpers to KitTest; folder_ is the player's folder, where staged files are
// written.
class SoundTest : public KitTest {
 protected:
  // Copies a fixture into the player's folder under se/.
  std::string Stage(const std::string& fixture) const {
    // The returned path starts with "./", the form in which every load in these tests names its
    // file.
    std::string relative = "se/" + fixture;
    folder_.WriteFile(relative, FixtureBytes(fixture));
    return "./" + relative;
  }
  int32_t Load(const std::string& fixture) {
    // The last argument -1 names no handle to share samples with;
    // SharedSamplesHaveTheirOwnPlaysAndVolume passes an existing handle there instead.
    int32_t handle = KitLoadSound(Stage(fixture).c_str(), 3, -1);
    EXPECT_GE(handle, 0) << fixture;
    return handle;
  }
  // The play's length in whole milliseconds, rounded up.
  uint32_t DurationMs(int32_t handle) const {
    auto data = kit::SoundDataOf(handle);
    // Ceiling division, so a play is still sounding at DurationMs - 1 and has ended at DurationMs.
    // For example, 22050 frames at 44100 Hz give (22050000 + 44099) / 44100 = 500, and 8820 frames
    // at 22050 Hz give exactly 400.
    return static_cast<uint32_t>((data->frames * 1000 + data->rate - 1) / data->rate);
  }
};

// A synchronous load is never pending, and an accepted volume shows the handle holds a finished
// sound.
TEST_F(SoundTest, BothFormatsLoadAtOnceWhenSynchronous) {
  for (const char* file : {"tone_44k_stereo.ogg", "tone_44k_stereo.mp3", "tone_22k_mono.ogg",
                           "tone_22k_mono.mp3"}) {
    int32_t handle = Load(file);
    EXPECT_EQ(KitIsLoadPending(handle), 0) << file;
    EXPECT_EQ(KitSetSoundVolume(255, handle), 0) << file;
  }
}

TEST_F(SoundTest, AsyncLoadIsPendingThenLoaded) {
  std::string ogg = Stage("tone_44k_stereo.ogg");
  std::string mp3 = Stage("tone_22k_mono.mp3");
  int32_t handles[2];
  {
    // Without the hold, a background load could finish before KitIsLoadPending is asked, and the
    // pending state could not be seen.
    HeldLoads hold;
    ASSERT_EQ(KitSetAsyncLoading(1), 0);
    handles[0] = KitLoadSound(ogg.c_str(), 3, -1);
    handles[1] = KitLoadSound(mp3.c_str(), 3, -1);
    // Switching async loading off at once keeps the test's later loads synchronous.
    KitSetAsyncLoading(0);
    for (int32_t handle : handles) {
      ASSERT_GE(handle, 0);
      EXPECT_EQ(KitIsLoadPending(handle), 1);
      // Nothing can be done with a sound still loading.
      EXPECT_EQ(KitSetSoundVolume(100, handle), -1);
      EXPECT_EQ(KitPlaySound(handle, kKitPlayBackground, 1), -1);
      EXPECT_EQ(KitIsSoundPlaying(handle), 0);
    }
  }
  // The hold has ended by here, so the two loads can run; this waits until both have finished.
  KitHeadlessWaitForLoads();
  for (int32_t handle : handles) {
    EXPECT_EQ(KitIsLoadPending(handle), 0);
    EXPECT_EQ(KitSetSoundVolume(100, handle), 0);
    EXPECT_EQ(KitPlaySound(handle, kKitPlayBackground, 1), 0);
  }
}

TEST_F(SoundTest, ReleasingAPendingSoundForgetsIt) {
  std::string ogg = Stage("tone_44k_stereo.ogg");
  int32_t handle;
  {
    HeldLoads hold;
    KitSetAsyncLoading(1);
    handle = KitLoadSound(ogg.c_str(), 3, -1);
    KitSetAsyncLoading(0);
    // The release happens while the load is still held, so the finishing load must not bring the
    // handle back; the check after the wait shows that it does not.
    EXPECT_EQ(KitReleaseHandle(handle, 0), 0);
    EXPECT_EQ(KitIsLoadPending(handle), -1);
  }
  KitHeadlessWaitForLoads();
  EXPECT_EQ(KitIsLoadPending(handle), -1);
}

// Files that are no sound of ours: refused by a synchronous load, forgotten
// by a background one.
TEST_F(SoundTest, BadFilesFailSynchronouslyAndAreForgottenInTheBackground) {
  std::vector<uint8_t> ogg = FixtureBytes("tone_44k_stereo.ogg");
  std::vector<uint8_t> mp3 = FixtureBytes("tone_44k_stereo.mp3");
  std::vector<uint8_t> corrupt = ogg;
  // Flips 16 bytes in the middle of the Ogg data, so the file still begins like a good one.
  for (size_t i = corrupt.size() / 2; i < corrupt.size() / 2 + 16; ++i) corrupt[i] ^= 0xFF;
  std::vector<uint8_t> pngBytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
  folder_.WriteFile("se/empty.ogg", std::vector<uint8_t>{});
  folder_.WriteFile("se/truncated.ogg", std::vector<uint8_t>(ogg.begin(), ogg.begin() + ogg.size() * 2 / 3));
  folder_.WriteFile("se/truncated.mp3", std::vector<uint8_t>(mp3.begin(), mp3.begin() + mp3.size() * 2 / 3));
  folder_.WriteFile("se/corrupt.ogg", corrupt);
  folder_.WriteFile("se/picture.mp3", pngBytes);
  folder_.WriteFile("se/words.ogg", std::string("not a sound at all\n"));
  // Larger than any sound the kit reads; sparse, so it costs no disk.
  folder_.WriteFile("se/huge.ogg", ogg);
  // The file starts with valid Ogg bytes, so only its size, one byte over the limit, can be the
  // reason it is refused.
  fs::resize_file(folder_.path() / "se/huge.ogg", kit::kMaxSoundFileBytes + 1);
  fs::create_directory(folder_.path() / "se/folder.ogg");
  const char* files[] = {"./se/missing.ogg", "./se/empty.ogg",   "./se/truncated.ogg",
                         "./se/truncated.mp3", "./se/corrupt.ogg", "./se/picture.mp3",
                         "./se/words.ogg",   "./se/huge.ogg",    "./se/folder.ogg"};
  // Every file in the list is refused at once when loaded synchronously.
  for (const char* file : files) EXPECT_EQ(KitLoadSound(file, 3, -1), -1) << file;
  std::vector<int32_t> handles;
  KitSetAsyncLoading(1);
  // In the background, each load first gets a handle; the failure only shows after the wait, as a
  // handle the kit has forgotten.
  for (const char* file : files) handles.push_back(KitLoadSound(file, 3, -1));
  KitSetAsyncLoading(0);
  KitHeadlessWaitForLoads();
  for (size_t i = 0; i < handles.size(); ++i) {
    ASSERT_GE(handles[i], 0) << files[i];
    EXPECT_EQ(KitIsLoadPending(handles[i]), -1) << files[i];
    EXPECT_EQ(KitSetSoundVolume(10, handles[i]), -1) << files[i];
  }
}

TEST_F(SoundTest, OncePlayEndsAfterItsLength) {
  for (const char* file : {"tone_44k_stereo.ogg", "tone_22k_mono.mp3"}) {
    int32_t handle = Load(file);
    uint32_t length = DurationMs(handle);
    // Expected lengths are 500 ms for 22050 frames at 44.1 kHz and 400 ms for 8820 frames at 22.05
    // kHz. The 5 ms margin leaves room for the frames MP3 padding may add or lose.
    EXPECT_NEAR(length, std::string(file).find("44k") != std::string::npos ? 500 : 400, 5) << file;
    EXPECT_EQ(KitIsSoundPlaying(handle), 0);
    ASSERT_EQ(KitPlaySound(handle, kKitPlayBackground, 1), 0);
    EXPECT_EQ(KitIsSoundPlaying(handle), 1);
    // SoundAdvance moves the sound side's virtual time. One millisecond short of the rounded-up
    // length, the play still sounds.
    kit::SoundAdvance(length - 1);
    EXPECT_EQ(KitIsSoundPlaying(handle), 1) << file;
    kit::SoundAdvance(1);
    EXPECT_EQ(KitIsSoundPlaying(handle), 0) << file;
  }
}

TEST_F(SoundTest, SleepingLetsAPlayRunOut) {
  int32_t handle = Load("tone_44k_stereo.ogg");
  ASSERT_EQ(KitPlaySound(handle, kKitPlayBackground, 1), 0);
  // Sleep moves the same time that plays are measured in, so a play runs out across it just as it
  // does under SoundAdvance.
  Sleep(DurationMs(handle) - 1);
  EXPECT_EQ(KitIsSoundPlaying(handle), 1);
  Sleep(1);
  EXPECT_EQ(KitIsSoundPlaying(handle), 0);
}

TEST_F(SoundTest, LoopPlaysUntilStopped) {
  int32_t handle = Load("tone_44k_stereo.mp3");
  ASSERT_EQ(KitPlaySound(handle, kKitPlayLoop, 1), 0);
  // A hundred whole lengths pass, and a looping play is still sounding.
  for (int i = 0; i < 100; ++i) kit::SoundAdvance(DurationMs(handle));
  EXPECT_EQ(KitIsSoundPlaying(handle), 1);
  EXPECT_EQ(KitStopSound(handle), 0);
  EXPECT_EQ(KitIsSoundPlaying(handle), 0);
}

// Plays start at 0, 100, 200 and 300 ms of a 500 ms sound. The fourth takes
// the place of the first, so three plays sound until the second one ends at 600.
TEST_F(SoundTest, AFourthPlayReplacesTheOldest) {
  int32_t handle = Load("tone_44k_stereo.ogg");
  ASSERT_EQ(DurationMs(handle), 500u);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(KitPlaySound(handle, kKitPlayBackground, 1), 0);
    // The count caps at three: after the plays it reads 1, 2, 3 and then 3 again, because the
    // fourth play replaced the one started at 0.
    EXPECT_EQ(kit::SoundPlayCount(handle), std::min(i + 1, 3));
    kit::SoundAdvance(100);
  }
  // The loop left time at 400 ms. The remaining plays started at 100, 200 and 300, so they end at
  // 600, 700 and 800.
  kit::SoundAdvance(199);   // 599 ms
  EXPECT_EQ(kit::SoundPlayCount(handle), 3);
  kit::SoundAdvance(1);
  // At 600 ms the play started at 100 has ended. Another 200 ms reach 800, where the last two have
  // ended as well.
  EXPECT_EQ(kit::SoundPlayCount(handle), 2);
  kit::SoundAdvance(200);
  EXPECT_EQ(kit::SoundPlayCount(handle), 0);
  EXPECT_EQ(KitIsSoundPlaying(handle), 0);
}

TEST_F(SoundTest, StopEndsEveryPlayOfTheHandleOnly) {
  int32_t effect = Load("tone_44k_stereo.ogg");
  int32_t music = Load("tone_22k_mono.ogg");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(KitPlaySound(effect, kKitPlayBackground, 1), 0);
  ASSERT_EQ(KitPlaySound(music, kKitPlayLoop, 1), 0);
  EXPECT_EQ(KitStopSound(effect), 0);
  EXPECT_EQ(KitIsSoundPlaying(effect), 0);
  EXPECT_EQ(KitIsSoundPlaying(music), 1);
  EXPECT_EQ(KitStopSound(effect), 0);   // stopping a silent sound is harmless
  // A stopped sound plays again from its beginning, for its whole length.
  ASSERT_EQ(KitPlaySound(effect, kKitPlayBackground, 1), 0);
  kit::SoundAdvance(DurationMs(effect) - 1);
  EXPECT_EQ(KitIsSoundPlaying(effect), 1);
}

TEST_F(SoundTest, VolumeIsKeptPerHandleOnTheDecibelCurve) {
  int32_t handle = Load("tone_44k_stereo.ogg");
  EXPECT_FLOAT_EQ(kit::SoundGain(handle), 1.0f);
  for (int volume : {255, 128, 64, 10, 1, 0}) {
    ASSERT_EQ(KitSetSoundVolume(volume, handle), 0);
    float gain = kit::SoundGain(handle);
    // Gain is the square root of volume / 255. For volume 64: 0.251 becomes 0.501, and
    // 20·log10(0.501) ≈ -6.0 dB, which equals 10·log10(0.251).
    EXPECT_NEAR(gain, std::sqrt(volume / 255.0), 1e-6);
    if (volume > 0) {
      EXPECT_NEAR(20 * std::log10(gain), 10 * std::log10(volume / 255.0), 1e-4);
    }
  }
  // Volume 0 gives a gain of exactly zero, not merely a near one.
  EXPECT_EQ(kit::SoundGain(handle), 0.0f);
  // Kept across plays and stops; another handle of the same file keeps its own.
  ASSERT_EQ(KitPlaySound(handle, kKitPlayLoop, 1), 0);
  ASSERT_EQ(KitStopSound(handle), 0);
  EXPECT_EQ(kit::SoundGain(handle), 0.0f);
  // Stage writes the same fixture again. The new handle starts at gain 1 even though the first
  // handle of that file was set to 0.
  int32_t other = KitLoadSound(Stage("tone_44k_stereo.ogg").c_str(), 3, -1);
  EXPECT_FLOAT_EQ(kit::SoundGain(other), 1.0f);
}

TEST_F(SoundTest, PlaysStopAndVolumesAreRecorded) {
  int32_t handle = Load("tone_22k_mono.ogg");
  // Clearing here means the load above adds no events, and only the calls below are counted.
  KitHeadlessClearRecords();
  uint32_t start = KitHeadlessTick();
  KitSetSoundVolume(50, handle);
  KitPlaySound(handle, kKitPlayBackground, 1);
  KitHeadlessAdvance(20);
  KitPlaySound(handle, kKitPlayLoop, 1);
  KitStopSound(handle);
  // A refused call leaves no record, which is why exactly four events are expected.
  KitPlaySound(-1, kKitPlayLoop, 1);   // refused: not recorded
  using Type = KitHeadlessSoundEvent::Type;
  const auto& events = KitHeadlessSoundEvents();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].type, Type::Volume);
  EXPECT_EQ(events[0].value, 50);
  EXPECT_EQ(events[1].type, Type::Play);
  EXPECT_EQ(events[1].value, kKitPlayBackground);
  EXPECT_EQ(events[1].tick, start);
  EXPECT_EQ(events[2].type, Type::Play);
  EXPECT_EQ(events[2].value, kKitPlayLoop);
  // The second play's tick is 20 ms later because KitHeadlessAdvance moved the headless clock
  // between the two plays.
  EXPECT_EQ(events[2].tick, start + 20);
  EXPECT_EQ(events[3].type, Type::Stop);
  for (const auto& event : events) EXPECT_EQ(event.handle, handle);
}

TEST_F(SoundTest, BadHandlesAreRefused) {
  int32_t released = Load("tone_44k_stereo.ogg");
  ASSERT_EQ(KitPlaySound(released, kKitPlayLoop, 1), 0);
  ASSERT_EQ(KitReleaseHandle(released, 0), 0);
  int32_t forgotten;
  KitSetAsyncLoading(1);
  forgotten = KitLoadSound("./se/missing.ogg", 3, -1);
  KitSetAsyncLoading(0);
  KitHeadlessWaitForLoads();
  // Handle 0, an unused large number, a released handle and one whose background load failed all
  // get -1 from every operation, including a second release.
  for (int32_t handle : {int32_t{-1}, int32_t{-2}, int32_t{0}, int32_t{987654}, released, forgotten}) {
    EXPECT_EQ(KitPlaySound(handle, kKitPlayBackground, 1), -1) << handle;
    EXPECT_EQ(KitStopSound(handle), -1) << handle;
    EXPECT_EQ(KitIsSoundPlaying(handle), -1) << handle;
    EXPECT_EQ(KitSetSoundVolume(100, handle), -1) << handle;
    EXPECT_EQ(KitIsLoadPending(handle), -1) << handle;
    EXPECT_EQ(KitReleaseHandle(handle, 0), -1) << handle;
  }
  int32_t good = Load("tone_44k_stereo.ogg");
  // Play types other than the two named constants are refused even for a good handle.
  for (int playType : {0, 2, 4, -1}) EXPECT_EQ(KitPlaySound(good, playType, 1), -1) << playType;
  EXPECT_EQ(KitLoadSound(nullptr, 3, -1), -1);
  EXPECT_EQ(KitLoadSound("", 3, -1), -1);
  // Sharing samples with a released handle is refused.
  EXPECT_EQ(KitLoadSound("./se/x.ogg", 3, released), -1);
}

TEST_F(SoundTest, SharedSamplesHaveTheirOwnPlaysAndVolume) {
  int32_t first = Load("tone_44k_stereo.ogg");
  // A null path together with an existing handle gives a new handle over the same decoded data, as
  // the SoundDataOf comparison shows.
  int32_t second = KitLoadSound(nullptr, 3, first);
  ASSERT_GE(second, 0);
  EXPECT_NE(second, first);
  EXPECT_EQ(kit::SoundDataOf(second), kit::SoundDataOf(first));
  ASSERT_EQ(KitSetSoundVolume(30, second), 0);
  EXPECT_FLOAT_EQ(kit::SoundGain(first), 1.0f);
  ASSERT_EQ(KitPlaySound(second, kKitPlayLoop, 1), 0);
  EXPECT_EQ(KitIsSoundPlaying(first), 0);
  // Releasing the first handle leaves the second one with its data and its play.
  ASSERT_EQ(KitReleaseHandle(first, 0), 0);
  EXPECT_EQ(KitIsSoundPlaying(second), 1);
}

// Restarts the sound side as a real run does, with the given SDL audio driver.
class RealSoundStart {
 public:
  explicit RealSoundStart(const char* driver) {
    // The sound side already running for the fixture is shut down first, so the startup below
    // begins afresh with the chosen driver.
    kit::SoundShutdown();
    // The driver variable is saved and put back straight after startup, so only this start sees
    // the test's driver.
    const char* previous = std::getenv("SDL_AUDIODRIVER");
    hadDriver_ = previous != nullptr;
    if (previous) saved_ = previous;
    setenv("SDL_AUDIODRIVER", driver, 1);
    started_ = kit::SoundStartup(true);
    if (hadDriver_) {
      setenv("SDL_AUDIODRIVER", saved_.c_str(), 1);
    } else {
      unsetenv("SDL_AUDIODRIVER");
    }
  }
  ~RealSoundStart() {
    kit::SoundShutdown();
    // Restarts with false instead of true, so the rest of the run does not keep this driver's
    // device.
    kit::SoundStartup(false);
  }
  bool started() const { return started_; }

 private:
  bool started_ = false;
  bool hadDriver_ = false;
  std::string saved_;
};

// With a device (SDL's dummy one, which pulls the mix like a sound card), the
// operations act on plays that the audio thread is mixing meanwhile.
TEST_F(SoundTest, WithADeviceTheCallbackMixesThePlays) {
  RealSoundStart start("dummy");
  ASSERT_TRUE(start.started());
  // Startup can succeed without a device, so a build with no dummy driver skips this test instead
  // of failing it.
  if (!kit::SoundDeviceOpen()) GTEST_SKIP() << "SDL has no dummy audio driver here";
  int32_t music = Load("tone_44k_stereo.ogg");
  int32_t effect = Load("tone_22k_mono.mp3");
  EXPECT_GT(kit::SoundOutputRate(), 0);
  ASSERT_EQ(KitSetSoundVolume(128, music), 0);
  ASSERT_EQ(KitPlaySound(music, kKitPlayLoop, 1), 0);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(KitPlaySound(effect, kKitPlayBackground, 1), 0);
    // The audio thread is mixing meanwhile, and the three-play cap still holds against it.
    EXPECT_LE(kit::SoundPlayCount(effect), 3);
  }
  EXPECT_EQ(KitIsSoundPlaying(music), 1);
  EXPECT_EQ(KitStopSound(effect), 0);
  EXPECT_EQ(KitIsSoundPlaying(effect), 0);
  // Released while the callback may be mixing it.
  EXPECT_EQ(KitReleaseHandle(music, 0), 0);
  // A released handle is unknown afterwards, even though its play was being mixed when it was
  // released.
  EXPECT_EQ(KitIsSoundPlaying(music), -1);
}

// A real run with no audio device: plays are silent but keep time by the tick
// count, and nothing fails.
TEST_F(SoundTest, WithoutAnAudioDevicePlaysKeepTimeByTheClock) {
  // SDL knows no driver by this name, yet startup still reports success, only without a device.
  RealSoundStart start("no-such-driver");
  ASSERT_TRUE(start.started());
  EXPECT_FALSE(kit::SoundDeviceOpen());
  int32_t handle = Load("tone_44k_stereo.ogg");
  ASSERT_EQ(KitPlaySound(handle, kKitPlayBackground, 1), 0);
  // The headless tick alone drives the play here: 499 of the sound's 500 ms.
  KitHeadlessSetTick(KitHeadlessTick() + 499);
  EXPECT_EQ(KitIsSoundPlaying(handle), 1);
  KitHeadlessSetTick(KitHeadlessTick() + 1);
  EXPECT_EQ(KitIsSoundPlaying(handle), 0);
}

}  // namespace
