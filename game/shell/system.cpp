/*
 * Configures the game kit's window, screen mode and quit messages, starts it, and then fills the
 * shared SystemContext with key bindings, the settings path and the two volumes read from
 * settings. Window options are set before KitInit; the depth buffer, draw target, transparent
 * colour and picture language are set after it. ShowError translates both text and caption and
 * gives the box context.mainWindow as its owner. ImageLanguage gives an empty name for the source
 * language and the current language's name for any other.
 */
#include "shell/system.h"

#include "config/language.h"
#include "config/settings.h"
#include "kit/kit.h"

namespace {

constexpr int kIconResource = 101;
constexpr int kColourBits = 16;
constexpr int kRefreshRate = 60;
constexpr int32_t kConfirmVirtualKey = 90;  // Z
constexpr int32_t kUndoVirtualKey = 88;     // X

// Only the low 8 bits count: 256 is silent, 300 is 44, -1 is full.
uint8_t LowByte(int32_t value) { return static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xFFu); }

}  // namespace

void ShowError(const SystemContext& context, const char* text) {
  MessageBoxA(context.mainWindow, Translate(text), Translate(Text("エラー")), MB_OK);
}

const char* ImageLanguage() { return CurrentLanguage() == kSourceLanguage ? "" : CurrentLanguage().c_str(); }

bool InitSystem(SystemContext& context) {
  KitSetWindowIcon(kIconResource);
  KitSetWindowTitle("Varnock");
  KitSetScreenMode(kKitScreenWidth, kKitScreenHeight, kColourBits, kRefreshRate);
  KitSetLogFileOutput(0);
  KitSetQuitMessages(Translate(Text("ディスプレイとの接続が切れたため終了します。")),
                     Translate(Text("ウィンドウシステムがエラー（%s）を返したため終了します。")));
  // The kit has no window yet, so error boxes end up without an owner.
  context.mainWindow = KitGetMainWindow();
  KitSetAllowSecondInstance(0);
  KitSetRunWhileInactive(1);
  KitChangeWindowMode(1);
  // On failure the error box is owned by whatever KitGetMainWindow returned earlier, and the
  // context keeps its default keys and volumes.
  if (KitInit() == -1) {
    ShowError(context, Text("ゲームキットの初期化に失敗しました。"));
    return false;
  }
  KitSetDepthBufferUse(0);
  KitSetDrawTarget(kKitBackBuffer);
  KitSetTransparentColour(1, 255, 12);
  KitSetImageLanguage(ImageLanguage());

  // Clears every held-key slot to -1, the empty marker, overriding whatever the context held
  // before.
  for (int32_t& slot : context.heldKeys) slot = -1;
  context.confirmKey = kConfirmVirtualKey;
  context.undoKey = kUndoVirtualKey;
  context.settingsPath = BuildSettingsPath();
  VolumeSettings volumes = ReadVolumeSettings(context.settingsPath);
  // Settings values outside 0..255 wrap rather than clamp, as LowByte shows.
  context.bgmVolume = LowByte(volumes.bgmVolume);
  context.seVolume = LowByte(volumes.seVolume);
  return true;
}
