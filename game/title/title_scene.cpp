/*
 * Runs the animated title. LoadTitleScene requests the pictures and music, then cuts menu items,
 * logo halves, chocolate halves and fairy frames out of their sheets. RunTitleScene draws one
 * frame per PumpFrame. For the first second the chocolate and logos slide in. In the menu phase
 * the music loops, the fairies swap frames and the item under the pointer is highlighted. A left
 * click on start or scores restarts the phase clock for a 1.2 s exit animation and then returns
 * the choice, while leave returns at once. Every return stops the music. While the loop runs, its
 * TitleRun is given to Observed with runningTitle, and RunningTitle exposes that pointer.
 */
#include "title/title_scene.h"

#include <iterator>

#include "kit/kit.h"
#include "kit/win32.h"
#include "shell/frame_pump.h"
#include "shell/observed.h"
#include "shell/pointer_targets.h"
#include "shell/scene_loader.h"

namespace {

// Means both "no item under the pointer" and the result when the frame pump ends the scene.
constexpr int kNoChoice = -1;
// The only choice that returns without the exit animation.
constexpr int kChoiceLeave = 2;

// All durations are compared with the time elapsed since run.phaseStart.
constexpr uint32_t kIntroMs = 1000;
constexpr uint32_t kExitMs = 1200;
// For the first 200 ms of the exit the chocolate stays at rest.
constexpr uint32_t kChocoHoldMs = 200;
// The fairy picture row alternates every 800 ms.
constexpr uint32_t kFairySwapMs = 800;

// Resting places of the pieces.
constexpr int kChocoLeftX = 89;
constexpr int kChocoRightX = 496;
constexpr int kChocoY = 97;
constexpr int kLogoLeftX = 150;
constexpr int kLogoLeftY = 165;
constexpr int kLogoRightX = 561;
constexpr int kLogoRightY = 359;
// Pixels per second: the intro starts the chocolate 630 px out, and the exit moves it out at the
// same rate.
constexpr double kChocoTravel = 630;
// The logos cover 800 px over the 1200 ms exit, so at 600 ms they are 400 px out.
constexpr double kLogoTravel = 800;
// In the intro the logos start 400 px above their resting place; at 500 ms they are 200 px above.
constexpr double kLogoDrop = 400;
constexpr int kFairyLeftX = 0;
constexpr int kFairyRightX = 900;
constexpr int kFairyY = 430;

// Menu items: picture rectangles in the sheet and places on the screen.
struct MenuItem {
  int sheetX;
  int width;
  int screenX;
};
constexpr MenuItem kMenuItems[3] = {{0, 90, 395}, {90, 123, 543}, {213, 57, 735}};
constexpr int kMenuItemHeight = 60;
constexpr int kMenuY = 622;
// The highlighted pictures form the sheet's second row, starting at y 60.
constexpr int kHighlightRowY = 60;

constexpr int kDecorationY = 660;

const TitleRun* runningTitle = nullptr;

// trunc(x): double to integer, rounding toward zero.
int Truncate(double value) { return static_cast<int>(value); }

// A positive offset pushes the left piece left and the right piece right, apart and off screen.
void DrawChocolate(const TitleScene& scene, int offset) {
  KitDrawImage(kChocoLeftX - offset, kChocoY, scene.chocoLeft, 1);
  KitDrawImage(kChocoRightX + offset, kChocoY, scene.chocoRight, 1);
}

// At 700 ms the chocolate offset is trunc(630 * 0.5) = 315 and the logo offset is trunc(800 * 700
// / 1200) = 466.
void DrawExitAnimation(const TitleScene& scene, uint32_t elapsed) {
  int chocoOffset = 0;
  if (elapsed >= kChocoHoldMs) {
    double t = static_cast<double>(elapsed - kChocoHoldMs) / 1000.0;
    chocoOffset = Truncate(kChocoTravel * t);
  }
  DrawChocolate(scene, chocoOffset);
  double u = static_cast<double>(elapsed) / static_cast<double>(kExitMs);
  int logoOffset = Truncate(kLogoTravel * u);
  KitDrawImage(kLogoLeftX - logoOffset, kLogoLeftY, scene.logoLeft, 1);
  KitDrawImage(kLogoRightX + logoOffset, kLogoRightY, scene.logoRight, 1);
}

// It is called only with elapsed below kIntroMs, so kIntroMs - elapsed cannot wrap; at elapsed 0
// the chocolate is 630 px out, and at 1000 ms it is at rest.
void DrawIntro(const TitleScene& scene, uint32_t elapsed) {
  double t = static_cast<double>(kIntroMs - elapsed) / 1000.0;
  DrawChocolate(scene, Truncate(kChocoTravel * t));
  int drop = -Truncate(kLogoDrop * t);
  KitDrawImage(kLogoLeftX, kLogoLeftY + drop, scene.logoLeft, 1);
  KitDrawImage(kLogoRightX, kLogoRightY + drop, scene.logoRight, 1);
}

void DrawMenuPhase(TitleScene& scene, uint32_t elapsed) {
  DrawChocolate(scene, 0);
  // For example, 1700 ms gives row 0 and 2500 ms gives row 1, so only the first two rows are drawn
  // here.
  int row = static_cast<int>((elapsed / kFairySwapMs) % 2);
  KitDrawImage(kFairyLeftX, kFairyY, scene.fairyFrames[0][row], 1);
  KitDrawImage(kFairyRightX, kFairyY, scene.fairyFrames[1][row], 1);
  KitDrawImage(kLogoLeftX, kLogoLeftY, scene.logoLeft, 1);
  KitDrawImage(kLogoRightX, kLogoRightY, scene.logoRight, 1);
  DrawTitleMenu(scene);
}

}  // namespace

std::vector<AssetRequest> TitleSceneAssets(TitleScene& scene) {
  return {
      {AssetKind::Image, "Title_Back.png", &scene.background},
      {AssetKind::Image, "Title_Menu.png", &scene.menuSheet},
      {AssetKind::Image, "Title_Logo.png", &scene.logoSheet},
      {AssetKind::Image, "Title_Choco.png", &scene.chocoSheet},
      {AssetKind::Image, "Fairy.png", &scene.fairySheet},
      {AssetKind::Music, "Title.ogg", &scene.bgm},
  };
}

// Fails when the asset request or the fairy cutting fails; otherwise the result of SetMusicVolume
// decides.
bool LoadTitleScene(TitleScene& scene) {
  const std::vector<AssetRequest> requests = TitleSceneAssets(scene);
  if (!RequestSceneAssets(scene.context, requests.data(), requests.size())) return false;

  // A missing menu, logo or chocolate picture only leaves its place empty.
  for (int highlighted = 0; highlighted < 2; ++highlighted) {
    for (int item = 0; item < 3; ++item) {
      const MenuItem& place = kMenuItems[item];
      // The normal picture sits at 2 * item and the highlighted one at the next index, so item 2
      // highlighted is index 5.
      scene.menuItems[2 * item + highlighted] =
          KitCutSubImage(place.sheetX, kHighlightRowY * highlighted, place.width, kMenuItemHeight,
                         scene.menuSheet);
    }
  }
  // The logo and chocolate sheets are each split into left and right halves at fixed rectangles.
  scene.logoLeft = KitCutSubImage(0, 0, 580, 166, scene.logoSheet);
  scene.logoRight = KitCutSubImage(580, 0, 448, 154, scene.logoSheet);
  scene.chocoLeft = KitCutSubImage(0, 0, 513, 508, scene.chocoSheet);
  scene.chocoRight = KitCutSubImage(513, 0, 615, 507, scene.chocoSheet);

  if (!CutFairyFrames(scene.context, scene.fairySheet, scene.fairyFrames)) return false;
  return SetMusicVolume(scene.context, scene.bgm);
}

const TitleRun* RunningTitle() { return runningTitle; }

int RunTitleScene(TitleScene& scene) {
  TitleRun run{&scene, GetTickCount(), kNoChoice, false};
  // The centres of the three items, for keys and pads.
  static constexpr KitPoint kItemCentres[3] = {{440, 652}, {604, 652}, {763, 652}};
  PointerTargets targets(kItemCentres, 3);
  Observed<TitleRun> observed(runningTitle, run);
  for (;;) {
    if (!PumpFrame(scene.context)) {
      KitStopSound(scene.bgm);
      return kNoChoice;
    }
    uint32_t now = GetTickCount();
    uint32_t elapsed = now - run.phaseStart;
    // The background is drawn first every frame, so the pieces drawn after it cover it.
    KitDrawImage(0, 0, scene.background, 0);

    // Once an item is chosen, clicks are no longer read and elapsed counts from the click.
    if (run.choice != kNoChoice) {
      DrawExitAnimation(scene, elapsed);
      if (elapsed >= kExitMs) {
        KitStopSound(scene.bgm);
        return run.choice;
      }
      continue;
    }
    // Compared as an elapsed time, so the tick count wrapping changes nothing.
    if (elapsed < kIntroMs) {
      DrawIntro(scene, elapsed);
      continue;
    }

    // The music starts once, on the first menu frame, and is never restarted.
    if (!run.bgmStarted) {
      KitPlaySound(scene.bgm, kKitPlayLoop, 1);
      run.bgmStarted = true;
    }
    DrawMenuPhase(scene, elapsed);
    // Any button state other than exactly kKitMouseLeft skips hit testing; a click outside the
    // items leaves choice at -1.
    if (KitGetMouseButtons() != kKitMouseLeft) continue;
    run.choice = HitTestTitleMenu();
    if (run.choice == kChoiceLeave) {
      KitStopSound(scene.bgm);
      return kChoiceLeave;
    }
    // Restarting phaseStart makes the exit animation begin at zero.
    if (run.choice != kNoChoice) run.phaseStart = GetTickCount();
  }
}

void DrawTitleMenu(TitleScene& scene) {
  // It uses the same hit test as clicks, so the highlighted item is the one a click would choose.
  int hovered = HitTestTitleMenu();
  for (int item = 0; item < 3; ++item) {
    int state = hovered == item ? 1 : 0;
    KitDrawImage(kMenuItems[item].screenX, kMenuY, scene.menuItems[2 * item + state], 1);
  }
  DrawMenuDecoration(310, 375);
  DrawMenuDecoration(827, 892);
}

// Each k draws rows k above and below 660, so row 660 is grey 50 (drawn twice), rows 659/661 grey
// 80 and rows 658/662 grey 110.
void DrawMenuDecoration(int leftX, int rightX) {
  for (int k = 0; k < 3; ++k) {
    int grey = 50 + 30 * k;
    KitColour colour = KitMakeColour(grey, grey, grey);
    KitDrawLine(leftX, kDecorationY + k, rightX, kDecorationY + k, colour, 1);
    KitDrawLine(leftX, kDecorationY - k, rightX, kDecorationY - k, colour, 1);
  }
}

int HitTestTitleMenu() {
  int x = 0;
  int y = 0;
  KitGetMousePosition(&x, &y);
  // Bounds are inclusive: y from 622 to 682 and x up to screenX + width, so item 0 covers
  // 395..485, and 486..542 hits nothing.
  if (y < kMenuY || y > kMenuY + kMenuItemHeight) return kNoChoice;
  for (int item = 0; item < 3; ++item) {
    const MenuItem& place = kMenuItems[item];
    if (x >= place.screenX && x <= place.screenX + place.width) return item;
  }
  return kNoChoice;
}
