#include "shell/scene_loader.h"

#include <string>

#include "kit/kit.h"
#include "kit/win32.h"
#include "shell/frame_pump.h"

namespace {

constexpr int kBarTop = 750;
constexpr int kBarBottom = 800;
constexpr uint32_t kLoadingFrameSleepMs = 50;
constexpr int kSoundBufferCount = 3;
constexpr int32_t kNoSharedSound = -1;
constexpr int kFairyColumns = 2;
constexpr int kFairyRows = 4;
constexpr int kFairySide = 300;

const char* FolderOf(AssetKind kind) {
  switch (kind) {
    case AssetKind::Image:
    case AssetKind::ImageSheet:
      return kImageFolder;
    case AssetKind::SoundEffect:
      return kSoundEffectFolder;
    case AssetKind::Music:
      return kMusicFolder;
  }
  return kImageFolder;
}

const char* RequestFailureOf(AssetKind kind) {
  switch (kind) {
    case AssetKind::Image:
    case AssetKind::ImageSheet:
      return kImageLoadFailed;
    case AssetKind::SoundEffect:
      return kSoundEffectLoadFailed;
    case AssetKind::Music:
      return kMusicLoadFailed;
  }
  return kImageLoadFailed;
}

// Asks the kit for one file and stores what it returns in the scene record
// before anything looks at it. False when the kit refused the request.
bool RequestAsset(const AssetRequest& request, const std::string& path) {
  switch (request.kind) {
    case AssetKind::Image:
      request.handles[0] = KitLoadImage(path.c_str(), 0);
      return request.handles[0] != -1;
    case AssetKind::ImageSheet: {
      int result = KitLoadImageSheet(path.c_str(), request.frames, request.across, request.down,
                                     request.frameWidth, request.frameHeight, request.handles, 0);
      if (result == -1) {
        // The record must not keep frame handles of a refused sheet.
        for (int i = 0; i < request.frames; ++i) request.handles[i] = -1;
        return false;
      }
      return true;
    }
    case AssetKind::SoundEffect:
    case AssetKind::Music:
      request.handles[0] = KitLoadSound(path.c_str(), kSoundBufferCount, kNoSharedSound);
      return request.handles[0] != -1;
  }
  return false;
}

}  // namespace

bool RequestSceneAssets(SystemContext& context, const AssetRequest* requests, size_t count) {
  KitSetAsyncLoading(1);
  std::vector<int32_t> pendingHandles;
  std::vector<AssetKind> pendingKinds;   // the kind of each pending handle, for its message
  std::string path;
  for (size_t i = 0; i < count; ++i) {
    const AssetRequest& request = requests[i];
    path.assign(FolderOf(request.kind)).append(request.file);
    if (!RequestAsset(request, path)) {
      // Nothing else may be requested in the background after a refusal.
      KitSetAsyncLoading(0);
      ShowError(context, RequestFailureOf(request.kind));
      return false;
    }
    int handleCount = request.kind == AssetKind::ImageSheet ? request.frames : 1;
    pendingHandles.insert(pendingHandles.end(), request.handles, request.handles + handleCount);
    pendingKinds.insert(pendingKinds.end(), handleCount, request.kind);
  }
  KitSetAsyncLoading(0);
  RunLoadingBar(context, pendingHandles);
  // A file that failed in the background is reported as a refused request
  // would be; otherwise the scene would run with that picture or sound
  // silently missing.
  ptrdiff_t failed = FirstFailedLoad(pendingHandles);
  if (failed >= 0) {
    ShowError(context, RequestFailureOf(pendingKinds[size_t(failed)]));
    return false;
  }
  return true;
}

void PrefetchSceneAssets(const std::vector<AssetRequest>& requests) {
  std::vector<std::string> paths;
  paths.reserve(requests.size());
  std::vector<KitPrefetchFile> files;
  for (const AssetRequest& request : requests) {
    paths.push_back(std::string(FolderOf(request.kind)).append(request.file));
    bool image = request.kind == AssetKind::Image || request.kind == AssetKind::ImageSheet;
    files.push_back({nullptr, image ? kKitPrefetchImage : kKitPrefetchSound});
  }
  for (size_t i = 0; i < files.size(); ++i) files[i].path = paths[i].c_str();
  KitPrefetch(files.data(), static_cast<int>(files.size()));
}

void RunLoadingBar(SystemContext& context, const std::vector<int32_t>& pendingHandles) {
  const KitColour white = KitMakeColour(255, 255, 255);
  while (PumpFrame(context)) {
    double progress = LoadProgress(pendingHandles);
    int width = static_cast<int>(progress * kKitScreenWidth);
    KitDrawRect(0, kBarTop, width, kBarBottom, white, 1);
    // The full bar is presented by the next pump, whoever runs it.
    if (progress == 1.0) return;
    // A lost file never loads: waiting on would keep the screen up for ever.
    if (FirstFailedLoad(pendingHandles) >= 0) return;
    Sleep(kLoadingFrameSleepMs);
  }
}

double LoadProgress(const std::vector<int32_t>& pendingHandles) {
  // A scene with nothing to load is complete; dividing by zero would keep the
  // loading screen up for ever.
  if (pendingHandles.empty()) return 1.0;
  size_t loaded = 0;
  // A handle the kit no longer knows (its file failed in the background)
  // never counts as loaded.
  for (int32_t handle : pendingHandles) {
    if (KitIsLoadPending(handle) == 0) ++loaded;
  }
  return static_cast<double>(loaded) / static_cast<double>(pendingHandles.size());
}

ptrdiff_t FirstFailedLoad(const std::vector<int32_t>& pendingHandles) {
  for (size_t i = 0; i < pendingHandles.size(); ++i) {
    if (KitIsLoadPending(pendingHandles[i]) == -1) return ptrdiff_t(i);
  }
  return -1;
}

bool CutFairyFrames(SystemContext& context, int32_t sheet, int32_t frames[2][4]) {
  for (int column = 0; column < kFairyColumns; ++column) {
    for (int row = 0; row < kFairyRows; ++row) {
      frames[column][row] =
          KitCutSubImage(kFairySide * column, kFairySide * row, kFairySide, kFairySide, sheet);
      if (frames[column][row] == -1) {
        ShowError(context, kImageLoadFailed);
        return false;
      }
    }
  }
  return true;
}

bool SetSoundEffectVolume(SystemContext& context, int32_t handle) {
  if (KitSetSoundVolume(context.seVolume, handle) == -1) {
    ShowError(context, kSoundEffectVolumeFailed);
    return false;
  }
  return true;
}

bool SetMusicVolume(SystemContext& context, int32_t handle) {
  if (KitSetSoundVolume(context.bgmVolume, handle) == -1) {
    ShowError(context, kMusicVolumeFailed);
    return false;
  }
  return true;
}
