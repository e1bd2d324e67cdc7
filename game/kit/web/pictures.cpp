// Pictures the page's workers decoded as they arrived (picture_workers.js):
// a load takes them when they came from the very bytes it read. The page
// writes each file once, with the bytes it gave the workers, so a picture
// they decoded is one whose load cannot fail: that load counts as done while
// still queued (the title need not wait for the other scenes' copies).
#include <sys/stat.h>

#include "kit/draw/pixels.h"
#include "kit/platform_pictures.h"
#include "kit/web/picture_hash.h"

extern "C" int varnock_page_has_decoded_picture(const char* path, size_t size);
extern "C" int varnock_page_take_decoded_picture(const char* path, size_t size, uint32_t hash,
                                                 int* width, int* height);
extern "C" void varnock_page_copy_decoded_picture(uint32_t* into);
extern "C" int varnock_page_picture_ready(const char* path, size_t size);

namespace kit {

bool TakePlatformDecodedPicture(const char* path, const uint8_t* bytes, size_t size, Pixels& out) {
  if (!varnock_page_has_decoded_picture(path, size)) return false;
  int width = 0;
  int height = 0;
  if (!varnock_page_take_decoded_picture(path, size, web::PictureHash(bytes, size), &width, &height)) {
    return false;
  }
  // The workers' decoder keeps the kit's limits; whatever says otherwise is
  // not taken.
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
      size_t(width) * size_t(height) > kMaxImagePixels) {
    varnock_page_copy_decoded_picture(nullptr);
    return false;
  }
  out.argb.resize(size_t(width) * size_t(height));
  varnock_page_copy_decoded_picture(out.argb.data());
  out.width = width;
  out.height = height;
  return true;
}

namespace web {

namespace {

bool PictureReady(const char* path) {
  struct stat info{};
  if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return varnock_page_picture_ready(path, size_t(info.st_size)) != 0;
}

}  // namespace

void WatchDecodedPictures() { SetPictureReadyQuery(PictureReady); }

}  // namespace web

}  // namespace kit
