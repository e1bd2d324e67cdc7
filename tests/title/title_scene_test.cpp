/*
 * Tests the title scene with synthetic pictures in which each piece is a flat colour with one-off
 * marker pixels at two corners. Counting colours in a captured frame then shows where each piece
 * was drawn and whether it was drawn at all. Run drives RunTitleScene through the headless present
 * callback, setting tick, mouse, buttons and keys for each frame from a list of steps and copying
 * the frames asked for. The tests check the intro and exit animations, fairy rows, menu highlight
 * and hit areas, the choices, the music events and loader failures.
 */
#include "title/title_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

using Frame = std::vector<uint32_t>;

constexpr int kWidth = 1200;
constexpr int kHeight = 800;
// Every picture is painted on this colour, so only the pieces remain when drawn with transparency.
constexpr uint32_t kKey = 0xFF01FF0C;   // the transparent colour
constexpr uint32_t kBack = 0xFF102030;

// Each piece is a flat colour with its own marker in the top-left and the
// bottom-right pixel, so a frame tells where the piece was drawn.
struct Piece {
  int width;
  int height;
  uint32_t fill;
  uint32_t topLeft;
  uint32_t bottomRight;
};
// Every fill and marker colour is distinct, so one colour count finds one piece's fill or one
// corner.
constexpr Piece kChocoLeft = {513, 508, 0xFF603010, 0xFF603011, 0xFF603012};
constexpr Piece kChocoRight = {615, 507, 0xFF703820, 0xFF703821, 0xFF703822};
constexpr Piece kLogoLeft = {580, 166, 0xFFE0C040, 0xFFE0C041, 0xFFE0C042};
constexpr Piece kLogoRight = {448, 154, 0xFFC0E040, 0xFFC0E041, 0xFFC0E042};

// Each item adds 0x10 and highlighting adds 0x800000; e.g. item 2 highlighted is 0xFFA04020.
uint32_t MenuColour(int item, bool highlighted) {
  return 0xFF204000u + static_cast<uint32_t>(item) * 0x10 + (highlighted ? 0x800000u : 0u);
}
// Column adds 0x1000 and row 0x100, giving each frame its own colour; e.g. column 1, row 3 is
// 0xFF9013A0.
uint32_t FairyColour(int column, int row) {
  return 0xFF9000A0u + static_cast<uint32_t>(column) * 0x1000 + static_cast<uint32_t>(row) * 0x100;
}
constexpr int kFairyDot = 40;   // the opaque square in the middle of each fairy frame

struct Canvas {
  int width;
  int height;
  std::vector<uint32_t> pixels;
  Canvas(int w, int h, uint32_t colour) : width(w), height(h), pixels(size_t(w) * h, colour) {}
  // Callers keep the rectangle inside the canvas.
  void Fill(int x, int y, int w, int h, uint32_t colour) {
    for (int row = y; row < y + h; ++row) {
      std::fill_n(pixels.begin() + size_t(row) * width + x, w, colour);
    }
  }
  void Put(int x, int y, const Piece& piece) {
    Fill(x, y, piece.width, piece.height, piece.fill);
    pixels[size_t(y) * width + x] = piece.topLeft;
    pixels[size_t(y + piece.height - 1) * width + x + piece.width - 1] = piece.bottomRight;
  }
  bool Save(const fs::path& file) const { return WriteArgbPng(file, width, height, pixels); }
};

void WriteTitlePictures(const fs::path& img, const std::vector<std::string>& leaveOut) {
  fs::create_directories(img);
  auto wanted = [&](const char* name) {
    return std::find(leaveOut.begin(), leaveOut.end(), name) == leaveOut.end();
  };
  // Names in leaveOut are not written, so a loader test can make one picture missing.
  if (wanted("Title_Back.png")) {
    ASSERT_TRUE(Canvas(kWidth, kHeight, kBack).Save(img / "Title_Back.png"));
  }
  if (wanted("Title_Menu.png")) {
    Canvas menu(270, 120, kKey);
    // The items sit side by side, 90 + 123 + 57 = 270 wide, plain in rows 0 to 59 and highlighted
    // in rows 60 to 119.
    const int x[3] = {0, 90, 213};
    const int w[3] = {90, 123, 57};
    for (int item = 0; item < 3; ++item) {
      menu.Fill(x[item], 0, w[item], 60, MenuColour(item, false));
      menu.Fill(x[item], 60, w[item], 60, MenuColour(item, true));
    }
    ASSERT_TRUE(menu.Save(img / "Title_Menu.png"));
  }
  if (wanted("Title_Logo.png")) {
    Canvas logo(1028, 166, kKey);
    logo.Put(0, 0, kLogoLeft);
    logo.Put(580, 0, kLogoRight);
    ASSERT_TRUE(logo.Save(img / "Title_Logo.png"));
  }
  if (wanted("Title_Choco.png")) {
    Canvas choco(1128, 508, kKey);
    choco.Put(0, 0, kChocoLeft);
    choco.Put(513, 0, kChocoRight);
    ASSERT_TRUE(choco.Save(img / "Title_Choco.png"));
  }
  if (wanted("Fairy.png")) {
    // Two columns of four 300 x 300 frames, each with its dot at 130 to 169 both ways, centred at
    // 150.
    Canvas fairy(600, 1200, kKey);
    for (int column = 0; column < 2; ++column) {
      for (int row = 0; row < 4; ++row) {
        fairy.Fill(300 * column + 130, 300 * row + 130, kFairyDot, kFairyDot, FairyColour(column, row));
      }
    }
    ASSERT_TRUE(fairy.Save(img / "Fairy.png"));
  }
}

// Any short Ogg Vorbis file serves as the title music here.
void StageMusic(const TempPlayerDir& dir, bool withTitleMusic) {
  // The bgm folder exists even without Title.ogg, so the missing-music case lacks only the file.
  fs::create_directories(dir.path() / "bgm");
  if (withTitleMusic) {
    fs::copy_file(SourcePath("tests/fixtures/sound/tone_22k_mono.ogg"), dir.path() / "bgm/Title.ogg");
  }
}

uint32_t At(const Frame& frame, int x, int y) { return frame[size_t(y) * kWidth + x]; }

size_t Count(const Frame& frame, uint32_t colour) {
  return static_cast<size_t>(std::count(frame.begin(), frame.end(), colour));
}

bool OnScreen(int x, int y) { return x >= 0 && x < kWidth && y >= 0 && y < kHeight; }

void ExpectPieceAt(const Frame& frame, const Piece& piece, int x, int y, const char* name) {
  SCOPED_TRACE(std::string(name) + " at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
  int right = x + piece.width - 1;
  int bottom = y + piece.height - 1;
  // True when any part of the rectangle is on screen. For example, chocoLeft at the intro start
  // spans x -541 to -29, so none of its fill may be seen.
  bool anyVisible = right >= 0 && x < kWidth && bottom >= 0 && y < kHeight;
  // A marker appears once when its corner is on screen and never when off, which also catches a
  // piece drawn twice.
  EXPECT_EQ(Count(frame, piece.topLeft), OnScreen(x, y) ? 1u : 0u);
  EXPECT_EQ(Count(frame, piece.bottomRight), OnScreen(right, bottom) ? 1u : 0u);
  if (OnScreen(x, y)) {
    EXPECT_EQ(At(frame, x, y), piece.topLeft);
  }
  if (OnScreen(right, bottom)) {
    EXPECT_EQ(At(frame, right, bottom), piece.bottomRight);
  }
  EXPECT_EQ(Count(frame, piece.fill) > 0, anyVisible);
}

struct Placement {
  int chocoOffset;   // the halves' distance from their resting places
  int logoLeftX, logoLeftY, logoRightX, logoRightY;
};

void ExpectPlacement(const Frame& frame, const Placement& p) {
  // The chocolate halves rest at x 89 and 496 on y 97 and move apart by chocoOffset each.
  ExpectPieceAt(frame, kChocoLeft, 89 - p.chocoOffset, 97, "chocoLeft");
  ExpectPieceAt(frame, kChocoRight, 496 + p.chocoOffset, 97, "chocoRight");
  ExpectPieceAt(frame, kLogoLeft, p.logoLeftX, p.logoLeftY, "logoLeft");
  ExpectPieceAt(frame, kLogoRight, p.logoRightX, p.logoRightY, "logoRight");
}

void ExpectNoMenuOrFairies(const Frame& frame) {
  for (int item = 0; item < 3; ++item) {
    EXPECT_EQ(Count(frame, MenuColour(item, false)), 0u);
    EXPECT_EQ(Count(frame, MenuColour(item, true)), 0u);
  }
  for (int column = 0; column < 2; ++column) {
    for (int row = 0; row < 4; ++row) EXPECT_EQ(Count(frame, FairyColour(column, row)), 0u);
  }
}

void ExpectFairiesOnRow(const Frame& frame, int row) {
  EXPECT_EQ(At(frame, 150, 580), FairyColour(0, row));
  EXPECT_EQ(At(frame, 1050, 580), FairyColour(1, row));
  // A count of exactly 40 x 40 shows each dot drawn once and whole.
  EXPECT_EQ(Count(frame, FairyColour(0, row)), size_t(kFairyDot * kFairyDot));
  EXPECT_EQ(Count(frame, FairyColour(1, row)), size_t(kFairyDot * kFairyDot));
}

// Menu pictures at (395, 622), (543, 622), (735, 622); -1 for none highlighted.
void ExpectMenu(const Frame& frame, int highlighted) {
  const int x[3] = {395, 543, 735};
  const int w[3] = {90, 123, 57};
  for (int item = 0; item < 3; ++item) {
    SCOPED_TRACE("menu item " + std::to_string(item));
    uint32_t colour = MenuColour(item, item == highlighted);
    // The bottom-right row is 622 + 59 = 681. The neighbours to the left and above must differ,
    // and a count of width times 60 shows the whole item drawn once in the expected state.
    EXPECT_EQ(At(frame, x[item], 622), colour);
    EXPECT_EQ(At(frame, x[item] + w[item] - 1, 681), colour);
    EXPECT_NE(At(frame, x[item] - 1, 622), colour);
    EXPECT_NE(At(frame, x[item], 621), colour);
    EXPECT_EQ(Count(frame, colour), size_t(w[item] * 60));
  }
}

uint32_t Grey(int g) { return KitMakeColour(g, g, g); }

// 0xFFFFFC00 is 2^32 - 1024, so a frame at entry + 1100 has tick 76, which tests elapsed time
// across the wrap.
constexpr uint32_t kEntryTick = 0xFFFFFC00u;   // the tick count wraps 1024 ms in

struct Step {
  uint32_t at;        // ms after the scene's entry at which the frame is drawn
  int mouseX = 0;
  int mouseY = 0;
  int buttons = 0;
  bool escape = false;
  bool closeWindow = false;
};

struct RunResult {
  int choice;
  size_t framesDrawn;
  std::map<uint32_t, Frame> frames;   // by the time they were drawn at
};

KitHeadlessConfig Config() {
  KitHeadlessConfig config;
  config.frameMs = 0;   // every frame's time is set by its step
  return config;
}

class TitleTest : public ::testing::Test {
 protected:
  // Files go in first because InitSystem reads the settings from this folder.
  void Load(const std::vector<std::string>& leaveOut = {}, bool withTitleMusic = true) {
    WriteTitlePictures(dir_.path() / "img", leaveOut);
    StageMusic(dir_, withTitleMusic);
    ASSERT_TRUE(InitSystem(context_));
  }

  void LoadScene() {
    Load();
    ASSERT_TRUE(LoadTitleScene(scene_));
    ASSERT_TRUE(KitHeadlessMessageBoxes().empty());
    // Clears the loader's sound events and message boxes so later checks see only the run's.
    KitHeadlessClearRecords();
  }

  // Runs the scene with step i's input in force while frame i is drawn, at
  // entry + step.at. After the last step Escape ends the scene.
  RunResult Run(const std::vector<Step>& steps, const std::vector<uint32_t>& capture = {}) {
    RunResult result{-1, 0, {}};
    KitHeadlessSetTick(kEntryTick);
    // The callback for present number first has nothing earlier to capture and only installs step
    // 0. Each later present captures the frame just shown as the previous step's, then installs
    // the next step.
    uint64_t first = KitHeadlessPresentCount() + 1;
    KitHeadlessOnPresent([&](uint64_t present) {
      size_t next = static_cast<size_t>(present - first);
      if (next > 0) {
        uint32_t drawnAt = steps[next - 1].at;
        // Only the times asked for are copied, each frame being 1200 x 800 pixels.
        if (std::find(capture.begin(), capture.end(), drawnAt) != capture.end()) {
          const uint32_t* pixels = KitHeadlessFramePixels();
          result.frames[drawnAt] = Frame(pixels, pixels + size_t(kWidth) * kHeight);
        }
      }
      // Once the steps run out, Escape is held so the scene ends.
      if (next >= steps.size()) {
        KitHeadlessSetKey(kScanEscape, true);
        return;
      }
      const Step& step = steps[next];
      KitHeadlessSetTick(kEntryTick + step.at);
      KitHeadlessSetMouse(step.mouseX, step.mouseY);
      KitHeadlessSetButtons(step.buttons);
      KitHeadlessSetKey(kScanEscape, step.escape);
      if (step.closeWindow) KitHeadlessCloseWindow();
      // framesDrawn counts the steps installed, so a scene that returns stops it at the last step
      // it used.
      result.framesDrawn = next + 1;
    });
    result.choice = RunTitleScene(scene_);
    KitHeadlessOnPresent(nullptr);
    return result;
  }

  std::vector<KitHeadlessSoundEvent> MusicEvents() const {
    std::vector<KitHeadlessSoundEvent> events;
    for (const KitHeadlessSoundEvent& event : KitHeadlessSoundEvents()) {
      if (event.handle == scene_.bgm) events.push_back(event);
    }
    return events;
  }

  // dir_ is built first, so the folder is the current directory before anything else starts, and
  // scene_ refers to context_. Destruction runs in reverse, so the session ends the kit before the
  // folder is left and removed.
  TempPlayerDir dir_;
  HeadlessSession session_{Config()};
  SystemContext context_;
  TitleScene scene_{context_};
};

constexpr int kItemY = 650;
// Points inside items 0, 1 and 2, whose hit areas span x 395 to 485, 543 to 666 and 735 to 792 at
// y 622 to 682.
constexpr int kItemX[3] = {440, 600, 760};

TEST_F(TitleTest, PiecesFollowTheIntroMenuAndExitFormulas) {
  LoadScene();
  // Entry at 0; the click on item 0 comes at 1700, so the exit animation's
  // clock starts there.
  const std::vector<Step> steps = {
      {0},    {420},  {999},  {1000},
      {1700, kItemX[0], kItemY, kKitMouseLeft},
      {1750, kItemX[0], kItemY},  {1900}, {2300}, {2303}, {2899}, {2900}, {3000}};
  RunResult run = Run(steps, {0, 420, 999, 1000, 1900, 2300, 2303, 2899});
  EXPECT_EQ(run.choice, 0);
  // The step at 2900, index 10, is 1200 ms after the click at 1700; the scene returns there, never
  // using the step at 3000.
  EXPECT_EQ(run.framesDrawn, 11u) << "returns in the frame drawn 1200 ms after the click";

  SCOPED_TRACE("intro start");
  // At the start the chocolate halves are 630 from rest. Both logo halves are 400 above their rest
  // heights of 165 and 359.
  ExpectPlacement(run.frames[0], {630, 150, -235, 561, -41});
  ExpectNoMenuOrFairies(run.frames[0]);
  {
    SCOPED_TRACE("intro at 420 ms: trunc(400 * 0.58) is 231 in double precision");
    ExpectPlacement(run.frames[420], {365, 150, 165 - 231, 561, 359 - 231});
  }
  {
    SCOPED_TRACE("intro's last frame");
    ExpectPlacement(run.frames[999], {0, 150, 165, 561, 359});
    ExpectNoMenuOrFairies(run.frames[999]);
  }
  {
    SCOPED_TRACE("at rest");
    const Frame& rest = run.frames[1000];
    ExpectPlacement(rest, {0, 150, 165, 561, 359});
    ExpectFairiesOnRow(rest, 1);
    ExpectMenu(rest, -1);
    EXPECT_EQ(At(rest, 5, 5), kBack);
  }
  {
    SCOPED_TRACE("exit at 200 ms: the chocolate has not moved yet");
    // In the exit the logo halves move apart 800 pixels over 1200 ms: trunc(800 * 200 / 1200) is
    // 133, and at 600 ms it is 400.
    ExpectPlacement(run.frames[1900], {0, 150 - 133, 165, 561 + 133, 359});
    ExpectNoMenuOrFairies(run.frames[1900]);
  }
  {
    SCOPED_TRACE("exit at 600 ms");
    ExpectPlacement(run.frames[2300], {252, 150 - 400, 165, 561 + 400, 359});
    ExpectNoMenuOrFairies(run.frames[2300]);
  }
  {
    SCOPED_TRACE("exit at 603 ms: trunc(800 * 603 / 1200) is 401 in double precision");
    ExpectPlacement(run.frames[2303], {253, 150 - 401, 165, 561 + 401, 359});
  }
  {
    SCOPED_TRACE("exit's last frame before the return");
    // At 1199 ms, 800 * 1199 / 1200 is 799.33, truncated to 799.
    ExpectPlacement(run.frames[2899], {629, 150 - 799, 165, 561 + 799, 359});
  }
}

TEST_F(TitleTest, FairiesSwapRowsEvery800MsFromTheEntry) {
  LoadScene();
  RunResult run = Run({{1000}, {1599}, {1600}, {2399}, {2400}}, {1000, 1599, 1600, 2399, 2400});
  EXPECT_EQ(run.choice, -1);
  // Rows follow the elapsed time in 800 ms steps. 1000 / 800 is 1 and gives row 1, 1600 / 800 is 2
  // and gives row 0, and 2400 / 800 is 3 and gives row 1 again.
  const std::map<uint32_t, int> rows = {{1000, 1}, {1599, 1}, {1600, 0}, {2399, 0}, {2400, 1}};
  for (const auto& [at, row] : rows) {
    SCOPED_TRACE("frame at " + std::to_string(at) + " ms");
    ExpectFairiesOnRow(run.frames[at], row);
  }
}

TEST_F(TitleTest, MenuHighlightsTheItemUnderTheMouseAndDrawsTheBands) {
  LoadScene();
  struct Hover {
    uint32_t at;
    int x, y;
    int highlighted;
  };
  // Item 1's top edge and item 2's bottom-right corner still count, while (486, 650) is one past
  // item 0 and (600, 683) one below item 1.
  const Hover hovers[] = {{1000, 440, 650, 0}, {1100, 600, 622, 1}, {1200, 792, 682, 2},
                          {1300, 486, 650, -1}, {1400, 600, 683, -1}};
  std::vector<Step> steps;
  std::vector<uint32_t> capture;
  for (const Hover& hover : hovers) {
    steps.push_back({hover.at, hover.x, hover.y});
    capture.push_back(hover.at);
  }
  RunResult run = Run(steps, capture);
  EXPECT_EQ(run.choice, -1);
  for (const Hover& hover : hovers) {
    SCOPED_TRACE("mouse at (" + std::to_string(hover.x) + ", " + std::to_string(hover.y) + ")");
    ExpectMenu(run.frames[hover.at], hover.highlighted);
  }
  // Two bands 5 pixels high, darkest on y = 660.
  const Frame& frame = run.frames[1000];
  for (int x : {320, 360, 840, 880}) {
    SCOPED_TRACE("band at x " + std::to_string(x));
    EXPECT_EQ(At(frame, x, 660), Grey(50));
    EXPECT_EQ(At(frame, x, 659), Grey(80));
    EXPECT_EQ(At(frame, x, 661), Grey(80));
    EXPECT_EQ(At(frame, x, 658), Grey(110));
    EXPECT_EQ(At(frame, x, 662), Grey(110));
    EXPECT_EQ(At(frame, x, 657), kBack);
    EXPECT_EQ(At(frame, x, 663), kBack);
  }
  // At x 300 and 900 the row shows only the background.
  EXPECT_EQ(At(frame, 300, 660), kBack);
  EXPECT_EQ(At(frame, 900, 660), kBack);
}

TEST_F(TitleTest, HitTestBoundsAreInclusive) {
  // Only Load: the hit test needs the started kit and the mouse position, not a loaded scene.
  Load();
  struct Probe {
    int x, y, item;
  };
  // Hit areas reach one pixel past the drawn items. Item 0 is drawn over x 395 to 484, yet (485,
  // 682) hits it; points off the screen hit nothing.
  const Probe probes[] = {
      {485, 682, 0},  {486, 650, -1}, {395, 622, 0},  {394, 622, -1}, {440, 621, -1},
      {440, 683, -1}, {543, 650, 1},  {666, 650, 1},  {542, 650, -1}, {667, 650, -1},
      {735, 622, 2},  {792, 682, 2},  {734, 650, -1}, {793, 650, -1}, {-5, 650, -1},
      {760, 900, -1},
  };
  for (const Probe& probe : probes) {
    KitHeadlessSetMouse(probe.x, probe.y);
    EXPECT_EQ(HitTestTitleMenu(), probe.item) << "(" << probe.x << ", " << probe.y << ")";
  }
}

struct ChoiceCase {
  const char* name;
  std::vector<Step> steps;
  int choice;
  size_t framesDrawn;   // frames drawn before the scene returned
};

TEST_F(TitleTest, MouseAndKeysChooseOrEndAsSpecified) {
  LoadScene();
  const int left = kKitMouseLeft;
  // For example, item 2 has no exit animation and returns during its second step, so framesDrawn
  // is 2.
  const ChoiceCase cases[] = {
      {"item 2 returns 2 at once", {{0}, {1000, kItemX[2], kItemY, left}}, 2, 2},
      {"the left button with the right or middle button chooses nothing",
       {{1000, kItemX[2], kItemY, left | kKitMouseRight},
        {1100, kItemX[2], kItemY, left | kKitMouseMiddle},
        {1200, kItemX[0], kItemY, left | kKitMouseRight | kKitMouseMiddle}},
       -1, 3},
      {"a click during the intro does nothing",
       {{0, kItemX[2], kItemY, left}, {500, kItemX[2], kItemY, left}, {999, kItemX[2], kItemY},
        {1000, kItemX[2], kItemY}},
       -1, 4},
      {"a button held from elsewhere onto an item chooses it",
       {{1000, 100, 100, left}, {1100, kItemX[2], kItemY, left}}, 2, 2},
      {"a click beside the items chooses nothing", {{1000, 486, 650, left}, {1100}}, -1, 2},
      {"item 1 returns 1 after the 1200 ms exit",
       {{1000, kItemX[1], kItemY, left}, {1100}, {2199}, {2200}, {2300}}, 1, 4},
      {"a click during the exit animation changes nothing",
       {{1000, kItemX[0], kItemY, left}, {1100, kItemX[2], kItemY, left}, {2200}}, 0, 3},
      {"Escape during the exit animation returns -1",
       {{1000, kItemX[1], kItemY, left}, {1100}, {1600, 0, 0, 0, true}, {2200}}, -1, 3},
      {"Escape during the intro returns -1", {{0}, {300, 0, 0, 0, true}, {1000}}, -1, 2},
      // Last: the window stays closed for the rest of the kit's run.
      {"a closed window returns -1", {{1000}, {1100, 0, 0, 0, false, true}, {1200}}, -1, 2},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Held input and earlier records are cleared, so each case starts released and with an empty
    // event list.
    KitHeadlessReleaseAll();
    KitHeadlessClearRecords();
    RunResult run = Run(c.steps);
    EXPECT_EQ(run.choice, c.choice);
    EXPECT_EQ(run.framesDrawn, c.framesDrawn);
    EXPECT_TRUE(KitHeadlessMessageBoxes().empty());

    // The music starts with the first menu frame and is stopped on every way out.
    std::vector<KitHeadlessSoundEvent> music = MusicEvents();
    ASSERT_FALSE(music.empty());
    EXPECT_EQ(music.back().type, KitHeadlessSoundEvent::Type::Stop);
    // Only steps actually used count: the menu, and with it the music, begins once a frame at 1000
    // ms or later is drawn.
    bool reachedMenu = std::any_of(c.steps.begin(), c.steps.begin() + c.framesDrawn,
                                   [](const Step& s) { return s.at >= 1000; });
    size_t plays = std::count_if(music.begin(), music.end(), [](const KitHeadlessSoundEvent& e) {
      return e.type == KitHeadlessSoundEvent::Type::Play;
    });
    EXPECT_EQ(plays, reachedMenu ? 1u : 0u);
    if (reachedMenu) {
      EXPECT_EQ(music.front().type, KitHeadlessSoundEvent::Type::Play);
      EXPECT_EQ(music.front().value, kKitPlayLoop);
      // entry + 1000 is 0xFFFFFFE8, just before the tick wraps.
      EXPECT_EQ(music.front().tick, kEntryTick + 1000);
    }
  }
}

TEST_F(TitleTest, EveryVisitStartsWithTheIntroAndTheMusicAfresh) {
  LoadScene();
  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE("visit " + std::to_string(visit));
    KitHeadlessReleaseAll();
    KitHeadlessClearRecords();
    // Each visit must replay the intro from its start and play and stop the music once.
    RunResult run = Run({{0}, {1000, kItemX[1], kItemY, kKitMouseLeft}, {1100}, {2200}}, {0});
    EXPECT_EQ(run.choice, 1);
    ExpectPlacement(run.frames[0], {630, 150, -235, 561, -41});
    std::vector<KitHeadlessSoundEvent> music = MusicEvents();
    ASSERT_EQ(music.size(), 2u);
    EXPECT_EQ(music[0].type, KitHeadlessSoundEvent::Type::Play);
    EXPECT_EQ(music[1].type, KitHeadlessSoundEvent::Type::Stop);
  }
}

TEST_F(TitleTest, LoaderCutsEveryPictureAndSetsTheMusicVolume) {
  // The settings file goes in before Load, so InitSystem reads BGMVolume 77, which the loader must
  // give the title music.
  dir_.WriteFile("setting.ini", "[Settings]\r\nBGMVolume=77\r\nSEVolume=5\r\n");
  Load();
  ASSERT_TRUE(LoadTitleScene(scene_));
  EXPECT_TRUE(KitHeadlessMessageBoxes().empty());
  for (int32_t handle : scene_.menuItems) EXPECT_NE(handle, -1);
  for (int32_t handle : {scene_.logoLeft, scene_.logoRight, scene_.chocoLeft, scene_.chocoRight}) {
    EXPECT_NE(handle, -1);
  }
  for (auto& column : scene_.fairyFrames) {
    for (int32_t handle : column) EXPECT_NE(handle, -1);
  }
  bool volumeSet = false;
  for (const KitHeadlessSoundEvent& event : KitHeadlessSoundEvents()) {
    if (event.type == KitHeadlessSoundEvent::Type::Volume && event.handle == scene_.bgm) {
      EXPECT_EQ(event.value, 77);
      volumeSet = true;
    }
  }
  EXPECT_TRUE(volumeSet);
}

// A file that fails in the background ends the loading screen at once with
// the message of its kind, and the loader fails before any derived step.
TEST(TitleLoader, AFailedFileShowsItsKindsMessage) {
  struct LoaderCase {
    const char* missing;
    bool result;
    std::vector<std::string> messages;
  };
  const LoaderCase cases[] = {
      {"img/Fairy.png", false, {"画像の読み込みに失敗しました"}},
      {"bgm/Title.ogg", false, {"BGMの読み込みに失敗しました"}},
      {"img/Title_Logo.png", false, {"画像の読み込みに失敗しました"}},
      {"img/Title_Menu.png", false, {"画像の読み込みに失敗しました"}},
  };
  for (const LoaderCase& c : cases) {
    SCOPED_TRACE(c.missing);
    TempPlayerDir dir;
    // Each case has its own folder and kit session, scoped to the loop body, so no handle or
    // record carries over.
    HeadlessSession session(Config());
    std::string missing = c.missing;
    bool musicMissing = missing == "bgm/Title.ogg";
    // substr(4) drops "img/" to name the picture left out; for "bgm/Title.ogg" it gives
    // "Title.ogg", which matches no picture, so every picture is written.
    WriteTitlePictures(dir.path() / "img", {missing.substr(4)});
    StageMusic(dir, !musicMissing);
    SystemContext context;
    ASSERT_TRUE(InitSystem(context));
    TitleScene scene(context);
    // Waiting for the background loads at the first present lets the failure be seen then, so one
    // present suffices.
    KitHeadlessOnPresent([](uint64_t) { KitHeadlessWaitForLoads(); });
    EXPECT_EQ(LoadTitleScene(scene), c.result);
    EXPECT_EQ(KitHeadlessPresentCount(), 1u);   // no Escape was needed
    KitHeadlessOnPresent(nullptr);
    std::vector<std::string> messages;
    for (const KitHeadlessMessageBox& box : KitHeadlessMessageBoxes()) {
      EXPECT_EQ(box.caption, "エラー");
      messages.push_back(box.text);
    }
    EXPECT_EQ(messages, c.messages);
    // The two halves cut from the logo must stay -1.
    if (missing == "img/Title_Logo.png") {
      EXPECT_EQ(scene.logoLeft, -1);
      EXPECT_EQ(scene.logoRight, -1);
    }
  }
}

}  // namespace
