# The message catalogues: each po/<language>.po is compiled by msgfmt and the
# results become byte arrays in varnock_settings, so the programs find their
# texts with no file beside them. A new catalogue in po/ is picked up by the
# glob at the next build.
find_program(VARNOCK_MSGFMT msgfmt REQUIRED)
file(GLOB catalogue_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/*.po)
set(catalogue_files)
foreach(po IN LISTS catalogue_sources)
  get_filename_component(language ${po} NAME_WE)
  set(mo ${PROJECT_BINARY_DIR}/po/${language}.mo)
  add_custom_command(OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/po
    COMMAND ${VARNOCK_MSGFMT} --check --no-hash -o ${mo} ${po}
    DEPENDS ${po} VERBATIM)
  list(APPEND catalogue_files ${mo})
endforeach()
set(catalogue_source ${PROJECT_BINARY_DIR}/generated/catalogues.cpp)
add_custom_command(OUTPUT ${catalogue_source}
  COMMAND ${CMAKE_COMMAND} "-DFILES=${catalogue_files}" -DOUTPUT=${catalogue_source}
          -P ${PROJECT_SOURCE_DIR}/cmake/catalogue_source.cmake
  DEPENDS ${catalogue_files} ${PROJECT_SOURCE_DIR}/cmake/catalogue_source.cmake VERBATIM)
target_sources(varnock_settings PRIVATE ${catalogue_source})
