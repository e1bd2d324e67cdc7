// The player's folder on the web. The game runs in /varnock as it runs in its
// folder on the desktop: the pictures and sounds beside score.dat and
// setting.ini. The two files are kept in the browser's storage (IndexedDB,
// mounted at /varnock-saved, which holds nothing else): pre.js brings them
// back before main, and every change the game or the page makes is saved
// there within a frame. The delivered score.dat stays until the game writes
// its own.
#include <emscripten.h>
#include <sys/stat.h>

#include <string>

#include "config/settings.h"
#include "kit/web/web.h"

namespace {

constexpr const char* kPlayerFiles[] = {"score.dat", "setting.ini"};

struct Seen {
  bool exists = false;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
};

Seen seen[2];
bool watching = false;

Seen Look(const char* name) {
  struct stat info{};
  Seen now;
  if (stat(name, &info) == 0) {
    now.exists = true;
    now.inode = info.st_ino;
    now.size = info.st_size;
    now.modified = info.st_mtim;
  }
  return now;
}

bool Same(const Seen& a, const Seen& b) {
  return a.exists == b.exists && a.inode == b.inode && a.size == b.size &&
         a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

}  // namespace

// Copies the player's file (or its absence) to the stored folder and starts
// writing the stored folder out (pre.js queues and joins the writes).
EM_JS(void, JsSave, (const char* name), {
  var file = UTF8ToString(name);
  try {
    var data = FS.readFile('/varnock/' + file);
    FS.writeFile('/varnock-saved/' + file, data);
  } catch (e) {
    try { FS.unlink('/varnock-saved/' + file); } catch (e2) {}
  }
  if (Module['varnockFlush']) Module['varnockFlush']();
});

EM_JS(void, JsFlush, (), {
  if (Module['varnockFlush']) Module['varnockFlush']();
});

namespace kit::web {

void WatchPlayerFiles() {
  for (int i = 0; i < 2; ++i) {
    Seen now = Look(kPlayerFiles[i]);
    if (watching && !Same(now, seen[i])) JsSave(kPlayerFiles[i]);
    seen[i] = now;
  }
  watching = true;
}

void SyncPlayerFolder() {
  for (int i = 0; i < 2; ++i) {
    JsSave(kPlayerFiles[i]);
    seen[i] = Look(kPlayerFiles[i]);
  }
  watching = true;
}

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

extern "C" EMSCRIPTEN_KEEPALIVE void varnock_web_sync() { kit::web::SyncPlayerFolder(); }
