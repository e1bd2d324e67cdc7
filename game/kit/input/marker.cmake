# The pointer marker (pointer_marker.cpp): assets/kit/pointer_marker.png,
# made by assets/make, becomes a byte array compiled into varnock_kit, so the
# kit needs no file of the game's to draw it. A change of the file reconfigures.
set(kit_marker_png ${PROJECT_SOURCE_DIR}/assets/kit/pointer_marker.png)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kit_marker_png})
file(READ ${kit_marker_png} kit_marker_hex HEX)
string(LENGTH "${kit_marker_hex}" kit_marker_hex_length)
math(EXPR kit_marker_size "${kit_marker_hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," kit_marker_bytes "${kit_marker_hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" kit_marker_bytes "${kit_marker_bytes}")
set(kit_marker_source ${PROJECT_BINARY_DIR}/generated/kit_marker.cpp)
file(CONFIGURE OUTPUT ${kit_marker_source} @ONLY CONTENT [[
// Generated from assets/kit/pointer_marker.png by game/kit/input/marker.cmake.
#include <cstddef>
#include <cstdint>

namespace kit {
extern const uint8_t kKitMarkerPng[] = {
@kit_marker_bytes@};
extern const size_t kKitMarkerPngSize = @kit_marker_size@;
}  // namespace kit
]])
target_sources(varnock_kit PRIVATE ${kit_marker_source})
