// The procedure every scene loader follows: request all files with background
// loading on, wait behind the loading bar, then leave the derived steps
// (sub-images, volumes) to the scene.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shell/system.h"

inline constexpr const char* kImageFolder = "./img/";
inline constexpr const char* kSoundEffectFolder = "./se/";
inline constexpr const char* kMusicFolder = "./bgm/";

enum class AssetKind { Image, ImageSheet, SoundEffect, Music };

struct AssetRequest {
  AssetKind kind;
  const char* file;        // name inside the kind's folder
  int32_t* handles;        // one handle, or `frames` handles for a sheet
  int frames = 1;          // sheets only
  int across = 1;
  int down = 1;
  int frameWidth = 0;
  int frameHeight = 0;
};

// Requests every file in order with background loading on, storing each handle
// before testing it, then waits behind the loading bar. False after the first
// refused request, or when a file failed in the background (the first such
// file in request order), with the message of that file's kind.
bool RequestSceneAssets(SystemContext& context, const AssetRequest* requests, size_t count);

// Starts reading and decoding a scene's files before its loader asks for
// them (after the files of any scene prefetched before), so that the loader
// finds them done; the requests themselves, and what they answer, stay the
// same.
void PrefetchSceneAssets(const std::vector<AssetRequest>& requests);

// The loading screen: returns when every handle is loaded, when one of them
// failed in the background, or when the pump says stop.
void RunLoadingBar(SystemContext& context, const std::vector<int32_t>& pendingHandles);

// Fraction of handles that KitIsLoadPending reports loaded.
double LoadProgress(const std::vector<int32_t>& pendingHandles);

// Position of the first handle the kit no longer knows (its background load
// failed), or -1.
ptrdiff_t FirstFailedLoad(const std::vector<int32_t>& pendingHandles);

// Derived step shared by the title and the game: cuts the 2 x 4 fairy frames
// (300 x 300, column by column) from the sheet, testing each; false after the
// first failure with its message.
bool CutFairyFrames(SystemContext& context, int32_t sheet, int32_t frames[2][4]);

// Sets a volume, testing the result; false after a refusal with its message.
bool SetSoundEffectVolume(SystemContext& context, int32_t handle);
bool SetMusicVolume(SystemContext& context, int32_t handle);

// Messages.
inline constexpr const char* kImageLoadFailed = Text("画像の読み込みに失敗しました");
inline constexpr const char* kSoundEffectLoadFailed = Text("SEの読み込みに失敗しました");
inline constexpr const char* kMusicLoadFailed = Text("BGMの読み込みに失敗しました");
inline constexpr const char* kMusicVolumeFailed = Text("BGM音量の設定に失敗しました");
inline constexpr const char* kSoundEffectVolumeFailed = Text("SE音量の設定に失敗しました");
