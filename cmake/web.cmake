# The web build: the libraries tools/web-deps.sh built for WebAssembly, and
# the site around the game (varnock.js, varnock.wasm, the pictures' decoder
# varnock-decode.js and .wasm, the assets as files of their own under
# assets/, the page's own files from web/ and files.json).

if(NOT VARNOCK_WEB_DEPS)
  if(NOT "$ENV{VARNOCK_WEB_CACHE}" STREQUAL "")
    set(web_cache "$ENV{VARNOCK_WEB_CACHE}")
  elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(web_cache "$ENV{XDG_CACHE_HOME}/varnock-web")
  else()
    set(web_cache "$ENV{HOME}/.cache/varnock-web")
  endif()
  set(VARNOCK_WEB_DEPS "${web_cache}/deps.cmake")
endif()
set(VARNOCK_WEB_DEPS "${VARNOCK_WEB_DEPS}" CACHE FILEPATH "deps.cmake written by tools/web-deps.sh")
if(NOT EXISTS "${VARNOCK_WEB_DEPS}")
  message(FATAL_ERROR "${VARNOCK_WEB_DEPS} is missing: run tools/web-deps.sh first")
endif()
set(VARNOCK_WEB_INCLUDE_DIRS)
set(VARNOCK_WEB_LIBRARIES)
include("${VARNOCK_WEB_DEPS}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VARNOCK_WEB_DEPS}")
add_library(varnock_web_deps INTERFACE)
target_include_directories(varnock_web_deps SYSTEM INTERFACE ${VARNOCK_WEB_INCLUDE_DIRS})
target_link_libraries(varnock_web_deps INTERFACE ${VARNOCK_WEB_LIBRARIES})

# The decoders' and the drawing's SSE2 paths (behind __SSE2__) compile to
# WebAssembly's 128-bit vector instructions, which emscripten maps them to:
# the start's picture decoding takes about half the time. The page checks
# that the browser has them before it loads the game.
add_compile_options(-msimd128 -msse2)
add_link_options(-msimd128)

# Links the game for the page and assembles build-web/site/.
function(varnock_web_site target)
  set(site ${CMAKE_BINARY_DIR}/site)
  set(assets ${PROJECT_SOURCE_DIR}/assets)
  set(web_dir ${PROJECT_SOURCE_DIR}/game/kit/web)
  set(app_web_dir ${PROJECT_SOURCE_DIR}/game/app/web)
  file(GLOB_RECURSE asset_files CONFIGURE_DEPENDS
       ${assets}/img/* ${assets}/se/* ${assets}/bgm/* ${assets}/score.dat)
  set(exports _main _varnock_web_key _varnock_web_read_volumes _varnock_web_write_volumes
              _varnock_web_sync _varnock_web_audio_pull)
  string(REPLACE ";" "," exports "${exports}")
  # The page fetches the assets itself, one by one (assets.js); their list,
  # paths relative to assets/.
  set(asset_list "")
  foreach(file IN LISTS asset_files)
    file(RELATIVE_PATH relative ${assets} ${file})
    string(APPEND asset_list "\n  \"${relative}\",")
  endforeach()
  string(REGEX REPLACE ",$" "" asset_list "${asset_list}")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/asset_list.js
       CONTENT "// Made by the build: the files of the site's assets/ folder.\nModule['varnockAssetFiles'] = [@asset_list@\n];\n"
       @ONLY)
  set(pre_js ${web_dir}/pre.js ${app_web_dir}/player_store.js ${CMAKE_BINARY_DIR}/asset_list.js
             ${app_web_dir}/asset_order.js ${web_dir}/picture_workers.js ${web_dir}/assets.js)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${site}
    LINK_DEPENDS "${pre_js};${web_dir}/library.js")
  target_link_options(${target} PRIVATE
    # The game's loops block as on the desktop; ASYNCIFY lets them wait for
    # the browser. No threads: a page would need special headers for them.
    # Nothing waits behind a call through a pointer (the waits are the
    # present, Sleep and the message box, reached by direct calls), so such
    # calls are not instrumented: the decoders, with their callbacks and the
    # loader's jobs, stay plain code, a fifth smaller and faster to run.
    -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sASYNCIFY_IGNORE_INDIRECT=1
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
    -sFORCE_FILESYSTEM=1
    "-sEXPORTED_FUNCTIONS=${exports}"
    "-sEXPORTED_RUNTIME_METHODS=FS,ENV,ccall,cwrap"
    "SHELL:--js-library ${web_dir}/library.js")
  foreach(script IN LISTS pre_js)
    target_link_options(${target} PRIVATE "SHELL:--pre-js ${script}")
  endforeach()
  # The pictures' decoder for the page's workers (picture_workers.js): the
  # kit's own PNG decoding and the same libraries, built with the same flags,
  # so its pixels are the game's own; no file system, nothing waits.
  set(decoder_dir ${web_dir}/decoder)
  add_executable(varnock_decode ${decoder_dir}/decode.cpp ${PROJECT_SOURCE_DIR}/game/kit/draw/png_decode.cpp
                 ${PROJECT_SOURCE_DIR}/game/kit/draw/png_direct.cpp ${web_dir}/big_buffer.cpp)
  target_include_directories(varnock_decode PRIVATE ${PROJECT_SOURCE_DIR}/game)
  target_link_libraries(varnock_decode PRIVATE varnock_web_deps)
  set_target_properties(varnock_decode PROPERTIES
    OUTPUT_NAME varnock-decode
    RUNTIME_OUTPUT_DIRECTORY ${site}
    LINK_DEPENDS ${decoder_dir}/worker.js)
  target_link_options(varnock_decode PRIVATE
    -sENVIRONMENT=worker -sFILESYSTEM=0 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=16MB
    "-sEXPORTED_FUNCTIONS=_malloc,_free,_varnock_decode_png,_varnock_decode_release"
    "SHELL:--pre-js ${decoder_dir}/worker.js")
  add_custom_target(varnock_site ALL
    COMMAND ${CMAKE_COMMAND} -DSITE=${site} -DPAGE=${PROJECT_SOURCE_DIR}/web -DASSETS=${assets}
            -P ${PROJECT_SOURCE_DIR}/cmake/web_site.cmake
    DEPENDS ${target} varnock_decode ${asset_files}
    COMMENT "Assembling the site in ${site}"
    VERBATIM)
endfunction()
