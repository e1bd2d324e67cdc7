// The frame kept as a list of calls and drawn only where it changed gives,
// after every frame and at every read in between, the back buffer that
// drawing each call at once gives; and presenting only what changed leaves
// the headless window showing the back buffer.
#include <cstdlib>
#include <random>
#include <type_traits>

#include "kit/backend.h"
#include "kit/draw/back_buffer.h"
#include "kit/draw/pixels.h"
#include "kit_test_util.h"

namespace {

// Pixels with every kind of alpha: clear, partly and fully opaque stretches
// of varied length, so that every run kind gets cut by clipping.
std::vector<uint32_t> Pattern(int width, int height, int seed, bool opaque) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t rgb = uint32_t(x * 37 + seed * 91) % 256 << 16 | uint32_t(y * 53 + seed) % 256 << 8 |
                     uint32_t(x * y + seed * 7) % 256;
      int band = (x / (3 + seed) + y / 5) % 5;
      uint32_t alpha = opaque || band < 2 ? 255 : band == 2 ? 0 : uint32_t(x * 11 + y * 3) % 254 + 1;
      pixels.push_back(alpha << 24 | rgb);
    }
  }
  return pixels;
}

enum class Op { Clear, Image, Fill, Outline, Line, Read, Release, Target };

struct Step {
  Op op;
  int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
};
using FrameSteps = std::vector<Step>;

// The images every sequence draws from; the sub-images are cut afresh for
// each run of a sequence, since sequences release them.
struct Pictures {
  std::vector<int32_t> images;   // whole images and sheet frames
  std::vector<int32_t> sources;  // what sub-images are cut from
};

struct Cut {
  int x, y, width, height, source;
};

class FrameTest : public KitTest {
 protected:
  Pictures pictures_;

  void LoadPictures() {
    auto load = [&](const char* name, int width, int height, int seed, bool opaque) {
      int32_t handle = KitLoadImage(WriteImage(name, width, height, Pattern(width, height, seed, opaque)).c_str(), 0);
      ASSERT_GE(handle, 0);
      pictures_.images.push_back(handle);
      if (width >= 40 && height >= 30) pictures_.sources.push_back(handle);
    };
    load("back.png", 1200, 800, 1, true);   // covers the screen
    load("wide.png", 1300, 40, 2, false);   // wider than the screen
    load("sprite.png", 90, 70, 3, false);
    load("block.png", 64, 48, 4, true);
    load("tall.png", 20, 900, 5, false);
    int32_t frames[6];
    std::string sheet = WriteImage("sheet.png", 120, 60, Pattern(120, 60, 6, false));
    ASSERT_EQ(KitLoadImageSheet(sheet.c_str(), 6, 3, 2, 40, 30, frames, 0), 0);
    pictures_.images.insert(pictures_.images.end(), frames, frames + 6);
    pictures_.sources.push_back(frames[4]);
  }
};

// A random sequence of frames: most begin with a clear, some repeat the last
// frame exactly or with one call changed, some read the back buffer midway
// or release a sub-image that later calls still name.
struct Sequence {
  std::vector<Cut> cuts;
  std::vector<FrameSteps> frames;
};

Sequence MakeSequence(std::mt19937& random, const Pictures& pictures) {
  auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
  // Places near the edges half the time, so that clipping at each edge is common.
  auto place = [&](int size, int extent) {
    switch (pick(0, 5)) {
      case 0: return pick(-size - 2, 2);
      case 1: return pick(extent - size - 2, extent + 2);
      default: return pick(-size, extent);
    }
  };
  Sequence sequence;
  for (int i = pick(0, 3); i > 0; --i) {
    int source = pick(0, int(pictures.sources.size()) - 1);
    // Every source is at least 40 x 30.
    sequence.cuts.push_back({pick(0, 5), pick(0, 5), pick(1, 35), pick(1, 25), source});
  }
  const int imageCount = int(pictures.images.size() + sequence.cuts.size());
  auto randomCall = [&]() -> Step {
    switch (pick(0, 9)) {
      case 0: case 1: case 2: case 3: {
        int image = pick(0, imageCount - 1);
        return {Op::Image, image, place(90, 1200), place(70, 800), pick(0, 1)};
      }
      case 4: return {Op::Fill, place(100, 1200), place(100, 800), place(100, 1200), place(100, 800), pick(0, 0xFFFFFF)};
      case 5: return {Op::Outline, place(100, 1200), place(100, 800), place(100, 1200), place(100, 800), pick(0, 0xFFFFFF)};
      case 6: case 7: {
        int x = place(50, 1200), y = place(50, 800);
        bool straight = pick(0, 1);
        int x2 = straight && pick(0, 1) ? x : x + pick(-120, 120);
        int y2 = straight && x2 != x ? y : y + pick(-120, 120);
        return {Op::Line, x, y, x2, y2, pick(0, 0xFFFFFF), pick(0, 3) ? pick(1, 3) : pick(0, 9)};
      }
      case 8: return {Op::Target, pick(0, 1) ? int(kKitBackBuffer) : pick(0, 5)};
      default: return {Op::Image, 0, place(1200, 1200), place(800, 800), pick(0, 1)};   // the whole screen
    }
  };
  for (int frame = pick(1, 7); frame > 0; --frame) {
    FrameSteps steps;
    const int kind = pick(0, 9);
    if (!sequence.frames.empty() && kind < 3) {
      steps = sequence.frames.back();   // the same frame again
    } else if (!sequence.frames.empty() && kind < 6 && sequence.frames.back().size() > 1) {
      steps = sequence.frames.back();   // one call moved, recoloured or swapped
      Step& changed = steps[size_t(pick(1, int(steps.size()) - 1))];
      if (changed.op != Op::Clear && changed.op != Op::Read && changed.op != Op::Release) {
        (pick(0, 1) ? changed.b : changed.e) += pick(-2, 2);
        if (changed.op == Op::Image && pick(0, 1)) changed.a = pick(0, imageCount - 1);
      }
    } else {
      if (pick(0, 9) > 0) steps.push_back({Op::Clear});
      for (int calls = pick(0, 14); calls > 0; --calls) steps.push_back(randomCall());
    }
    if (pick(0, 6) == 0) steps.insert(steps.begin() + pick(0, int(steps.size())), Step{Op::Read});
    if (!sequence.cuts.empty() && pick(0, 5) == 0) {
      steps.insert(steps.begin() + pick(0, int(steps.size())),
                   Step{Op::Release, int(pictures.images.size()) + pick(0, int(sequence.cuts.size()) - 1)});
    }
    sequence.frames.push_back(steps);
  }
  return sequence;
}

using Picture = std::vector<uint32_t>;

// Stands for a whole picture in the comparison: pictures are compared
// whole only once their digests differ.
uint64_t Digest(const uint32_t* pixels) {
  uint64_t digest = 1469598103934665603u;
  const auto* words = reinterpret_cast<const uint64_t*>(pixels);
  for (size_t i = 0; i < size_t(1200) * 800 / 2; ++i) digest = (digest ^ words[i]) * 1099511628211u + (digest >> 29);
  return digest;
}

// Runs a sequence from a black back buffer, retained or drawn at once, and
// gives the back buffer after every frame and at every read (whole, or as
// digests). With retained drawing the headless window must show the back
// buffer after every present.
template <typename Seen>
std::vector<Seen> RunSequence(const Sequence& sequence, const Pictures& pictures, bool retained) {
  kit::SetRetainedDrawing(retained);
  kit::ResetFrames();
  std::vector<int32_t> images = pictures.images;
  for (const Cut& cut : sequence.cuts) {
    int32_t handle = KitCutSubImage(cut.x, cut.y, cut.width, cut.height, pictures.sources[size_t(cut.source)]);
    EXPECT_GE(handle, 0);
    images.push_back(handle);
  }
  std::vector<Seen> pictures_seen;
  auto back = [] {
    if constexpr (std::is_same_v<Seen, Picture>) {
      return Picture(KitBackBufferPixels(), KitBackBufferPixels() + 1200 * 800);
    } else {
      return Digest(KitBackBufferPixels());
    }
  };
  for (const FrameSteps& steps : sequence.frames) {
    for (const Step& step : steps) {
      switch (step.op) {
        case Op::Clear: KitClearScreen(); break;
        case Op::Image: KitDrawImage(step.b, step.c, images[size_t(step.a)], step.d); break;
        case Op::Fill: KitDrawRect(step.a, step.b, step.c, step.d, uint32_t(step.e), 1); break;
        case Op::Outline: KitDrawRect(step.a, step.b, step.c, step.d, uint32_t(step.e), 0); break;
        case Op::Line: KitDrawLine(step.a, step.b, step.c, step.d, uint32_t(step.e), step.f); break;
        case Op::Target: KitSetDrawTarget(step.a); break;
        case Op::Read: pictures_seen.push_back(back()); break;
        case Op::Release: KitReleaseHandle(images[size_t(step.a)], 0); break;
      }
    }
    EXPECT_EQ(KitPresentFrame(), 0);
    pictures_seen.push_back(back());
    if (retained && !std::equal(KitBackBufferPixels(), KitBackBufferPixels() + 1200 * 800, KitHeadlessFramePixels())) {
      ADD_FAILURE() << "the headless window differs from the back buffer after frame "
                    << (&steps - sequence.frames.data());
    }
  }
  for (size_t i = pictures.images.size(); i < images.size(); ++i) KitReleaseHandle(images[i], 0);
  kit::SetRetainedDrawing(true);
  return pictures_seen;
}

// Where two pictures first differ, for the failure message.
std::string FirstDifference(const Picture& a, const Picture& b) {
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) {
      char text[80];
      std::snprintf(text, sizeof text, "(%zu, %zu): %08X vs %08X", i % 1200, i / 1200, a[i], b[i]);
      return text;
    }
  }
  return "none";
}

// VARNOCK_FRAME_SEQUENCES runs more (or fewer) sequences than the default.
int SequenceCount() {
  const char* asked = std::getenv("VARNOCK_FRAME_SEQUENCES");
  return asked && std::atoi(asked) > 0 ? std::atoi(asked) : 1000;
}

TEST_F(FrameTest, RetainedDrawingMatchesDrawingEveryCallAtOnce) {
  LoadPictures();
  ASSERT_FALSE(HasFatalFailure());
  std::mt19937 random(20261214);
  const int count = SequenceCount();
  for (int i = 0; i < count; ++i) {
    Sequence sequence = MakeSequence(random, pictures_);
    if (RunSequence<uint64_t>(sequence, pictures_, true) == RunSequence<uint64_t>(sequence, pictures_, false)) {
      continue;
    }
    std::vector<Picture> retained = RunSequence<Picture>(sequence, pictures_, true);
    std::vector<Picture> immediate = RunSequence<Picture>(sequence, pictures_, false);
    ASSERT_EQ(retained.size(), immediate.size());
    for (size_t j = 0; j < retained.size(); ++j) {
      ASSERT_TRUE(retained[j] == immediate[j])
          << "sequence " << i << ", picture " << j << " first differs at "
          << FirstDifference(retained[j], immediate[j]);
    }
    ADD_FAILURE() << "sequence " << i << " differs only in its digests";
  }
}

// What the frame says changed, at the back end: nothing for the same frame,
// the changed calls' rectangles for a moved one, everything for the first.
TEST_F(FrameTest, DamageCoversWhatChangedAndNoMore) {
  LoadPictures();
  ASSERT_FALSE(HasFatalFailure());
  const int32_t sprite = pictures_.images[2];
  auto frame = [&](int spriteX, uint32_t colour) {
    KitClearScreen();
    KitDrawImage(0, 0, pictures_.images[0], 0);
    KitDrawImage(spriteX, 100, sprite, 1);
    KitDrawRect(500, 500, 510, 520, colour, 1);
    return kit::FinishFrame();
  };
  kit::ResetFrames();
  EXPECT_TRUE(frame(10, 0xFF0000u).full);
  kit::FrameDamage same = frame(10, 0xFF0000u);
  EXPECT_FALSE(same.full);
  EXPECT_TRUE(same.rects.empty());
  kit::FrameDamage moved = frame(14, 0xFF0000u);
  ASSERT_FALSE(moved.full);
  ASSERT_EQ(moved.rects.size(), 1u);   // before and after overlap: one rectangle
  EXPECT_EQ(std::make_tuple(moved.rects[0].x, moved.rects[0].y, moved.rects[0].w, moved.rects[0].h),
            std::make_tuple(10, 100, 94, 70));
  kit::FrameDamage both = frame(14 + 300, 0x00FF00u);
  ASSERT_FALSE(both.full);
  ASSERT_EQ(both.rects.size(), 3u);
  int64_t area = 0;
  for (const kit::DamageRect& rect : both.rects) area += int64_t{rect.w} * rect.h;
  EXPECT_EQ(area, 2 * 90 * 70 + 10 * 20);
  // Releasing the sprite takes its call out of the next frame.
  ASSERT_EQ(KitReleaseHandle(sprite, 0), 0);
  kit::FrameDamage released = frame(314, 0x00FF00u);
  ASSERT_EQ(released.rects.size(), 1u);
  EXPECT_EQ(std::make_tuple(released.rects[0].x, released.rects[0].w), std::make_tuple(314, 90));
}

}  // namespace
