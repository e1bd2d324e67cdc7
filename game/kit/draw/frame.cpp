// The back buffer and the frame drawn on it, kept as a list of calls. Most
// frames of a game are the last picture again, or differ from it by a clock
// digit or a fairy: comparing this frame's calls with the last presented
// frame's finds where the pictures may differ, and only there are the calls
// drawn again (all of them, in order, clipped) and presented. Whatever reads
// the back buffer first gets the calls drawn, so it sees exactly what drawing
// every call at once would have made.
#include "kit/draw/frame.h"

#include "kit/draw/back_buffer.h"
#include "kit/session.h"

#include <algorithm>
#include <vector>

namespace kit {
namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr Box kScreen{0, 0, kScreenWidth, kScreenHeight};

// The picture on the back buffer is always its frame's base (black after a
// clear, else the last presented picture) with the first `drawn` calls drawn
// on it, once upToDate; until then it is the last presented picture.
struct Frames {
  PixelStore pixels = PixelStore(size_t(kScreenWidth) * kScreenHeight, kBlack);
  bool retained = true;
  std::vector<DrawCall> calls;   // this frame's, since its clear or the last present
  std::vector<DrawCall> shown;   // the last presented frame's, from its clear
  bool shownValid = false;       // the last presented picture is black with shown drawn on it
  bool cleared = true;           // this frame began with a clear
  bool upToDate = false;
  size_t drawn = 0;
  bool touched = true;           // the pixels changed since the last present
  bool presentFailed = false;    // the back end may not show the last frame
};

Frames& TheFrames() {
  static Frames frames;
  return frames;
}

bool Empty(const Box& b) { return b.x1 >= b.x2 || b.y1 >= b.y2; }

Box Intersection(const Box& a, const Box& b) {
  return {std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
}

Box Union(const Box& a, const Box& b) {
  return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

bool Contains(const Box& outer, const Box& inner) {
  return outer.x1 <= inner.x1 && outer.y1 <= inner.y1 && outer.x2 >= inner.x2 && outer.y2 >= inner.y2;
}

int64_t Area(const Box& b) { return int64_t{b.x2 - b.x1} * (b.y2 - b.y1); }

// True when the call sets every pixel of box whatever lay beneath.
bool CoversOpaquely(const DrawCall& call, const Box& box) {
  if (!Contains(call.bounds, box)) return false;
  if (call.kind == CallKind::Fill) return true;
  return call.kind == CallKind::Image && (!call.transparent || call.pixels->opaque);
}

void DrawCallIn(const DrawCall& call, const Box& clip, uint32_t* back) {
  if (call.kind == CallKind::Image) {
    DrawImageCall(call, clip, back);
  } else {
    DrawRectOrLine(call, clip, back);
  }
}

void FillBlack(const Box& box, uint32_t* back) {
  for (int y = box.y1; y < box.y2; ++y) {
    uint32_t* row = back + size_t(y) * kScreenWidth;
    std::fill(row + box.x1, row + box.x2, kBlack);
  }
}

// Draws box afresh: black, then every call in order, clipped to it. The
// calls before the last one that covers the box opaquely are hidden by it and
// left out, and so is the black.
void RedrawBox(const std::vector<DrawCall>& calls, const Box& box, uint32_t* back) {
  size_t start = calls.size();
  while (start > 0 && !CoversOpaquely(calls[start - 1], box)) --start;
  if (start == 0) {
    FillBlack(box, back);
  } else {
    --start;
  }
  for (size_t i = start; i < calls.size(); ++i) {
    Box clip = Intersection(calls[i].bounds, box);
    if (!Empty(clip)) DrawCallIn(calls[i], clip, back);
  }
}

// Brings the pixels up to every call of this frame.
void Flush(Frames& frames) {
  if (!frames.upToDate) {
    RedrawBox(frames.calls, kScreen, frames.pixels.data());
    frames.upToDate = true;
    frames.drawn = frames.calls.size();
    frames.touched = true;
    return;
  }
  for (; frames.drawn < frames.calls.size(); ++frames.drawn) {
    DrawCallIn(frames.calls[frames.drawn], frames.calls[frames.drawn].bounds, frames.pixels.data());
    frames.touched = true;
  }
}

// Past this many rectangles the damage becomes the one box around them all.
constexpr size_t kMostRects = 16;
// Two rectangles become one when the box around them is at most this much
// larger than the two together: one more rectangle costs about as much as
// drawing and presenting this many pixels.
constexpr int64_t kMergeSlack = 4096;

// Joins overlapping (and nearly adjoining) boxes until none overlap; a great
// many (a new scene) become one at once.
void MergeBoxes(std::vector<Box>& boxes) {
  if (boxes.size() > 4 * kMostRects) {
    Box all = boxes[0];
    for (const Box& box : boxes) all = Union(all, box);
    boxes.assign(1, all);
  }
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < boxes.size() && !merged; ++i) {
      for (size_t j = i + 1; j < boxes.size(); ++j) {
        Box joined = Union(boxes[i], boxes[j]);
        bool overlap = !Empty(Intersection(boxes[i], boxes[j]));
        if (overlap || Area(joined) <= Area(boxes[i]) + Area(boxes[j]) + kMergeSlack) {
          boxes[i] = joined;
          boxes.erase(boxes.begin() + ptrdiff_t(j));
          merged = true;
          break;
        }
      }
    }
  }
  if (boxes.size() > kMostRects) {
    Box all = boxes[0];
    for (const Box& box : boxes) all = Union(all, box);
    boxes.assign(1, all);
  }
}

// Where the pictures of two call lists drawn on black may differ. Calls the
// lists share at their start and end are matched with each other, and so are
// the calls between them one to one when both have as many; every call not
// matched with an equal one marks its bounds. A pixel outside all of them is
// drawn by the same calls in the same order in both.
std::vector<Box> Differences(const std::vector<DrawCall>& before, const std::vector<DrawCall>& now) {
  size_t head = 0;
  while (head < before.size() && head < now.size() && SameCall(before[head], now[head])) ++head;
  size_t tail = 0;
  while (tail < before.size() - head && tail < now.size() - head &&
         SameCall(before[before.size() - 1 - tail], now[now.size() - 1 - tail])) {
    ++tail;
  }
  std::vector<Box> boxes;
  const size_t beforeEnd = before.size() - tail;
  const size_t nowEnd = now.size() - tail;
  if (beforeEnd - head == nowEnd - head) {
    for (size_t i = head; i < nowEnd; ++i) {
      if (SameCall(before[i], now[i])) continue;
      boxes.push_back(before[i].bounds);
      boxes.push_back(now[i].bounds);
    }
  } else {
    for (size_t i = head; i < beforeEnd; ++i) boxes.push_back(before[i].bounds);
    for (size_t i = head; i < nowEnd; ++i) boxes.push_back(now[i].bounds);
  }
  MergeBoxes(boxes);
  return boxes;
}

FrameDamage DamageOf(const std::vector<Box>& boxes) {
  FrameDamage damage;
  damage.full = false;
  for (const Box& box : boxes) damage.rects.push_back({box.x1, box.y1, box.x2 - box.x1, box.y2 - box.y1});
  return damage;
}

}  // namespace

bool SameCall(const DrawCall& a, const DrawCall& b) {
  return a.kind == b.kind && a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 &&
         a.bounds.x1 == b.bounds.x1 && a.bounds.y1 == b.bounds.y1 && a.bounds.x2 == b.bounds.x2 &&
         a.bounds.y2 == b.bounds.y2 &&
         (a.kind == CallKind::Image
              ? a.pixels == b.pixels && a.transparent == b.transparent && a.sourceX == b.sourceX &&
                    a.sourceY == b.sourceY
              : a.colour == b.colour && a.thickness == b.thickness);
}

void AddCall(DrawCall&& call) {
  Frames& frames = TheFrames();
  frames.calls.push_back(std::move(call));
  if (!frames.retained) Flush(frames);
}

uint32_t* BackBuffer() {
  Frames& frames = TheFrames();
  Flush(frames);
  return frames.pixels.data();
}

void ClearBackBuffer() {
  Frames& frames = TheFrames();
  frames.calls.clear();
  frames.cleared = true;
  frames.upToDate = false;
  frames.drawn = 0;
}

void ResetFrames() {
  Frames& frames = TheFrames();
  ClearBackBuffer();
  frames.shown.clear();
  frames.shownValid = false;
  frames.touched = true;
  frames.presentFailed = false;
}

FrameDamage FinishFrame() {
  Frames& frames = TheFrames();
  FrameDamage damage;   // everything
  if (!frames.retained) {
    Flush(frames);
    frames.shownValid = false;
  } else if (!frames.cleared) {
    // Drawn over the last picture: nothing changed outside the calls.
    std::vector<Box> boxes;
    for (const DrawCall& call : frames.calls) boxes.push_back(call.bounds);
    MergeBoxes(boxes);
    Flush(frames);
    damage = DamageOf(boxes);
    if (!frames.calls.empty()) frames.shownValid = false;
  } else {
    if (frames.shownValid) damage = DamageOf(Differences(frames.shown, frames.calls));
    if (frames.shownValid && !frames.touched) {
      for (const DamageRect& rect : damage.rects) {
        RedrawBox(frames.calls, {rect.x, rect.y, rect.x + rect.w, rect.y + rect.h}, frames.pixels.data());
      }
    } else {
      Flush(frames);
    }
    frames.shown.swap(frames.calls);
    frames.shownValid = true;
  }
  frames.calls.clear();
  frames.cleared = false;
  frames.upToDate = true;
  frames.drawn = 0;
  frames.touched = false;
  if (frames.presentFailed) damage = FrameDamage{};
  frames.presentFailed = false;
  return damage;
}

void FramePresentFailed() { TheFrames().presentFailed = true; }

void SetRetainedDrawing(bool on) {
  Frames& frames = TheFrames();
  Flush(frames);
  frames.retained = on;
  frames.shownValid = false;
}

}  // namespace kit
