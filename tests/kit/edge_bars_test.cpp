// The bars beside a letterboxed picture take the picture's edge colours,
// darkened and smoothed along the edge, and are worked out again only when
// the edge itself changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kit/sdl/edge_bars.h"

namespace {

constexpr int kW = 1200;
constexpr int kH = 800;

// What a bar makes of a flat edge colour.
uint32_t Shaded(uint32_t colour) {
  uint32_t result = 0xFF000000u;
  for (int shift : {16, 8, 0}) {
    uint32_t channel = (colour >> shift) & 0xFF;
    result |= uint32_t(std::lround(channel * kit::kEdgeBarShade / 256.0)) << shift;
  }
  return result;
}

// A picture whose strips along the four edges, kEdgeBarDepth deep, are flat
// colours, with a busy middle that the bars must not see.
std::vector<uint32_t> Framed(uint32_t left, uint32_t right, uint32_t top, uint32_t bottom) {
  std::vector<uint32_t> picture(size_t(kW) * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint32_t& pixel = picture[size_t(y) * kW + x];
      pixel = 0xFF000000u | uint32_t((x * 7 + y * 13) & 0xFF) << 8 | (uint32_t(x ^ y) & 0xFF);
      if (y < kit::kEdgeBarDepth) pixel = top;
      if (y >= kH - kit::kEdgeBarDepth) pixel = bottom;
      if (x < kit::kEdgeBarDepth) pixel = left;
      if (x >= kW - kit::kEdgeBarDepth) pixel = right;
    }
  }
  return picture;
}

TEST(EdgeBars, FlatEdgesGiveTheirDarkenedColourAlongTheWholeBar) {
  const uint32_t left = 0xFFFFEEE8u, right = 0xFF20C0A0u, top = 0xFF102030u, bottom = 0xFFFFFFFFu;
  std::vector<uint32_t> picture = Framed(left, right, top, bottom);
  struct Case {
    bool sides;
    int length;
    uint32_t before;
    uint32_t after;
  };
  // Side bars come from the left and right strips; bars above and below from
  // the top and bottom ones (their corners belong to the side strips).
  const Case cases[] = {{true, 1080, left, right}, {true, 533, left, right}, {true, 1, left, right},
                        {false, 1920, top, bottom}, {false, 700, top, bottom}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.sides ? "sides " : "above and below ") << c.length);
    kit::EdgeBars bars;
    kit::EdgeBarsSetSize(bars, c.sides, c.length);
    EXPECT_EQ(kit::EdgeBarsUpdate(bars, picture.data(), kW, kH, {0, kH}), std::make_pair(0, c.length));
    ASSERT_EQ(bars.before.size(), size_t(c.length));
    ASSERT_EQ(bars.after.size(), size_t(c.length));
    // Above and below, the side strips' corners reach in as far as the blur.
    const int reach = kit::kEdgeBarDepth + kW / kit::kEdgeBarBlur + 1;
    const int inner = c.sides ? 0 : (reach * c.length + kW - 1) / kW + 1;
    for (int t = inner; t < c.length - inner; ++t) {
      ASSERT_EQ(bars.before[size_t(t)], Shaded(c.before)) << "at " << t;
      ASSERT_EQ(bars.after[size_t(t)], Shaded(c.after)) << "at " << t;
    }
  }
}

TEST(EdgeBars, AGradientEdgeStaysAGradientAlongTheBar) {
  std::vector<uint32_t> picture(size_t(kW) * kH, 0xFF000000u);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) picture[size_t(y) * kW + x] = 0xFF000000u | uint32_t(y * 255 / (kH - 1)) << 16;
  }
  kit::EdgeBars bars;
  kit::EdgeBarsSetSize(bars, true, 1080);
  kit::EdgeBarsUpdate(bars, picture.data(), kW, kH, {0, kH});
  auto red = [&](int t) { return int(bars.before[size_t(t)] >> 16 & 0xFF); };
  for (int t = 1; t < 1080; ++t) ASSERT_GE(red(t), red(t - 1)) << "at " << t;
  EXPECT_LT(red(0), 10);
  EXPECT_GT(red(1079), 255 * kit::kEdgeBarShade / 256 - 10);
  EXPECT_NEAR(red(540), 127.5 * kit::kEdgeBarShade / 256, 2);
}

TEST(EdgeBars, OnlyAChangeOfTheEdgeRepaintsAndOnlyNearIt) {
  std::vector<uint32_t> picture = Framed(0xFFFFEEE8u, 0xFFFFEEE8u, 0xFFFFEEE8u, 0xFFFFEEE8u);
  kit::EdgeBars bars;
  kit::EdgeBarsSetSize(bars, true, kH);
  kit::EdgeBarsUpdate(bars, picture.data(), kW, kH, {0, kH});
  const std::vector<uint32_t> after = bars.after;

  // The middle of the picture, and the column just inside the edge strip.
  for (int y = 300; y < 400; ++y) {
    for (int x = kit::kEdgeBarDepth; x < kW - kit::kEdgeBarDepth; ++x) picture[size_t(y) * kW + x] = 0xFF0000FFu;
  }
  EXPECT_EQ(kit::EdgeBarsUpdate(bars, picture.data(), kW, kH, {300, 400}), std::make_pair(0, 0));

  // The left edge at rows 400 to 409: the left bar changes around them only.
  for (int y = 400; y < 410; ++y) {
    for (int x = 0; x < kit::kEdgeBarDepth; ++x) picture[size_t(y) * kW + x] = 0xFF000000u;
  }
  auto [from, to] = kit::EdgeBarsUpdate(bars, picture.data(), kW, kH, {400, 410});
  EXPECT_GT(from, 0);
  EXPECT_LE(from, 400);
  EXPECT_GE(to, 410);
  EXPECT_LT(to, kH);
  EXPECT_NE(bars.before[405], Shaded(0xFFFFEEE8u));
  EXPECT_EQ(bars.before[0], Shaded(0xFFFFEEE8u));
  EXPECT_EQ(bars.after, after);

  // Rows that changed without changing the edge leave the bars alone.
  EXPECT_EQ(kit::EdgeBarsUpdate(bars, picture.data(), kW, kH, {400, 410}), std::make_pair(0, 0));
}

TEST(EdgeBars, BarsAboveAndBelowFollowOnlyTheTopAndBottomRows) {
  std::vector<uint32_t> picture = Framed(0xFF808080u, 0xFF808080u, 0xFF102030u, 0xFF304050u);
  kit::EdgeBars bars;
  kit::EdgeBarsSetSize(bars, false, kW);
  kit::EdgeBarsUpdate(bars, picture.data(), kW, kH, {0, kH});
  const std::vector<uint32_t> before = bars.before;

  // A change below the top strip, even at the picture's side, is not an edge.
  for (int x = 0; x < kW; ++x) picture[size_t(kit::kEdgeBarDepth) * kW + x] = 0xFFFF0000u;
  EXPECT_EQ(kit::EdgeBarsUpdate(bars, picture.data(), kW, kH, {kit::kEdgeBarDepth, kit::kEdgeBarDepth + 1}),
            std::make_pair(0, 0));

  // One in the bottom strip is, and leaves the top bar as it was.
  for (int x = 500; x < 700; ++x) picture[size_t(kH - 1) * kW + x] = 0xFFFF0000u;
  auto [from, to] = kit::EdgeBarsUpdate(bars, picture.data(), kW, kH, {kH - 1, kH});
  EXPECT_LT(from, 500);
  EXPECT_GT(to, 700);
  EXPECT_EQ(bars.before, before);
}

}  // namespace
