// The page's side of the player's folder, for the page's volume panel and its
// tests: the volumes the game would read now and a write of them with the
// desktop's settings code, as the volume tool writes. The folder itself is
// kept in the browser's storage by player_store.js.
#include <emscripten.h>

#include <string>

#include "config/settings.h"

// Stores the player's file as it is now (its absence too).
EM_JS(void, JsSave, (const char* name), {
  Module['varnockStore'].save(UTF8ToString(name));
});

// Resolves once every change so far is stored (the page waits on it).
EM_JS(void, JsFlush, (), {
  Module['varnockFlush']();
});

// The values the game would read now (the defaults when the file or an
// entry is missing).
extern "C" EMSCRIPTEN_KEEPALIVE int varnock_web_read_volumes(int which) {
  VolumeSettings settings = ReadVolumeSettings(BuildSettingsPath());
  if (which == 0) return settings.bgmVolume;
  if (which == 1) return settings.seVolume;
  return -1;
}

// Any value is written as given: the page checks the range of what the player
// sets, and a value left alone comes back as it was read (beyond 255 too; an
// entry left alone keeps its text).
extern "C" EMSCRIPTEN_KEEPALIVE int varnock_web_write_volumes(int bgm, int se) {
  std::string path = BuildSettingsPath();
  VolumeTexts kept;
  VolumeSettings old = ReadVolumeSettings(path, kept);
  if (bgm != old.bgmVolume) kept.bgm.clear();
  if (se != old.seVolume) kept.se.clear();
  bool ok = WriteVolumeSettings(path, VolumeSettings{bgm, se}, kept);
  JsFlush();
  return ok ? 0 : -1;
}

// Stores both files as they are now, whatever the watch saw.
extern "C" EMSCRIPTEN_KEEPALIVE void varnock_web_sync() {
  for (const char* name : {"score.dat", "setting.ini"}) JsSave(name);
}
