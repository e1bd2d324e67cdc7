// Prefetching: a request takes what was decoded ahead of it and answers as a
// plain load of the file as it is at the request would.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kit/loader.h"
#include "kit/platform_pictures.h"
#include "kit/sound/sound.h"
#include "kit/win32.h"
#include "kit_test_util.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> SoundFixture(const std::string& name) {
  std::ifstream in(SourcePath("tests/fixtures/sound/" + name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opaque pixels that differ from picture to picture and from place to place.
std::vector<uint32_t> Picture(uint32_t seed) {
  std::vector<uint32_t> pixels(6 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | (seed * 2654435761u + i * 40503u);
  return pixels;
}

// Which way a request meets its prefetch.
enum class Meet {
  DoneAsync,     // decoded before the request; background loading on
  QueuedAsync,   // still queued at the request; background loading on
  DoneSync,      // decoded before the request; loaded at once
  QueuedSync,    // still queued at the request; loaded at once
};

class PrefetchTest : public KitTest {
 protected:
  void Prefetch(const std::string& path, int kind) {
    KitPrefetchFile file{path.c_str(), kind};
    ASSERT_EQ(KitPrefetch(&file, 1), 0);
  }
  std::string WritePicture(const std::string& name, uint32_t seed) const {
    return WriteImage(name, 6, 4, Picture(seed));
  }
  // The pixels an image handle copies to the top left corner.
  std::vector<uint32_t> Drawn(int32_t handle, int width, int height) {
    KitClearScreen();
    EXPECT_EQ(KitDrawImage(0, 0, handle, 0), 0);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) pixels.push_back(Pixel(x, y));
    }
    return pixels;
  }
  // Requests with async loading on or off, as the meeting says; after the
  // request every load has run.
  template <typename RequestFn>
  auto RequestAfterPrefetch(Meet meet, const std::string& path, int kind, RequestFn request) {
    bool queued = meet == Meet::QueuedAsync || meet == Meet::QueuedSync;
    bool async = meet == Meet::DoneAsync || meet == Meet::QueuedAsync;
    std::optional<LoaderGate> gate;
    if (queued) gate.emplace();
    Prefetch(path, kind);
    if (!queued) {
      KitHeadlessWaitForLoads();
      gate.emplace();   // whatever the request would post stays pending
    }
    KitSetAsyncLoading(async ? 1 : 0);
    auto result = request();
    KitSetAsyncLoading(0);
    gate.reset();
    KitHeadlessWaitForLoads();
    return result;
  }
};

const Meet kMeetings[] = {Meet::DoneAsync, Meet::QueuedAsync, Meet::DoneSync, Meet::QueuedSync};

TEST_F(PrefetchTest, AdoptedImagesAndSoundsAreThoseOfAPlainLoad) {
  std::vector<uint32_t> picture = Picture(7);
  std::vector<uint32_t> rightFrame;
  for (int y = 0; y < 4; ++y) {
    rightFrame.insert(rightFrame.end(), picture.begin() + y * 6 + 3, picture.begin() + y * 6 + 6);
  }
  int round = 0;
  for (Meet meet : kMeetings) {
    SCOPED_TRACE(int(meet));
    ++round;
    std::string image = WritePicture("image" + std::to_string(round) + ".png", 7);
    int32_t handle = RequestAfterPrefetch(meet, image, kKitPrefetchImage, [&] {
      int32_t loaded = KitLoadImage(image.c_str(), 0);
      // A decode that was done is taken at once, without a job of its own.
      if (meet == Meet::DoneAsync) {
        EXPECT_EQ(KitIsLoadPending(loaded), 0);
      } else if (meet == Meet::QueuedAsync) {
        EXPECT_EQ(KitIsLoadPending(loaded), 1);
      }
      return loaded;
    });
    ASSERT_GE(handle, 0);
    EXPECT_EQ(KitIsLoadPending(handle), 0);
    EXPECT_EQ(Drawn(handle, 6, 4), picture);

    std::string sheet = WritePicture("sheet" + std::to_string(round) + ".png", 7);
    int32_t frames[2] = {-1, -1};
    int result = RequestAfterPrefetch(meet, sheet, kKitPrefetchImage, [&] {
      return KitLoadImageSheet(sheet.c_str(), 2, 2, 1, 3, 4, frames, 0);
    });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(Drawn(frames[1], 3, 4), rightFrame);

    for (const char* fixture : {"tone_22k_mono.mp3", "tone_44k_stereo.ogg"}) {
      std::string sound = (folder_.path() / (std::to_string(round) + fixture)).string();
      folder_.WriteFile(std::to_string(round) + fixture, SoundFixture(fixture));
      int32_t played = RequestAfterPrefetch(meet, sound, kKitPrefetchSound, [&] {
        int32_t loaded = KitLoadSound(sound.c_str(), 3, -1);
        if (meet == Meet::DoneAsync) {
          EXPECT_EQ(KitIsLoadPending(loaded), 0);
        }
        return loaded;
      });
      ASSERT_GE(played, 0) << fixture;
      auto adopted = kit::SoundDataOf(played);
      auto plain = kit::LoadSoundFile(sound.c_str());
      ASSERT_TRUE(adopted && plain) << fixture;
      EXPECT_EQ(adopted->rate, plain->rate);
      EXPECT_EQ(adopted->channels, plain->channels);
      EXPECT_EQ(adopted->frames, plain->frames);
      EXPECT_EQ(adopted->pcm, plain->pcm);
      EXPECT_EQ(adopted->bytes, plain->bytes);
    }
  }
  // Every request came: nothing is held for later.
  EXPECT_EQ(kit::PrefetchesHeld(), 0u);
}

TEST_F(PrefetchTest, AFilePrefetchedForTwoRequestsServesBoth) {
  std::string image = WritePicture("shared.png", 3);
  Prefetch(image, kKitPrefetchImage);
  Prefetch(image, kKitPrefetchImage);
  KitHeadlessWaitForLoads();
  LoaderGate gate;
  KitSetAsyncLoading(1);
  int32_t first = KitLoadImage(image.c_str(), 0);
  EXPECT_EQ(kit::PrefetchesHeld(), 1u);
  int32_t frames[2];
  ASSERT_EQ(KitLoadImageSheet(image.c_str(), 2, 2, 1, 3, 4, frames, 0), 0);
  KitSetAsyncLoading(0);
  EXPECT_EQ(KitIsLoadPending(first), 0);
  EXPECT_EQ(KitIsLoadPending(frames[0]), 0);
  EXPECT_EQ(kit::PrefetchesHeld(), 0u);
  // A third request is a plain load.
  KitSetAsyncLoading(1);
  int32_t third = KitLoadImage(image.c_str(), 0);
  KitSetAsyncLoading(0);
  EXPECT_EQ(KitIsLoadPending(third), 1);
  gate.Open();
  KitHeadlessWaitForLoads();
  EXPECT_EQ(Drawn(third, 6, 4), Picture(3));
}

// A picture with a twin in the player's language: its prefetch read the
// twin, and the request takes that without loading it again.
TEST_F(PrefetchTest, ATwinsPrefetchIsTaken) {
  fs::create_directories(folder_.path() / "img" / "en");
  std::string image = WritePicture("img/Worded.png", 3);
  WriteImage("img/en/Worded.png", 6, 4, Picture(4));
  ASSERT_EQ(KitSetImageLanguage("en"), 0);
  for (Meet meet : {Meet::DoneAsync, Meet::QueuedAsync}) {
    SCOPED_TRACE(int(meet));
    int32_t handle = RequestAfterPrefetch(meet, image, kKitPrefetchImage, [&] {
      int32_t loaded = KitLoadImage(image.c_str(), 0);
      // Loaded again, it would wait behind the gate.
      if (meet == Meet::DoneAsync) {
        EXPECT_EQ(KitIsLoadPending(loaded), 0);
      }
      return loaded;
    });
    EXPECT_EQ(Drawn(handle, 6, 4), Picture(4));
    EXPECT_EQ(kit::PrefetchesHeld(), 0u);
  }
}

// A picture whose pixels the platform already holds counts as loaded while
// its load still waits in the queue, and loads the moment it is drawn or
// cut; any other stays pending until its load has run.
TEST_F(PrefetchTest, APictureThePlatformHoldsCountsAsLoadedUntilItIsWanted) {
  static std::string held;
  held = WritePicture("held.png", 5);
  std::string other = WritePicture("other.png", 6);
  kit::SetPictureReadyQuery([](const char* path) { return held == path; });
  const std::vector<uint32_t> picture = Picture(5);
  std::vector<uint32_t> rightFrame;
  for (int y = 0; y < 4; ++y) {
    rightFrame.insert(rightFrame.end(), picture.begin() + y * 6 + 3, picture.begin() + y * 6 + 6);
  }
  LoaderGate gate;
  KitSetAsyncLoading(1);
  int32_t image = KitLoadImage(held.c_str(), 0);
  int32_t frames[2] = {-1, -1};
  ASSERT_EQ(KitLoadImageSheet(held.c_str(), 2, 2, 1, 3, 4, frames, 0), 0);
  int32_t waiting = KitLoadImage(other.c_str(), 0);
  KitSetAsyncLoading(0);
  EXPECT_EQ(KitIsLoadPending(image), 0);
  EXPECT_EQ(KitIsLoadPending(frames[1]), 0);
  EXPECT_EQ(KitIsLoadPending(waiting), 1);

  EXPECT_EQ(Drawn(image, 6, 4), picture);
  int32_t cut = KitCutSubImage(0, 0, 3, 4, frames[1]);
  ASSERT_GE(cut, 0);
  EXPECT_EQ(Drawn(cut, 3, 4), rightFrame);
  // Not held: drawn, it draws nothing yet.
  EXPECT_EQ(Drawn(waiting, 6, 4), std::vector<uint32_t>(24, 0xFF000000u));
  EXPECT_EQ(KitIsLoadPending(waiting), 1);
  gate.Open();
  KitHeadlessWaitForLoads();
  EXPECT_EQ(Drawn(waiting, 6, 4), Picture(6));
  kit::SetPictureReadyQuery(nullptr);
}

// What the file is at the prefetch and what becomes of it before the request.
enum class Content { None, Garbage, A, B };
enum class Change { Nothing, Remove, Rewrite, RewriteSameSize, Rename };

struct FileCase {
  const char* name;
  Content atPrefetch;
  Change change;
  Content changedTo;   // what Rewrite and Rename put there
  Content expected;    // None: the request fails
};

const FileCase kFileCases[] = {
    {"missing", Content::None, Change::Nothing, Content::None, Content::None},
    {"damaged", Content::Garbage, Change::Nothing, Content::None, Content::None},
    {"damaged after", Content::A, Change::Rewrite, Content::Garbage, Content::None},
    {"damaged in place, same size", Content::A, Change::RewriteSameSize, Content::Garbage,
     Content::None},
    {"removed after", Content::A, Change::Remove, Content::None, Content::None},
    {"appeared after", Content::None, Change::Rewrite, Content::A, Content::A},
    {"replaced after", Content::A, Change::Rewrite, Content::B, Content::B},
    {"renamed over after", Content::A, Change::Rename, Content::B, Content::B},
    {"mended after", Content::Garbage, Change::Rename, Content::A, Content::A},
};

class PrefetchFileTest : public PrefetchTest {
 protected:
  std::vector<uint8_t> Bytes(Content content, bool image) const {
    switch (content) {
      case Content::None:
        return {};
      case Content::Garbage:
        return std::vector<uint8_t>(333, 0x5A);
      case Content::A:
        return image ? EncodeArgb(Picture(1)) : SoundFixture("tone_22k_mono.mp3");
      case Content::B:
        return image ? EncodeArgb(Picture(2)) : SoundFixture("tone_44k_stereo.ogg");
    }
    return {};
  }
  std::vector<uint8_t> EncodeArgb(const std::vector<uint32_t>& pixels) const {
    PngFixture fixture;
    fixture.width = 6;
    fixture.height = 4;
    for (int y = 0; y < 4; ++y) {
      std::vector<uint8_t> row;
      for (int x = 0; x < 6; ++x) {
        uint32_t p = pixels[size_t(y * 6 + x)];
        row.insert(row.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
      }
      fixture.rows.push_back(row);
    }
    return EncodePng(fixture);
  }
  void Put(const fs::path& file, Content content, bool image) const {
    if (content != Content::None) WriteBytes(file, Bytes(content, image));
  }
  void Apply(const FileCase& c, const fs::path& file, bool image) const {
    switch (c.change) {
      case Change::Nothing:
        break;
      case Change::Remove:
        fs::remove(file);
        break;
      case Change::Rewrite:
        Put(file, c.changedTo, image);
        break;
      case Change::RewriteSameSize: {
        // The same inode and size; only the time of the change tells.
        auto size = fs::file_size(file);
        auto time = fs::last_write_time(file);
        std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
        out.write(std::string(size, '\x5A').data(), std::streamsize(size));
        out.close();
        fs::last_write_time(file, time + std::chrono::seconds(2));
        break;
      }
      case Change::Rename: {
        fs::path other = file.string() + ".new";
        Put(other, c.changedTo, image);
        fs::rename(other, file);
        break;
      }
    }
  }
};

TEST_F(PrefetchFileTest, ARequestAnswersForTheFileAsItIsThen) {
  int round = 0;
  for (const FileCase& c : kFileCases) {
    for (bool image : {true, false}) {
      for (bool async : {true, false}) {
        SCOPED_TRACE(std::string(c.name) + (image ? " image" : " sound") +
                     (async ? " async" : " sync"));
        fs::path file = folder_.path() / ("file" + std::to_string(++round) + (image ? ".png" : ".mp3"));
        Put(file, c.atPrefetch, image);
        Prefetch(file.string(), image ? kKitPrefetchImage : kKitPrefetchSound);
        KitHeadlessWaitForLoads();
        Apply(c, file, image);
        KitSetAsyncLoading(async ? 1 : 0);
        int32_t handle = image ? KitLoadImage(file.c_str(), 0) : KitLoadSound(file.c_str(), 3, -1);
        KitSetAsyncLoading(0);
        KitHeadlessWaitForLoads();
        if (c.expected == Content::None) {
          // As without prefetching: refused at once, or a handle that is forgotten.
          if (async) {
            ASSERT_GE(handle, 0);
            EXPECT_EQ(KitIsLoadPending(handle), -1);
          } else {
            EXPECT_EQ(handle, -1);
          }
          continue;
        }
        ASSERT_GE(handle, 0);
        EXPECT_EQ(KitIsLoadPending(handle), 0);
        if (image) {
          EXPECT_EQ(Drawn(handle, 6, 4), Picture(c.expected == Content::A ? 1 : 2));
        } else {
          auto data = kit::SoundDataOf(handle);
          ASSERT_TRUE(data);
          EXPECT_EQ(data->channels, c.expected == Content::A ? 1 : 2);
        }
      }
    }
  }
  EXPECT_EQ(kit::PrefetchesHeld(), 0u);
}

TEST_F(PrefetchFileTest, AFileReplacedWhileItsPrefetchWaitsIsLoadedAfresh) {
  for (bool image : {true, false}) {
    SCOPED_TRACE(image ? "image" : "sound");
    fs::path file = folder_.path() / (image ? "waiting.png" : "waiting.mp3");
    Put(file, Content::A, image);
    LoaderGate gate;
    Prefetch(file.string(), image ? kKitPrefetchImage : kKitPrefetchSound);
    KitSetAsyncLoading(1);
    int32_t handle = image ? KitLoadImage(file.c_str(), 0) : KitLoadSound(file.c_str(), 3, -1);
    KitSetAsyncLoading(0);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(KitIsLoadPending(handle), 1);
    // The prefetch reads the new file, not the one the request saw: the
    // request loads afresh what is there when it runs.
    Apply({"", Content::A, Change::Rename, Content::B, Content::B}, file, image);
    gate.Open();
    KitHeadlessWaitForLoads();
    ASSERT_EQ(KitIsLoadPending(handle), 0);
    if (image) {
      EXPECT_EQ(Drawn(handle, 6, 4), Picture(2));
    } else {
      EXPECT_EQ(kit::SoundDataOf(handle)->channels, 2);
    }
  }
}

TEST_F(PrefetchTest, PrefetchesNeverAskedForAreFreedAtEnd) {
  std::string image = WritePicture("unused.png", 5);
  folder_.WriteFile("unused.ogg", SoundFixture("tone_44k_stereo.ogg"));
  const KitPrefetchFile files[] = {{image.c_str(), kKitPrefetchImage},
                                   {"unused.ogg", kKitPrefetchSound},
                                   {"missing.png", kKitPrefetchImage}};
  ASSERT_EQ(KitPrefetch(files, 3), 0);
  KitHeadlessWaitForLoads();
  EXPECT_EQ(kit::PrefetchesHeld(), 3u);
  KitEnd();
  EXPECT_EQ(kit::PrefetchesHeld(), 0u);
  // Started again, the kit knows nothing of them: a request is a plain load.
  ASSERT_EQ(KitInit(), 0);
  KitSetAsyncLoading(1);
  LoaderGate gate;
  int32_t handle = KitLoadImage(image.c_str(), 0);
  KitSetAsyncLoading(0);
  EXPECT_EQ(KitIsLoadPending(handle), 1);
}

TEST_F(PrefetchTest, BadListsAreRefused) {
  const KitPrefetchFile wrongKind[] = {{"a.png", kKitPrefetchImage}, {"b.png", 3}};
  EXPECT_EQ(KitPrefetch(wrongKind, 2), -1);
  EXPECT_EQ(KitPrefetch(nullptr, 1), -1);
  EXPECT_EQ(KitPrefetch(wrongKind, -1), -1);
  EXPECT_EQ(KitPrefetch(nullptr, 0), 0);
  KitHeadlessWaitForLoads();
  EXPECT_EQ(kit::PrefetchesHeld(), 0u);   // nothing of a refused list was queued
}

}  // namespace
