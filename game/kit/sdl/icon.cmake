# The window icon (resource 101): assets/icon/varnock.png becomes a byte array
# compiled into varnock_kit. Without the file the kit is built without an
# icon; the glob below notices at build time when the file appears, and a
# change of the file reconfigures.
set(kit_icon_png ${PROJECT_SOURCE_DIR}/assets/icon/varnock.png)
file(GLOB kit_icon_found CONFIGURE_DEPENDS ${kit_icon_png})
if(kit_icon_found)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kit_icon_png})
  file(READ ${kit_icon_png} kit_icon_hex HEX)
  string(LENGTH "${kit_icon_hex}" kit_icon_hex_length)
  math(EXPR kit_icon_size "${kit_icon_hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," kit_icon_bytes "${kit_icon_hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n" kit_icon_bytes "${kit_icon_bytes}")
else()
  set(kit_icon_size 0)
  set(kit_icon_bytes "0")
endif()
set(kit_icon_source ${PROJECT_BINARY_DIR}/generated/kit_icon.cpp)
file(CONFIGURE OUTPUT ${kit_icon_source} @ONLY CONTENT [[
// Generated from assets/icon/varnock.png by game/kit/icon.cmake.
#include <cstddef>
#include <cstdint>

namespace kit {
extern const uint8_t kKitIconPng[] = {
@kit_icon_bytes@};
extern const size_t kKitIconPngSize = @kit_icon_size@;
}  // namespace kit
]])
target_sources(varnock_kit PRIVATE ${kit_icon_source})
