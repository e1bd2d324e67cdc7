// Input recording with VARNOCK_RECORD: the file a session leaves behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "kit/win32.h"
#include "support/test_support.h"

namespace {

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class RecordTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("VARNOCK_RECORD", file_.c_str(), 1); }
  void TearDown() override { unsetenv("VARNOCK_RECORD"); }

  TempPlayerDir folder_;
  std::filesystem::path file_ = folder_.path() / "session.script";
};

// Pumps without a present, so the clock stands still unless moved.
void PumpAt(uint32_t tick) {
  KitHeadlessSetTick(tick);
  KitPumpMessages();
}

TEST_F(RecordTest, WritesTheStateWheneverAPumpFindsItChanged) {
  {
    HeadlessSession session({.startTick = 4294967000u, .frameMs = 20});
    ASSERT_EQ(KitInit(), 0);
    PumpAt(4294967010u);   // nothing down yet: no line
    KitHeadlessSetMouse(440, 650);
    PumpAt(4294967020u);
    KitRecordSeed(4294967030u);
    KitHeadlessSetButtons(kKitMouseLeft);
    KitHeadlessSetKey(kScanX, true);
    KitHeadlessSetKey(kScanZ, true);
    PumpAt(4294967295u);
    // A synthetic release masks the button for the game but is no input of the player's.
    INPUT release{};
    release.type = INPUT_MOUSE;
    release.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, &release, sizeof(INPUT));
    PumpAt(5);
    KitHeadlessSetKey(kScanZ, false);
    KitHeadlessSetMouse(-30, 1000000 + 5);
    PumpAt(10);
    KitHeadlessCloseWindow();
    PumpAt(20);
    PumpAt(30);
    KitHeadlessSetTick(40);
    KitEnd();
  }
  EXPECT_EQ(ReadText(file_),
            "# Varnock input recording\n"
            "varnock-input 1 start=4294967000 frame=20 seed=4294967030\n"
            "4294967020 x=440 y=650 buttons=0 keys=-\n"
            "4294967295 x=440 y=650 buttons=1 keys=44,45\n"
            "10 x=-30 y=1000000 buttons=1 keys=45\n"
            "20 close\n"
            "40 end\n");
}

TEST_F(RecordTest, ASessionWithoutSeedStillLeavesItsLines) {
  {
    HeadlessSession session({.startTick = 500, .frameMs = 16});
    ASSERT_EQ(KitInit(), 0);
    KitHeadlessSetKey(kScanEscape, true);
    PumpAt(510);
    KitEnd();
  }
  EXPECT_EQ(ReadText(file_),
            "# Varnock input recording\n"
            "varnock-input 1 start=500 frame=16\n"
            "510 x=0 y=0 buttons=0 keys=1\n"
            "510 end\n");
}

// A session in another edition says so in its header, for the replay; a
// Japanese one, as recordings made before there were editions, does not.
TEST_F(RecordTest, TheHeaderNamesTheEditionOfThePictures) {
  // The pictures' edition as set (null: never set, after a session in
  // English), and what the header adds.
  struct Case {
    const char* language;
    const char* field;
  };
  for (const Case& c : {Case{"en", " language=en"}, Case{nullptr, ""}, Case{"", ""}}) {
    {
      HeadlessSession session({.startTick = 500, .frameMs = 16});
      ASSERT_EQ(KitInit(), 0);
      if (c.language) ASSERT_EQ(KitSetImageLanguage(c.language), 0);
      KitRecordSeed(520);
      KitEnd();
    }
    EXPECT_EQ(ReadText(file_), std::string("# Varnock input recording\n"
                                           "varnock-input 1 start=500 frame=16 seed=520") +
                                   c.field + "\n500 end\n")
        << (c.language ? c.language : "(not set)");
  }
}

TEST_F(RecordTest, AnUnwritableFileLeavesTheGameRunning) {
  setenv("VARNOCK_RECORD", (folder_.path() / "no-such-folder" / "x.script").c_str(), 1);
  HeadlessSession session;
  ASSERT_EQ(KitInit(), 0);
  KitHeadlessSetButtons(kKitMouseLeft);
  EXPECT_EQ(KitPumpMessages(), 0);
  EXPECT_EQ(KitGetMouseButtons(), kKitMouseLeft);
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "no-such-folder"));
}

}  // namespace
