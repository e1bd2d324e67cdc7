// The player's folder on the web. The game runs in /varnock as it runs in its
// folder on the desktop: the pictures and sounds beside score.dat and
// setting.ini. The two files are kept in the browser's storage
// (player_store.js): it brings them back before main, and every change the
// game or the page makes is stored as soon as it is complete. The delivered
// score.dat stays until the game writes its own.
#include <emscripten.h>

#include <string>

#include "config/settings.h"
#include "kit/web/web.h"

// Stores the player's file as it is now (its absence too).
EM_JS(void, JsSave, (const char* name), {
  Module['varnockStore'].save(UTF8ToString(name));
});

// Resolves once every change so far is stored (the page waits on it).
EM_JS(void, JsFlush, (), {
  Module['varnockFlush']();
});

// A change of a player's file is complete when a stream written to it closes,
// or when a rename or removal reaches it (the game writes score.dat to a
// fresh file and renames that over the old one). The file system's own calls
// say so, and the file is stored once the call has returned: nothing needs
// to be looked at in every frame.
EM_JS(void, JsWatchPlayerFiles, (), {
  if (FS.varnockWatched) return;
  FS.varnockWatched = true;
  var files = {'/varnock/score.dat': 'score.dat', '/varnock/setting.ini': 'setting.ini'};
  function touched(path) {
    var name = typeof path == 'string' && files[PATH_FS.resolve(path)];
    if (name) Module['varnockStore'].save(name);
  }
  var close = FS.close, rename = FS.rename, unlink = FS.unlink, truncate = FS.truncate;
  FS.close = function(stream) {
    var path = stream.path, written = (stream.flags & 3) != 0;   // opened to write
    try { return close.apply(this, arguments); } finally { if (written) touched(path); }
  };
  FS.rename = function(from, to) {
    try { return rename.apply(this, arguments); } finally { touched(from); touched(to); }
  };
  FS.unlink = function(path) {
    try { return unlink.apply(this, arguments); } finally { touched(path); }
  };
  FS.truncate = function(path) {
    try { return truncate.apply(this, arguments); } finally { touched(path); }
  };
});

namespace kit::web {

void WatchPlayerFiles() { JsWatchPlayerFiles(); }

void SyncPlayerFolder() { JsFlush(); }

}  // namespace kit::web

// The page's volume panel: the values the game would read now (the defaults
// when the file or an entry is missing), and a write with the desktop's
// settings code, as the volume tool writes (an entry left alone keeps its text).
extern "C" EMSCRIPTEN_KEEPALIVE int varnock_web_read_volumes(int which) {
  VolumeSettings settings = ReadVolumeSettings(BuildSettingsPath());
  if (which == 0) return settings.bgmVolume;
  if (which == 1) return settings.seVolume;
  return -1;
}

// Any value is written as given: the page checks the range of what the player
// sets, and a value left alone comes back as it was read (beyond 255 too).
extern "C" EMSCRIPTEN_KEEPALIVE int varnock_web_write_volumes(int bgm, int se) {
  std::string path = BuildSettingsPath();
  VolumeTexts kept;
  VolumeSettings old = ReadVolumeSettings(path, kept);
  if (bgm != old.bgmVolume) kept.bgm.clear();
  if (se != old.seVolume) kept.se.clear();
  bool ok = WriteVolumeSettings(path, VolumeSettings{bgm, se}, kept);
  kit::web::SyncPlayerFolder();
  return ok ? 0 : -1;
}

// Stores both files as they are now, whatever the watch saw.
extern "C" EMSCRIPTEN_KEEPALIVE void varnock_web_sync() {
  for (const char* name : {"score.dat", "setting.ini"}) JsSave(name);
}
