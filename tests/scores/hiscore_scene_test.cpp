/*
 * Drives the high-score screen headlessly with pictures the tests write themselves: a flat
 * background and ten digits, each in its own flat colour, so ReadRow can tell the shown score from
 * single pixels. The fixture writes a known masked table into a temporary player directory, starts
 * the system and loads the scene. Each test then calls RunHiScoreScreen with a present callback
 * that captures a frame or supplies input at a chosen present. The tests cover digit drawing,
 * ranking and saving a new score, which inputs leave the screen, and how read and write failures
 * end the program with a message.
 */
#include "scores/hiscore_scene.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "scores/score_file.h"
#include "scores/score_file_faults.h"
#include "score_bytes.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

using Frame = std::vector<uint32_t>;

constexpr int kWidth = 1200;
constexpr int kHeight = 800;
constexpr uint32_t kBack = 0xFF183048;

// Each digit gets a different colour, so one sampled pixel names the digit.
uint32_t DigitColour(int digit) { return 0xFFC02000u + static_cast<uint32_t>(digit) * 0x0A0B; }

// Compared before and after a run to tell whether the score file was replaced rather than left in
// place.
ino_t Inode(const fs::path& file) {
  struct stat info {};
  stat(file.c_str(), &info);
  return info.st_ino;
}

// Digit d as the flat colour DigitColour(d) in a 30 x 50 cell with a two
// pixel margin of the transparent colour around it.
void WriteScreenPictures(const fs::path& img) {
  fs::create_directories(img);
  ASSERT_TRUE(WriteArgbPng(img / "HiScore_Back.png", kWidth, kHeight,
                           std::vector<uint32_t>(size_t(kWidth) * kHeight, kBack)));
  std::vector<uint32_t> digits(300 * 50, 0xFF01FF0C);
  for (int digit = 0; digit < 10; ++digit) {
    for (int y = 2; y < 48; ++y) {
      // Digit d fills x 30d + 2 to 30d + 27 of the 300-pixel-wide strip.
      for (int x = 2; x < 28; ++x) digits[size_t(y) * 300 + 30 * digit + x] = DigitColour(digit);
    }
  }
  ASSERT_TRUE(WriteArgbPng(img / "Number.png", 300, 50, digits));
}

// The six digits read back from the screen, "?" where no digit is drawn.
std::string ReadRow(const uint32_t* pixels, int y) {
  std::string text;
  // Samples the centre of each slot from left to right: slot k starts at x = 505 + 32k, so i = 5
  // gives 505 and i = 0 gives 665, and the sample sits 15 across and 25 down.
  for (int i = 5; i >= 0; --i) {
    uint32_t colour = pixels[size_t(y + 25) * kWidth + 665 - 32 * i + 15];
    char shown = '?';
    for (int digit = 0; digit < 10; ++digit) {
      if (colour == DigitColour(digit)) shown = static_cast<char>('0' + digit);
    }
    text += shown;
  }
  return text;
}

// Ten scores, highest first, that each fixture test starts from.
const std::vector<int32_t> kTable = {900, 800, 700, 600, 500, 400, 300, 200, 100, 50};

class HiScoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteScreenPictures(dir_.path() / "img");
    // MaskedBytes encodes the table the way the score file stores it.
    dir_.WriteFile("score.dat", MaskedBytes(kTable));
    ASSERT_TRUE(InitSystem(context_));
    ASSERT_TRUE(LoadHiScoreScene(scene_));
    ASSERT_TRUE(KitHeadlessMessageBoxes().empty());
    // Clears the records so each test's message check sees only its own boxes.
    KitHeadlessClearRecords();
  }
  void TearDown() override {
    KitHeadlessOnPresent(nullptr);
    // Resets the injected write fault so it cannot carry over into the next test.
    SetScoreWriteFaultForTesting(ScoreWriteStep::None);
  }

  fs::path ScoreFile() const { return dir_.path() / "score.dat"; }

  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const KitHeadlessMessageBox& box : KitHeadlessMessageBoxes()) {
      // Every box must carry this caption.
      EXPECT_EQ(box.caption, "エラー");
      texts.push_back(box.text);
    }
    return texts;
  }

  // Shows the screen for `frames` presents, then applies `leave`; the frame
  // presented just before that is kept.
  bool RunAndLeave(int32_t score, int frames, const std::function<void()>& leave) {
    uint64_t start = KitHeadlessPresentCount();
    // Captures start and frames by value when the callback is set; leave runs inside the present
    // that reaches start + frames, right after that frame is copied.
    KitHeadlessOnPresent([=, this](uint64_t present) {
      if (present == start + static_cast<uint64_t>(frames)) {
        const uint32_t* pixels = KitHeadlessFramePixels();
        shown_.assign(pixels, pixels + size_t(kWidth) * kHeight);
        leave();
      }
    });
    bool result = RunHiScoreScreen(scene_, score);
    KitHeadlessOnPresent(nullptr);
    return result;
  }

  TempPlayerDir dir_;
  HeadlessSession session_;
  SystemContext context_;
  // Built from context_, which is declared above it and so is initialised first.
  HiScoreScene scene_{context_};
  Frame shown_;
};

TEST_F(HiScoreTest, DrawsSixDigitsWithLeadingZeros) {
  struct Case {
    int32_t value;
    const char* shown;
  };
  // A damaged file's negative entries show the digits of their magnitude.
  const Case cases[] = {{0, "000000"},      {999999, "999999"},      {42, "000042"},
                        {100000, "100000"}, {1234567, "234567"},     {-42, "000042"},
                        {-999999, "999999"}, {INT32_MIN, "483648"}, {INT32_MAX, "483647"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Clears the back buffer so pixels outside the digits read as opaque black.
    ASSERT_EQ(KitClearScreen(), 0);
    DrawHiScore(scene_, 240, c.value);
    const uint32_t* pixels = KitBackBufferPixels();
    EXPECT_EQ(ReadRow(pixels, 240), c.shown);
    // Each digit's picture starts at 505 + 32 k; nothing is drawn outside them.
    EXPECT_EQ(pixels[size_t(265) * kWidth + 504], 0xFF000000u);
    // x 504 lies just before the first slot and x 695 just after the last, which ends at 665 + 29
    // = 694.
    EXPECT_EQ(pixels[size_t(265) * kWidth + 695], 0xFF000000u);
    // Samples just inside the two-pixel margin: (507, 242) in the first digit and (692, 287) in
    // the sixth.
    EXPECT_EQ(pixels[size_t(242) * kWidth + 507], DigitColour(c.shown[0] - '0'));
    EXPECT_EQ(pixels[size_t(287) * kWidth + 692], DigitColour(c.shown[5] - '0'));
  }
}

TEST_F(HiScoreTest, ShowsTheTableUntilALeftClickWithoutWritingFromTheMenu) {
  // Opened from the title menu, with score -1, the screen must leave the file untouched, not even
  // rewriting it.
  ino_t before = Inode(ScoreFile());
  EXPECT_TRUE(RunAndLeave(-1, 4, [] { KitHeadlessSetButtons(kKitMouseLeft); }));
  ASSERT_FALSE(shown_.empty());
  EXPECT_EQ(shown_[0], kBack);
  for (int rank = 0; rank < 10; ++rank) {
    char expected[8];
    snprintf(expected, sizeof expected, "%06d", kTable[rank]);
    // Rows are 50 pixels apart, starting at y 190.
    EXPECT_EQ(ReadRow(shown_.data(), 190 + 50 * rank), expected) << "rank " << rank;
  }
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Inode(ScoreFile()), before) << "the file was replaced";
  EXPECT_EQ(FileBytes(ScoreFile()), MaskedBytes(kTable));
}

TEST_F(HiScoreTest, RanksAndSavesANewScoreBeforeShowingIt) {
  // 650 ranks fourth and pushes 50 out of the table; both the file and the captured frame show the
  // new order.
  EXPECT_TRUE(RunAndLeave(650, 3, [] { KitHeadlessSetButtons(kKitMouseLeft); }));
  const std::vector<int32_t> ranked = {900, 800, 700, 650, 600, 500, 400, 300, 200, 100};
  EXPECT_EQ(FileBytes(ScoreFile()), MaskedBytes(ranked));
  EXPECT_EQ(ReadRow(shown_.data(), 190 + 50 * 3), "000650");
  EXPECT_EQ(ReadRow(shown_.data(), 190 + 50 * 9), "000100");
  EXPECT_TRUE(Messages().empty());
}

TEST_F(HiScoreTest, AScoreOutsideTheTableWritesNothing) {
  ino_t before = Inode(ScoreFile());
  // 49 is below the lowest entry, 50, so nothing is written; this run leaves on the confirm key.
  EXPECT_TRUE(RunAndLeave(49, 3, [] { KitHeadlessSetKey(kScanZ, true); }));
  EXPECT_EQ(Inode(ScoreFile()), before);
  EXPECT_EQ(FileBytes(ScoreFile()), MaskedBytes(kTable));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(HiScoreTest, LeavesOnTheLeftButtonAloneOrTheConfirmKey) {
  struct Case {
    const char* name;
    int buttons;
    int key;            // scan code held, 0 for none
    bool leaves;        // false: the screen stays until Escape ends the program
  };
  // Only the left button on its own, or the confirm key with any buttons, leaves the screen; every
  // other case stays until Escape at the tenth present.
  const Case cases[] = {
      {"left button", kKitMouseLeft, 0, true},
      {"confirm key", 0, kScanZ, true},
      {"confirm key with the left and right buttons", kKitMouseLeft | kKitMouseRight, kScanZ, true},
      {"left and right buttons", kKitMouseLeft | kKitMouseRight, 0, false},
      {"left and middle buttons", kKitMouseLeft | kKitMouseMiddle, 0, false},
      {"right button", kKitMouseRight, 0, false},
      {"the undo key", 0, kScanX, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KitHeadlessReleaseAll();
    uint64_t start = KitHeadlessPresentCount();
    KitHeadlessOnPresent([&](uint64_t present) {
      if (present == start + 2) {
        KitHeadlessSetButtons(c.buttons);
        if (c.key) KitHeadlessSetKey(c.key, true);
      }
      if (present == start + 10) KitHeadlessSetKey(kScanEscape, true);
    });
    bool result = RunHiScoreScreen(scene_, -1);
    KitHeadlessOnPresent(nullptr);
    EXPECT_EQ(result, c.leaves);
    // Leaving cases stop at the second present, where the input is set; the others run until
    // Escape at the tenth.
    EXPECT_EQ(KitHeadlessPresentCount() - start, c.leaves ? 2u : 10u);
  }
}

TEST_F(HiScoreTest, InputHeldFromThePreviousSceneLeavesAtTheFirstTest) {
  for (bool button : {true, false}) {
    SCOPED_TRACE(button ? "left button" : "confirm key");
    KitHeadlessReleaseAll();
    // The input is held before the screen starts.
    if (button) {
      KitHeadlessSetButtons(kKitMouseLeft);
    } else {
      KitHeadlessSetKey(kScanZ, true);
    }
    uint64_t start = KitHeadlessPresentCount();
    EXPECT_TRUE(RunHiScoreScreen(scene_, -1));
    EXPECT_EQ(KitHeadlessPresentCount() - start, 1u) << "only the pump before the first test";
  }
}

TEST_F(HiScoreTest, AnUnreadableFileEndsTheProgramWithItsMessage) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool present;
    int32_t score;
  };
  // One byte short of the 40 bytes that ten four-byte entries need.
  std::vector<uint8_t> shortFile = MaskedBytes(kTable);
  shortFile.resize(39);
  const Case cases[] = {
      {"missing, opened from the title menu", {}, false, -1},
      {"missing, after a game", {}, false, 500},
      {"39 bytes, opened from the title menu", shortFile, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(ScoreFile());
    if (c.present) dir_.WriteFile("score.dat", c.bytes);
    KitHeadlessClearRecords();
    uint64_t start = KitHeadlessPresentCount();
    // Fails before any frame is presented, whether opened from the menu or after a game.
    EXPECT_FALSE(RunHiScoreScreen(scene_, c.score));
    EXPECT_EQ(Messages(), std::vector<std::string>{"セーブデータの読み込みに失敗しました"});
    EXPECT_EQ(KitHeadlessPresentCount(), start) << "nothing is shown";
    EXPECT_EQ(fs::exists(ScoreFile()), c.present) << "a missing file is not created";
    if (c.present) {
      EXPECT_EQ(FileBytes(ScoreFile()), c.bytes);
    }
  }
}

TEST_F(HiScoreTest, AFailedWriteEndsTheProgramAndKeepsTheOldTable) {
  // Makes the write fail at the sync step, so the new score 1000 is not stored and the file keeps
  // its old bytes.
  SetScoreWriteFaultForTesting(ScoreWriteStep::Sync);
  uint64_t start = KitHeadlessPresentCount();
  EXPECT_FALSE(RunHiScoreScreen(scene_, 1000));
  EXPECT_EQ(Messages(), std::vector<std::string>{"セーブデータの書き込みに失敗しました"});
  EXPECT_EQ(KitHeadlessPresentCount(), start);
  EXPECT_EQ(FileBytes(ScoreFile()), MaskedBytes(kTable));
}

TEST_F(HiScoreTest, EscapeOrAClosedWindowEndsTheProgram) {
  EXPECT_FALSE(RunAndLeave(-1, 3, [] { KitHeadlessSetKey(kScanEscape, true); }));
  KitHeadlessReleaseAll();
  EXPECT_FALSE(RunAndLeave(-1, 3, [] { KitHeadlessCloseWindow(); }));
  EXPECT_TRUE(Messages().empty());
}

// Loading must yield one background handle and ten digit handles, all valid, all distinct and none
// still pending.
TEST(HiScoreLoader, AsksForElevenHandles) {
  TempPlayerDir dir;
  HeadlessSession session;
  WriteScreenPictures(dir.path() / "img");
  SystemContext context;
  ASSERT_TRUE(InitSystem(context));
  HiScoreScene scene(context);
  ASSERT_TRUE(LoadHiScoreScene(scene));
  EXPECT_NE(scene.background, -1);
  std::vector<int32_t> digits(std::begin(scene.digits), std::end(scene.digits));
  EXPECT_EQ(std::count(digits.begin(), digits.end(), -1), 0);
  std::sort(digits.begin(), digits.end());
  // std::unique returns the end iterator only when no two of the sorted handles are equal.
  EXPECT_EQ(std::unique(digits.begin(), digits.end()), digits.end()) << "ten distinct frames";
  for (int32_t handle : digits) EXPECT_EQ(KitIsLoadPending(handle), 0);
}

}  // namespace
