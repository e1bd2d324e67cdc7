// What the files of the web slot share among themselves.
#pragma once

namespace kit::web {

// web_audio.cpp: pulls the mixer by the clock while the page's audio does not
// run yet (no gesture so far), so plays keep their time. Once a frame.
void AudioFrame();

// player_folder.cpp: keeps score.dat and setting.ini in the browser's
// storage. After WatchPlayerFiles (at start) every change of either is saved
// once it is complete; SyncPlayerFolder finishes the saves under way.
void WatchPlayerFiles();
void SyncPlayerFolder();

// game_clock.cpp: the page's clock in milliseconds, standing still while the
// page is hidden.
double GameNow();

}  // namespace kit::web
