// The image registry: images, sheet frames and sub-images, each a rectangle
// of shared pixels; loading them now or in the background; drawing them
// (a call added to the frame, drawn when and where the frame needs it).
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kit/draw/blend.h"
#include "kit/draw/frame.h"
#include "kit/kit.h"
#include "kit/draw/back_buffer.h"
#include "kit/draw/pixels.h"
#include "kit/headless/hooks.h"
#include "kit/loader.h"
#include "kit/platform_pictures.h"
#include "kit/record.h"
#include "kit/session.h"

namespace kit {
namespace {

struct ImageEntry {
  std::shared_ptr<const Pixels> pixels;   // null while the load is pending
  int x = 0;
  int y = 0;
  int width = 0;    // 0 for a whole image not yet decoded
  int height = 0;
  // While pending in the background: the path its load job was queued under,
  // and the file that job reads (its language twin, if any).
  std::string job;
  std::string file;
};

std::atomic<PictureReadyQuery> readyQuery{nullptr};

struct Registry {
  std::mutex mutex;
  std::unordered_map<int32_t, ImageEntry> images;
  ColourKey key;
  std::string language;   // KitSetImageLanguage's folder, empty for none
};

Registry& Images() {
  static Registry registry;
  return registry;
}

// A sheet request: frame i at column i mod across, row i div across.
struct SheetLayout {
  int count = 1;
  int across = 1;
  int down = 1;
  int width = 0;    // 0: the whole image (a plain image request)
  int height = 0;
};

bool ValidLayout(const SheetLayout& layout) {
  return layout.count > 0 && layout.across > 0 && layout.down > 0 && layout.width > 0 &&
         layout.height > 0 && layout.across <= kMaxImageSide && layout.down <= kMaxImageSide &&
         layout.count <= layout.across * layout.down &&
         int64_t{layout.across} * layout.width <= kMaxImageSide &&
         int64_t{layout.down} * layout.height <= kMaxImageSide;
}

bool FitsLayout(const Pixels& pixels, const SheetLayout& layout) {
  if (layout.width == 0) return true;
  return layout.across * layout.width <= pixels.width && layout.down * layout.height <= pixels.height;
}

std::shared_ptr<const Pixels> DecodeFile(const std::string& path, ColourKey key,
                                         FileIdentity* identity) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path.c_str(), bytes, kMaxImageFileBytes, identity)) return nullptr;
  auto pixels = std::make_shared<Pixels>();
  if (!TakePlatformDecodedPicture(path.c_str(), bytes.data(), bytes.size(), *pixels) &&
      !DecodePng(bytes.data(), bytes.size(), *pixels)) {
    return nullptr;
  }
  PrepareForDrawing(*pixels, key);
  return pixels;
}

// Pixels never change once decoded, so requests of the same file (same
// path, same file on disk, same colour key) share one decoding while any
// handle holds it; a request made while another decodes it waits for that.
struct SharedDecode {
  std::mutex mutex;
  std::weak_ptr<const Pixels> pixels;
};

struct DecodeCache {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<SharedDecode>> files;
};

DecodeCache& Decodes() {
  static DecodeCache cache;
  return cache;
}

// identity, when given, is the file the pixels came from.
std::shared_ptr<const Pixels> LoadPixels(const std::string& path, ColourKey key,
                                         FileIdentity* identity = nullptr) {
  struct stat info{};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return DecodeFile(path, key, identity);
  }
  std::string name = path + '\0' + std::to_string(info.st_dev) + ':' + std::to_string(info.st_ino) +
                     ':' + std::to_string(info.st_size) + ':' +
                     std::to_string(info.st_mtim.tv_sec) + '.' +
                     std::to_string(info.st_mtim.tv_nsec) + ':' +
                     (key.on ? std::to_string(key.rgb) : std::string("-"));
  std::shared_ptr<SharedDecode> shared;
  {
    DecodeCache& cache = Decodes();
    std::lock_guard lock(cache.mutex);
    std::shared_ptr<SharedDecode>& slot = cache.files[name];
    if (!slot) slot = std::make_shared<SharedDecode>();
    shared = slot;
  }
  std::lock_guard lock(shared->mutex);
  if (std::shared_ptr<const Pixels> pixels = shared->pixels.lock()) {
    if (identity) {
      *identity = {true, uint64_t(info.st_dev), uint64_t(info.st_ino), uint64_t(info.st_size),
                   int64_t(info.st_mtim.tv_sec), int64_t(info.st_mtim.tv_nsec)};
    }
    return pixels;
  }
  std::shared_ptr<const Pixels> pixels = DecodeFile(path, key, identity);
  shared->pixels = pixels;
  return pixels;
}

// What a prefetch of the file is known by: the result depends on the colour
// key in force too.
std::string PrefetchName(const std::string& path, ColourKey key) {
  return "image\0" + (key.on ? std::to_string(key.rgb) : std::string("-")) + '\0' + path;
}

// Gives each handle its rectangle of the pixels (or forgets them all when the
// pixels are missing or too small); handles released meanwhile stay gone.
void Complete(const std::vector<int32_t>& handles, const SheetLayout& layout,
              std::shared_ptr<const Pixels> pixels) {
  Registry& registry = Images();
  std::lock_guard lock(registry.mutex);
  bool ok = pixels && FitsLayout(*pixels, layout);
  for (size_t i = 0; i < handles.size(); ++i) {
    auto found = registry.images.find(handles[i]);
    if (found == registry.images.end()) continue;
    if (!ok) {
      registry.images.erase(found);
      continue;
    }
    ImageEntry& entry = found->second;
    entry.pixels = pixels;
    if (layout.width == 0) {
      entry.width = pixels->width;
      entry.height = pixels->height;
    } else {
      int frame = static_cast<int>(i);
      entry.x = frame % layout.across * layout.width;
      entry.y = frame / layout.across * layout.height;
      entry.width = layout.width;
      entry.height = layout.height;
    }
  }
}

// The image's twin in the language's folder beside it (img/en/Back.png for
// img/Back.png) when there is such a file, else the image itself.
std::string LanguagePath(const char* path, const std::string& language) {
  std::string file = path;
  if (language.empty()) return file;
  size_t slash = file.rfind('/');
  size_t name = slash == std::string::npos ? 0 : slash + 1;
  std::string twin = file.substr(0, name) + language + '/' + file.substr(name);
  struct stat info{};
  return stat(twin.c_str(), &info) == 0 ? twin : file;
}

// Issues the handles, then loads now or in the background. False when a
// synchronous load failed (the handles are then gone).
bool Request(const char* path, const SheetLayout& layout, int32_t* out) {
  if (LoadRefused(path)) return false;
  if (!path || !*path) return false;
  Registry& registry = Images();
  std::vector<int32_t> handles(static_cast<size_t>(layout.count));
  ColourKey key;
  std::string language;
  {
    std::lock_guard lock(registry.mutex);
    for (int32_t& handle : handles) {
      handle = NewHandle();
      registry.images.emplace(handle, ImageEntry{});
    }
    key = registry.key;
    language = registry.language;
  }
  std::string file = LanguagePath(path, language);
  if (AsyncLoadingOn()) {
    std::lock_guard lock(registry.mutex);
    for (int32_t handle : handles) {
      ImageEntry& entry = registry.images[handle];
      entry.job = path;
      entry.file = file;
    }
  }
  PrefetchAdopt adopt = [file, layout, key, handles](bool adopted, PrefetchResult result) {
    Complete(handles, layout,
             adopted ? std::static_pointer_cast<const Pixels>(std::move(result))
                     : LoadPixels(file, key));
  };
  bool async = AsyncLoadingOn();
  // The prefetch read the twin, so the twin is the file it must still be.
  if (TakePrefetch(PrefetchName(file, key), file.c_str(), async, adopt) == PrefetchTaken::None) {
    if (async) {
      PostLoadJob([file, layout, key, handles] { Complete(handles, layout, LoadPixels(file, key)); },
                  path);
    } else {
      Complete(handles, layout, LoadPixels(file, key));
    }
  }
  if (!async && !ImageOwns(handles[0])) return false;
  std::copy(handles.begin(), handles.end(), out);
  return true;
}

// Whether a pending entry's pixels are as good as there (PictureReadyQuery).
bool ReadyAhead(const ImageEntry& entry) {
  PictureReadyQuery ready = readyQuery.load();
  return !entry.pixels && !entry.file.empty() && ready && ready(entry.file.c_str());
}

// A load that counts as done before it ran (ReadyAhead) runs now: its pixels
// are wanted. The platform that answers so runs no loader threads.
void FinishAhead(int32_t handle) {
  Registry& registry = Images();
  std::string job;
  {
    std::lock_guard lock(registry.mutex);
    auto found = registry.images.find(handle);
    if (found == registry.images.end() || !ReadyAhead(found->second)) return;
    job = found->second.job;
  }
  // Its request may have been adopted by a prefetch queued under the same
  // path: the jobs of the path run in turn until the handle has its pixels.
  while (RunQueuedLoadJob(job)) {
    std::lock_guard lock(registry.mutex);
    auto found = registry.images.find(handle);
    if (found == registry.images.end() || found->second.pixels) return;
  }
}

// A copy of a loaded entry, or false for a pending or unknown handle.
bool LoadedEntry(int32_t handle, ImageEntry& entry) {
  FinishAhead(handle);
  Registry& registry = Images();
  std::lock_guard lock(registry.mutex);
  auto found = registry.images.find(handle);
  if (found == registry.images.end() || !found->second.pixels) return false;
  entry = found->second;
  return true;
}

}  // namespace

// An opaque stretch shorter than this beside a blended one is blended with
// it, which costs less than a copy of its own; so is a clear gap shorter than
// one blend step between two blended stretches. Clear stretches at a row's
// ends are always left out.
constexpr int kShortestCopy = 16;
constexpr int kShortestGap = 8;
// Blended stretches are widened to whole steps of the widest blend (eight
// pixels), as far as the row allows, so that drawing a whole row never takes
// a partial step. Blending is exact for every alpha (a clear pixel leaves the
// target as it was, an opaque one replaces it), so the pixels taken in draw
// exactly as before.
constexpr int kBlendStep = 8;

void PrepareForDrawing(Pixels& pixels, ColourKey key) {
  pixels.runs.clear();
  pixels.rowRuns.assign(1, 0);
  pixels.opaque = true;
  auto kindOf = [](uint32_t pixel) {
    uint32_t alpha = pixel >> 24;
    return alpha == 0 ? RunKind::Clear : alpha == 255 ? RunKind::Opaque : RunKind::Blend;
  };
  // The end of the stretch of kind from x: long clear or opaque stretches
  // (most of every picture) are passed several pixels at a time.
  auto stretchEnd = [&](const uint32_t* source, int x, RunKind kind) {
    int end = x + 1;
    const int width = pixels.width;
    if (kind != RunKind::Blend) {
      const uint32_t alpha = kind == RunKind::Opaque ? 0xFF000000u : 0;
#if defined(__SSE2__)
      const __m128i alphaBits = _mm_set1_epi32(int(0xFF000000u));
      const __m128i wanted = _mm_set1_epi32(int(alpha));
      while (end + 8 <= width) {
        auto* at = reinterpret_cast<const __m128i*>(source + end);
        const __m128i low = _mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128(at), alphaBits), wanted);
        const __m128i high = _mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128(at + 1), alphaBits), wanted);
        if (_mm_movemask_epi8(_mm_and_si128(low, high)) != 0xFFFF) break;
        end += 8;
      }
#endif
      while (end + 4 <= width && (source[end] & 0xFF000000u) == alpha &&
             (source[end + 1] & 0xFF000000u) == alpha && (source[end + 2] & 0xFF000000u) == alpha &&
             (source[end + 3] & 0xFF000000u) == alpha) {
        end += 4;
      }
    }
    while (end < width && kindOf(source[end]) == kind) ++end;
    return end;
  };
  std::vector<PixelRun> row;
  for (int y = 0; y < pixels.height; ++y) {
    uint32_t* source = pixels.argb.data() + size_t(y) * pixels.width;
    ApplyColourKeyRow(source, size_t(pixels.width), key);
    row.clear();
    for (int x = 0; x < pixels.width;) {
      RunKind kind = kindOf(source[x]);
      int end = stretchEnd(source, x, kind);
      if (kind != RunKind::Opaque) pixels.opaque = false;
      row.push_back({uint16_t(x), uint16_t(end), kind});
      x = end;
    }
    // Short opaque stretches and gaps join the blended stretches beside them.
    for (size_t i = 0; i < row.size(); ++i) {
      bool blendBefore = i > 0 && row[i - 1].kind == RunKind::Blend;
      bool blendAfter = i + 1 < row.size() && row[i + 1].kind == RunKind::Blend;
      int length = row[i].end - row[i].start;
      if (row[i].kind == RunKind::Opaque ? (blendBefore || blendAfter) && length < kShortestCopy
                                         : blendBefore && blendAfter && length < kShortestGap) {
        row[i].kind = RunKind::Blend;
      }
    }
    // Clear stretches are left out; what a widened blend took from the
    // stretches after it is theirs no longer.
    const size_t first = pixels.runs.size();
    int done = 0;
    for (const PixelRun& stretch : row) {
      int start = std::max<int>(stretch.start, done);
      int end = stretch.end;
      if (start >= end) continue;
      if (stretch.kind == RunKind::Blend) {
        int widened = start + (end - start + kBlendStep - 1) / kBlendStep * kBlendStep;
        end = std::min(widened, pixels.width);
      }
      done = end;
      if (stretch.kind == RunKind::Clear) continue;
      if (pixels.runs.size() > first && pixels.runs.back().kind == stretch.kind &&
          pixels.runs.back().end == start) {
        pixels.runs.back().end = uint16_t(end);
      } else {
        pixels.runs.push_back({uint16_t(start), uint16_t(end), stretch.kind});
      }
    }
    pixels.rowRuns.push_back(uint32_t(pixels.runs.size()));
  }
  pixels.runs.shrink_to_fit();
}

// Draws the part of an image call inside clip (which lies inside its bounds).
void DrawImageCall(const DrawCall& call, const Box& clip, uint32_t* back) {
  const Pixels& pixels = *call.pixels;
  const int rows = clip.y2 - clip.y1;
  const int count = clip.x2 - clip.x1;
  // Offsets from the call's place, which lies within 2^31 of the clip.
  const int from = call.sourceX + int(int64_t{clip.x1} - call.x1);
  const int firstRow = call.sourceY + int(int64_t{clip.y1} - call.y1);
  uint32_t* target = back + size_t(clip.y1) * kScreenWidth + clip.x1;
  if (call.transparent && !pixels.opaque) {
    DrawRunRows({pixels.runs.data(), pixels.rowRuns.data() + firstRow,
                 pixels.argb.data() + size_t(firstRow) * size_t(pixels.width), pixels.width, rows,
                 from, count, target, kScreenWidth});
    return;
  }
  const uint32_t* source = pixels.argb.data() + size_t(firstRow) * size_t(pixels.width) + from;
  for (int row = 0; row < rows; ++row, source += pixels.width, target += kScreenWidth) {
    if (pixels.opaque) {
      std::copy(source, source + count, target);
    } else {
      CopyRowOpaque(source, target, count);
    }
  }
}

void PrefetchImage(const char* path) {
  if (!path || !*path) return;
  ColourKey key;
  std::string language;
  {
    Registry& registry = Images();
    std::lock_guard lock(registry.mutex);
    key = registry.key;
    language = registry.language;
  }
  std::string file = LanguagePath(path, language);
  Prefetch(PrefetchName(file, key), path, [file, key](FileIdentity& identity) -> PrefetchResult {
    return LoadPixels(file, key, &identity);
  });
}

void ImagesReset() {
  Registry& registry = Images();
  std::lock_guard lock(registry.mutex);
  registry.images.clear();
  registry.key = {};
  registry.language.clear();
  RecordLanguage("");
  std::lock_guard decodeLock(Decodes().mutex);
  Decodes().files.clear();
}

bool ImageOwns(int32_t handle) {
  Registry& registry = Images();
  std::lock_guard lock(registry.mutex);
  return registry.images.count(handle) != 0;
}

int ImageLoadPending(int32_t handle) {
  Registry& registry = Images();
  std::lock_guard lock(registry.mutex);
  auto found = registry.images.find(handle);
  if (found == registry.images.end()) return -1;
  return found->second.pixels || ReadyAhead(found->second) ? 0 : 1;
}

void SetPictureReadyQuery(PictureReadyQuery query) { readyQuery = query; }

bool ImageRelease(int32_t handle) {
  Registry& registry = Images();
  std::lock_guard lock(registry.mutex);
  return registry.images.erase(handle) != 0;
}

}  // namespace kit

int KitSetTransparentColour(int red, int green, int blue) {
  if (red < 0 || red > 255 || green < 0 || green > 255 || blue < 0 || blue > 255) return -1;
  kit::Registry& registry = kit::Images();
  std::lock_guard lock(registry.mutex);
  registry.key.on = true;
  registry.key.rgb = static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 |
                     static_cast<uint32_t>(blue);
  return 0;
}

int KitSetImageLanguage(const char* language) {
  if (!language || std::strchr(language, '/') || std::string_view(language) == "." ||
      std::string_view(language) == "..") {
    return -1;
  }
  kit::Registry& registry = kit::Images();
  std::lock_guard lock(registry.mutex);
  registry.language = language;
  kit::RecordLanguage(language);
  return 0;
}

int32_t KitLoadImage(const char* path, int) {
  int32_t handle = -1;
  return kit::Request(path, kit::SheetLayout{}, &handle) ? handle : -1;
}

int KitLoadImageSheet(const char* path, int count, int across, int down, int width, int height,
                      int32_t* handles, int) {
  kit::SheetLayout layout{count, across, down, width, height};
  if (!handles || !kit::ValidLayout(layout)) return -1;
  return kit::Request(path, layout, handles) ? 0 : -1;
}

int32_t KitCutSubImage(int x, int y, int width, int height, int32_t source) {
  kit::FinishAhead(source);
  kit::Registry& registry = kit::Images();
  std::lock_guard lock(registry.mutex);
  auto found = registry.images.find(source);
  if (found == registry.images.end() || !found->second.pixels) return -1;
  kit::ImageEntry entry = found->second;
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || x > entry.width - width ||
      y > entry.height - height) {
    return -1;
  }
  entry.x += x;
  entry.y += y;
  entry.width = width;
  entry.height = height;
  int32_t handle = kit::NewHandle();
  registry.images.emplace(handle, std::move(entry));
  return handle;
}

int KitDrawImage(int x, int y, int32_t handle, int transparent) {
  if (handle < 0) return -1;
  kit::ImageEntry entry;
  if (!kit::LoadedEntry(handle, entry)) {
    return kit::ImageOwns(handle) ? 0 : -1;   // a pending image draws nothing
  }
  // Clip the image's rectangle against the back buffer (in 64 bits, so that
  // no position overflows).
  int64_t left = std::max<int64_t>(0, int64_t{x});
  int64_t top = std::max<int64_t>(0, int64_t{y});
  int64_t right = std::min<int64_t>(int64_t{x} + entry.width, kit::kScreenWidth);
  int64_t bottom = std::min<int64_t>(int64_t{y} + entry.height, kit::kScreenHeight);
  if (left >= right || top >= bottom) return 0;
  kit::DrawCall call;
  call.kind = kit::CallKind::Image;
  call.transparent = transparent != 0;
  // Off the screen, the place only tells calls apart; clipping keeps it out
  // of every computation.
  call.x1 = x;
  call.y1 = y;
  call.x2 = int(std::clamp<int64_t>(int64_t{x} + entry.width, INT32_MIN, INT32_MAX));
  call.y2 = int(std::clamp<int64_t>(int64_t{y} + entry.height, INT32_MIN, INT32_MAX));
  call.pixels = std::move(entry.pixels);
  call.sourceX = entry.x;
  call.sourceY = entry.y;
  call.bounds = {int(left), int(top), int(right), int(bottom)};
  kit::AddCall(std::move(call));
  return 0;
}
