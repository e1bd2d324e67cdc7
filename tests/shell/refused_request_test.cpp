// A request the kit refuses at once shows its kind's message and ends the
// loader before any later file is requested.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "shell/scene_loader.h"
#include "support/test_support.h"

namespace {

TEST(RefusedRequestTest, EachKindShowsItsMessageAndNothingLaterIsRequested) {
  struct Case {
    AssetKind kind;
    const char* file;
    const char* path;
    const char* message;
  };
  // The kind chooses the folder: img for images, se for sound effects and bgm for music.
  const Case cases[] = {
      {AssetKind::Image, "Back.png", "./img/Back.png", kImageLoadFailed},
      {AssetKind::SoundEffect, "Cancel.mp3", "./se/Cancel.mp3", kSoundEffectLoadFailed},
      {AssetKind::Music, "NormalPlay.ogg", "./bgm/NormalPlay.ogg", kMusicLoadFailed},
  };
  HeadlessSession session;
  TempPlayerDir player;
  ASSERT_EQ(KitInit(), 0);
  SystemContext context;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    KitHeadlessClearRecords();
    // The kit refuses this one path at request time, not in the background.
    KitHeadlessRefuseLoads(c.path);
    int32_t before = -1;
    // Starts at a value other than -1, so the check below shows that -1 was stored for the refused
    // request.
    int32_t refused = 12345;
    int32_t after = -1;
    const AssetRequest requests[] = {
        {AssetKind::Image, "First.png", &before},
        {c.kind, c.file, &refused},
        {AssetKind::SoundEffect, "After.mp3", &after},
    };
    EXPECT_FALSE(RequestSceneAssets(context, requests, 3));
    ASSERT_EQ(KitHeadlessMessageBoxes().size(), 1u);
    EXPECT_EQ(KitHeadlessMessageBoxes()[0].caption, "エラー");
    EXPECT_EQ(KitHeadlessMessageBoxes()[0].text, c.message);
    // The request before the refused one was made and got a handle.
    EXPECT_NE(before, -1);
    EXPECT_EQ(refused, -1);   // stored before it was tested
    // The request after it was never made.
    EXPECT_EQ(after, -1);
    // Nothing was presented, so the refusal came before any loading screen.
    EXPECT_EQ(KitHeadlessPresentCount(), 0u);
  }
}

}  // namespace
