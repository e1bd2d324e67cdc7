// The game's clock on the web: the page's clock less the time the page was
// hidden (pre.js keeps the count), so a game left in a background tab finds
// no time gone when it comes back. The kit's tick and the sound's catching
// up read it; the frame pacing keeps the page's own clock.
#include <emscripten.h>

#include <cstdint>

#include "kit/kit_core.h"
#include "kit/web/web.h"

EM_JS(double, JsGameNow, (), {
  var still = Module['varnockStill'];
  return still ? still.now() : performance.now();
});

namespace kit::web {

double GameNow() { return JsGameNow(); }

uint32_t Tick() { return static_cast<uint32_t>(static_cast<uint64_t>(JsGameNow())); }

}  // namespace kit::web
