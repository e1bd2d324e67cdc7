// The picture decoder the page's workers run (varnock-decode.js): the kit's
// own PNG decoding, so the pixels are those the game would make itself.
#include <emscripten.h>

#include "kit/draw/pixels.h"
#include "kit/web/picture_hash.h"

namespace {

kit::Pixels decoded;

}  // namespace

// Decodes the PNG at data into the kit's 0xAARRGGBB rows (before any colour
// key) and gives them, valid until the next call; null for a file the kit
// would refuse. result: width, height, hash of the bytes.
extern "C" EMSCRIPTEN_KEEPALIVE const uint32_t* varnock_decode_png(const uint8_t* data, size_t size,
                                                                   uint32_t* result) {
  result[2] = kit::web::PictureHash(data, size);
  decoded = kit::Pixels{};
  if (!kit::DecodePng(data, size, decoded)) {
    decoded = kit::Pixels{};
    return nullptr;
  }
  result[0] = uint32_t(decoded.width);
  result[1] = uint32_t(decoded.height);
  return decoded.argb.data();
}

// Gives the pixels' memory back once the worker has copied them out.
extern "C" EMSCRIPTEN_KEEPALIVE void varnock_decode_release() { decoded = kit::Pixels{}; }
