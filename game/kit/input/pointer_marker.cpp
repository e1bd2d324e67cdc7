// The marker at a pointer moved by keys or a pad: a picture of ours compiled
// into the kit (assets/kit/pointer_marker.png), centred on the pointer and
// added to the frame last, so it lies on top of whatever the game drew.
#include <algorithm>
#include <memory>

#include "kit/draw/frame.h"
#include "kit/draw/back_buffer.h"
#include "kit/draw/pixels.h"
#include "kit/session.h"
#include "kit/input/pointer_nav.h"

namespace kit {

extern const uint8_t kKitMarkerPng[];
extern const size_t kKitMarkerPngSize;

namespace {

// Decoded once; null when the picture cannot be (nothing is drawn then).
std::shared_ptr<const Pixels> MarkerPixels() {
  static std::shared_ptr<const Pixels> pixels = [] {
    auto decoded = std::make_shared<Pixels>();
    if (!DecodePng(kKitMarkerPng, kKitMarkerPngSize, *decoded)) return std::shared_ptr<const Pixels>();
    PrepareForDrawing(*decoded);
    return std::shared_ptr<const Pixels>(std::move(decoded));
  }();
  return pixels;
}

}  // namespace

void NavDrawMarker(const PointerNav& nav) {
  if (!nav.driving) return;
  std::shared_ptr<const Pixels> pixels = MarkerPixels();
  if (!pixels) return;
  DrawCall call;
  call.kind = CallKind::Image;
  call.transparent = true;
  call.x1 = int(nav.x) - pixels->width / 2;
  call.y1 = int(nav.y) - pixels->height / 2;
  call.x2 = call.x1 + pixels->width;
  call.y2 = call.y1 + pixels->height;
  call.bounds = {std::max(call.x1, 0), std::max(call.y1, 0), std::min(call.x2, kScreenWidth),
                 std::min(call.y2, kScreenHeight)};
  if (call.bounds.x1 >= call.bounds.x2 || call.bounds.y1 >= call.bounds.y2) return;
  call.pixels = std::move(pixels);
  AddCall(std::move(call));
}

}  // namespace kit
