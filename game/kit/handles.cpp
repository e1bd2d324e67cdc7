// The operations on a handle of either kind, image or sound, and the
// prefetching of both: the one file that knows both registries, so neither
// the loaders nor the images nor the sounds need to know each other.
#include "kit/draw/back_buffer.h"
#include "kit/headless/hooks.h"
#include "kit/kit.h"
#include "kit/loader.h"
#include "kit/sound/sound.h"

int KitReleaseHandle(int32_t handle, int) {
  if (handle < 0) return -1;
  if (kit::ImageRelease(handle)) return 0;
  if (kit::SoundOwns(handle)) return kit::SoundRelease(handle) ? 0 : -1;
  return -1;
}

int KitIsLoadPending(int32_t handle) {
  if (handle < 0) return -1;
  if (kit::ImageOwns(handle)) return kit::ImageLoadPending(handle);
  if (kit::SoundOwns(handle)) return kit::SoundLoadPending(handle);
  return -1;
}

int KitPrefetch(const KitPrefetchFile* files, int count) {
  if (count < 0 || (count > 0 && !files)) return -1;
  for (int i = 0; i < count; ++i) {
    if (files[i].kind != kKitPrefetchImage && files[i].kind != kKitPrefetchSound) return -1;
  }
  for (int i = 0; i < count; ++i) {
    // A request the headless driver refuses never reads its file.
    if (kit::LoadRefused(files[i].path)) continue;
    if (files[i].kind == kKitPrefetchImage) {
      kit::PrefetchImage(files[i].path);
    } else {
      kit::PrefetchSound(files[i].path);
    }
  }
  kit::EndPrefetchGroup();
  return 0;
}
