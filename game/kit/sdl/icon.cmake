# The window icon (resource 101): assets/icon/varnock.png compiled into
# varnock_kit. Without the file the kit is built without an icon.
include(${PROJECT_SOURCE_DIR}/cmake/embed.cmake)
varnock_embed_file(varnock_kit ${PROJECT_SOURCE_DIR}/assets/icon/varnock.png kKitIconPng)
