# A file compiled into a target as a byte array: kit::NAME[] and
# kit::NAMESize (0 and a single zero byte when the file is missing). A
# change of the file, or its appearing, reconfigures.
function(varnock_embed_file target file name)
  file(GLOB found CONFIGURE_DEPENDS ${file})
  if(found)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR size "${hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
  else()
    set(size 0)
    set(bytes "0")
  endif()
  file(RELATIVE_PATH from ${PROJECT_SOURCE_DIR} ${file})
  set(source ${PROJECT_BINARY_DIR}/generated/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} @ONLY CONTENT [[
// Generated from @from@ by cmake/embed.cmake.
#include <cstddef>
#include <cstdint>

namespace kit {
extern const uint8_t @name@[] = {
@bytes@};
extern const size_t @name@Size = @size@;
}  // namespace kit
]])
  target_sources(${target} PRIVATE ${source})
endfunction()
