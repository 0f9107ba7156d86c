// The line rasteriser: which pixels it asks the texture to write, in which order, and how the
// texture's wrap mode takes the ones off its edge.
#include "house/draw_line_uv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace hush {
namespace {

using Pixels = std::vector<std::pair<int, int>>;

// Notes every write as asked, before the wrap mode places it.
class RecordingTexture : public Texture {
 public:
  using Texture::Texture;
  void setPixel(int x, int y, Color color) override {
    asked.emplace_back(x, y);
    Texture::setPixel(x, y, color);
  }
  Pixels asked;
};

struct LineCase {
  const char* name;
  Vec2 p1, p2;
  Pixels pixels;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class DrawLineUVPixels : public ::testing::TestWithParam<LineCase> {};

TEST_P(DrawLineUVPixels, WritesEachPixelOnceFromTheFirstEndToTheLast) {
  RecordingTexture tex("canvas", 8, 8);
  DrawLineUV::LineUV(tex, GetParam().p1, GetParam().p2, Color{1, 0, 0, 1});
  EXPECT_EQ(tex.asked, GetParam().pixels);
  // Only the buffer: showing it is the caller's upload.
  EXPECT_EQ(tex.uploads(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DrawLineUVPixels,
    ::testing::Values(
        LineCase{"SinglePixel", {0.5f, 0.5f}, {0.5f, 0.5f}, {{4, 4}}},
        LineCase{"XLeadingShallow", {0, 0}, {0.5f, 0.125f}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
        LineCase{"DiagonalTakesTheYBranch", {0, 0}, {0.5f, 0.5f}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        LineCase{"BackwardsDiagonal", {0.375f, 0.375f}, {0, 0}, {{3, 3}, {2, 2}, {1, 1}, {0, 0}}},
        LineCase{"YLeadingSteep", {0, 0}, {0.125f, 0.5f}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}}},
        LineCase{"Vertical", {0.25f, 0.5f}, {0.25f, 0.25f}, {{2, 4}, {2, 3}, {2, 2}}},
        LineCase{"LeftwardsShallow", {0.5f, 0.125f}, {0, 0}, {{4, 1}, {3, 1}, {2, 0}, {1, 0}, {0, 0}}},
        // -0.05 × 8 = -0.4 truncates toward zero, to column 0.
        LineCase{
            "NegativeCoordinatesTruncateTowardZero", {-0.05f, -0.05f}, {0.25f, 0}, {{0, 0}, {1, 0}, {2, 0}}},
        LineCase{"RightEdgeIsOneColumnPast",
                 {0, 0},
                 {1, 0},
                 {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(DrawLineUVWrap, TheNinthPixelOfAFullWidthLineLandsWhereTheWrapModeSays) {
  const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  for (WrapMode mode : {WrapMode::Repeat, WrapMode::Clamp}) {
    SCOPED_TRACE(mode == WrapMode::Repeat ? "repeat" : "clamp");
    RecordingTexture tex("canvas", 8, 8, mode);
    DrawLineUV::LineUV(tex, {0, 0}, {1, 0}, red);
    ASSERT_EQ(tex.asked.size(), 9u);
    EXPECT_EQ(tex.asked.back(), (std::pair{8, 0}));
    // Column 0 blue again; a line from column 7 past the edge paints it red only when repeating
    // (clamped, x = 8 is column 7 once more).
    tex.setPixel(0, 0, blue);
    DrawLineUV::LineUV(tex, {0.875f, 0}, {1, 0}, red);
    EXPECT_EQ(tex.getPixel(7, 0), red);
    EXPECT_EQ(tex.getPixel(0, 0), mode == WrapMode::Repeat ? red : blue);
    EXPECT_EQ(tex.pixels().size(), 64u);
  }
}

TEST(DrawLineUVRefusals, EndPointsThatAreNotNumbersOrFarOutDrawNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (Vec2 bad : {Vec2{nan, 0}, Vec2{0, inf}, Vec2{1e30f, 0}, Vec2{0, -1e30f}}) {
    RecordingTexture tex("canvas", 8, 8);
    DrawLineUV::LineUV(tex, {0, 0}, bad, Color{});
    DrawLineUV::LineUV(tex, bad, {0, 0}, Color{});
    EXPECT_TRUE(tex.asked.empty());
  }
  // A long line within reach is drawn in full: both ends of a texture 2^20 wide.
  RecordingTexture wide("wide", 1 << 20, 1);
  DrawLineUV::LineUV(wide, {0, 0}, {1, 0}, Color{});
  EXPECT_EQ(wide.asked.size(), (1u << 20) + 1);
}

}  // namespace
}  // namespace hush
