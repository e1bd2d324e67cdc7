// The back buffer the game draws on, what changed in it since the last
// present, and the image registry behind the drawing calls.
#pragma once

#include <cstdint>

#include "kit/backend.h"

namespace kit {

// The back buffer (draw/frame.cpp). Drawing calls are kept as a list and
// drawn when the frame is presented, only where the picture changed; reading
// the back buffer draws the calls still pending first, so every reader sees
// what drawing each call at once would have made.
uint32_t* BackBuffer();        // the pixels, every call so far drawn
void ClearBackBuffer();        // black, and the frame's calls start afresh
void ResetFrames();            // KitInit and KitEnd: black, no last frame known
FrameDamage FinishFrame();     // draws the frame where it changed and says where
void FramePresentFailed();     // the back end did not show it: next time all of it
// Off: every call is drawn at once and every frame counts as changed
// everywhere, as a plain immediate renderer would (for comparisons).
void SetRetainedDrawing(bool on);

// The image registry (draw/images.cpp).
void ImagesReset();                 // forgets every image
bool ImageOwns(int32_t handle);
int ImageLoadPending(int32_t handle);
bool ImageRelease(int32_t handle);
void PrefetchImage(const char* path);   // images.cpp

}  // namespace kit
