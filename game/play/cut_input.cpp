/*
 * Turns the mouse and the undo key into path edits. After each check it reports the button or key
 * as released through SendInput, so holding it down acts only once per physical press.
 */
#include "play/cut_input.h"

#include "kit/kit.h"
#include "kit/win32.h"
#include "play/game.h"
#include "play/game_scene.h"

void ExtendCutPath(GameScene& scene, CutPath& path) {
  if ((KitGetMouseButtons() & kKitMouseLeft) != 0) {
    int x = 0;
    int y = 0;
    KitGetMousePosition(&x, &y);
    LatticePoint point{};
    // A position outside every lattice square changes nothing; the tick stamps any appended points
    // for their pop-in.
    if (LatticePointAt(x, y, point)) AddCutPoint(scene.board, path, point, GetTickCount());
  }

  // Seen as released from now on, a held button extends the path only once.
  INPUT release = {};
  release.type = INPUT_MOUSE;
  release.mi = MOUSEINPUT{0, 0, 0, MOUSEEVENTF_LEFTUP, 0, 0};
  SendInput(1, &release, static_cast<int>(sizeof(INPUT)));
}

void UndoCutPoint(CutPath& path, GameScene& scene) {
  if (path.empty()) return;
  // Key state is read by scan code, so the stored virtual-key code is mapped first.
  const uint32_t scan = MapVirtualKeyA(static_cast<uint32_t>(scene.context.undoKey), 0);
  if (KitIsKeyDown(static_cast<int>(scan)) == 0) return;

  path.pop_back();
  PlayEffect(scene.cancelSe);

  // One press takes back one point.
  INPUT release = {};
  release.type = INPUT_KEYBOARD;
  release.ki = KEYBDINPUT{static_cast<uint16_t>(scene.context.undoKey), static_cast<uint16_t>(scan),
                          KEYEVENTF_KEYUP, 0, 0};
  SendInput(1, &release, static_cast<int>(sizeof(INPUT)));
}
