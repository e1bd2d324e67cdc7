# The pointer marker (pointer_marker.cpp): assets/kit/pointer_marker.png,
# made by assets/make, compiled into varnock_kit, so the kit needs no file of
# the game's to draw it.
include(${PROJECT_SOURCE_DIR}/cmake/embed.cmake)
varnock_embed_file(varnock_kit ${PROJECT_SOURCE_DIR}/assets/kit/pointer_marker.png kKitMarkerPng)
