# Writes OUTPUT, a C++ source holding the compiled catalogues FILES
# (<language>.mo) as byte arrays and the table Catalogues() returns.
set(arrays "")
set(entries "")
set(index 0)
foreach(file IN LISTS FILES)
  get_filename_component(language ${file} NAME_WE)
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "const uint8_t kCatalogue${index}[] = {\n${bytes}};\n")
  string(APPEND entries "    {\"${language}\", kCatalogue${index}, sizeof kCatalogue${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()
if(index EQUAL 0)
  set(table "std::span<const Catalogue> Catalogues() { return {}; }")
else()
  set(table "std::span<const Catalogue> Catalogues() {\n  static const Catalogue kCatalogues[] = {\n${entries}  };\n  return kCatalogues;\n}")
endif()
file(CONFIGURE OUTPUT ${OUTPUT} @ONLY CONTENT [[
// Generated from po/*.po by cmake/catalogues.cmake.
#include "config/messages.h"

namespace {
@arrays@}  // namespace

@table@
]])
