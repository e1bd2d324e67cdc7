#include "play/game_scene.h"

#include <cstddef>
#include <iterator>

#include "kit/kit.h"
#include "shell/scene_loader.h"

std::vector<AssetRequest> GameSceneAssets(GameScene& scene) {
  return {
      {AssetKind::ImageSheet, "Block.png", scene.blockFrames, 2, 2, 1, 100, 100},
      {AssetKind::ImageSheet, "Number.png", scene.digits, 10, 10, 1, 30, 50},
      {AssetKind::Image, "Back.png", &scene.background},
      {AssetKind::ImageSheet, "Point.png", scene.pointFrames, 5, 1, 5, 60, 60},
      {AssetKind::Image, "Fairy.png", &scene.fairySheet},
      {AssetKind::Image, "System.png", &scene.levelUpBanner},
      {AssetKind::SoundEffect, "Correct.mp3", &scene.correctSe},
      {AssetKind::SoundEffect, "Error.mp3", &scene.errorSe},
      {AssetKind::SoundEffect, "LevelUp.mp3", &scene.levelUpSe},
      {AssetKind::SoundEffect, "Cancel.mp3", &scene.cancelSe},
      {AssetKind::SoundEffect, "Finish.mp3", &scene.finishSe},
      {AssetKind::Music, "NormalPlay.ogg", &scene.bgm},
  };
}

bool LoadGameScene(GameScene& scene) {
  const std::vector<AssetRequest> requests = GameSceneAssets(scene);
  if (!RequestSceneAssets(scene.context, requests.data(), requests.size())) return false;

  // The fairy sheet is whole only now; an unreadable one fails at its first frame.
  if (!CutFairyFrames(scene.context, scene.fairySheet, scene.fairyFrames)) return false;

  for (int32_t effect : {scene.correctSe, scene.errorSe, scene.levelUpSe, scene.cancelSe,
                         scene.finishSe}) {
    if (!SetSoundEffectVolume(scene.context, effect)) return false;
  }
  return SetMusicVolume(scene.context, scene.bgm);
}

namespace {

void Release(int32_t& handle) {
  if (handle == -1) return;
  KitReleaseHandle(handle, 0);
  handle = -1;  // a second release must not free a handle the kit has given out again
}

}  // namespace

void ReleaseGameScene(GameScene& scene) {
  for (int32_t& frame : scene.blockFrames) Release(frame);
  for (int32_t& frame : scene.pointFrames) Release(frame);
  Release(scene.fairySheet);
  Release(scene.levelUpBanner);
  Release(scene.background);
  for (int32_t& digit : scene.digits) Release(digit);
  Release(scene.correctSe);
  Release(scene.errorSe);
  Release(scene.levelUpSe);
  Release(scene.cancelSe);
  Release(scene.finishSe);
  Release(scene.bgm);
  // The fairy frames are cut from the sheet; the kit's shutdown, which follows,
  // ends them with everything else.
}
