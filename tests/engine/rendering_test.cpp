// Materials, the renderer's own first material and texture pixel writes.
#include "platform/rendering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "support/stage.h"

namespace hush {
namespace {

// Both ends of the lerp test carry the main colour and "glow", so these two are mixed, while a
// property added to one end alone shows what happens without a partner.
Material plainAndGlow(const char* name, Color c, float glow) {
  Material m(name);
  m.setColor(Material::kMainColor, c);
  m.setFloat("glow", glow);
  return m;
}

TEST(MaterialLerp, MixesEveryColourAndFloatByTheFactorClampedToZeroToOne) {
  Material from = plainAndGlow("from", {0, 0, 0, 1}, 0), to = plainAndGlow("to", {1, 0.5f, 0, 0}, 4);
  from.setColor("emission", {0, 1, 0, 1});  // only in `from`
  to.setFloat("rim", 3);                    // only in `to`
  struct Case {
    float t, expected;
  };
  // The last three factors lie outside the range: -1 acts as 0, 2 as 1, and NaN as 0, so the
  // result is `from`. At 0.25 the door gets red 0.25, green 0.125, alpha 0.75 and glow 1.
  for (Case c : {Case{0, 0}, Case{0.25f, 0.25f}, Case{1, 1}, Case{-1, 0}, Case{2, 1},
                 Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
    SCOPED_TRACE(c.t);
    Material m("door");
    m.setFloat("untouched", 7);
    m.lerp(from, to, c.t);
    EXPECT_EQ(m.name, "door");
    EXPECT_FLOAT_EQ(m.color().r, c.expected);
    EXPECT_FLOAT_EQ(m.color().g, 0.5f * c.expected);
    EXPECT_FLOAT_EQ(m.color().a, 1 - c.expected);
    EXPECT_FLOAT_EQ(m.getFloat("glow"), 4 * c.expected);
    // A property that only one end has is taken whole at each factor: "rim" is already 3 at factor
    // 0, and "emission" is still there at factor 1.
    EXPECT_EQ(m.getColor("emission"), (Color{0, 1, 0, 1}));
    EXPECT_FLOAT_EQ(m.getFloat("rim"), 3);
    EXPECT_FLOAT_EQ(m.getFloat("untouched"), 7);
  }
}

TEST(MeshRendererMaterial, TheFirstMaterialIsTheRenderersOwnCopy) {
  test::Stage stage;
  stage.loadJson(R"({
    "assets": {"materials": {"wood": {"color": [0.5, 0.25, 0, 1]}}},
    "objects": [{"name": "A", "components": [{"class": "MeshRenderer", "materials": ["wood", "wood"]}]},
                {"name": "B", "components": [{"class": "MeshRenderer", "materials": ["wood"]}]},
                {"name": "Bare", "components": [{"class": "MeshRenderer"}]}]})");
  auto& a = stage.component<MeshRenderer>("A");
  auto& b = stage.component<MeshRenderer>("B");
  EXPECT_EQ(a.shownMaterial(), a.materials[0].get());  // shared until changed
  // The first call of material() swaps in a copy that belongs to A, so the red shows on A alone
  // and neither the shared asset nor B changes.
  a.material().setColor(Material::kMainColor, {1, 0, 0, 1});
  EXPECT_EQ(a.material().name, "wood");
  EXPECT_EQ(a.shownMaterial()->color(), (Color{1, 0, 0, 1}));
  EXPECT_EQ(a.materials[0]->color(), (Color{0.5f, 0.25f, 0, 1}));
  EXPECT_EQ(b.shownMaterial()->color(), (Color{0.5f, 0.25f, 0, 1}));
  a.setMaterial(*b.materials[0]);
  EXPECT_EQ(a.shownMaterial()->color(), (Color{0.5f, 0.25f, 0, 1}));
  // Nothing to copy: a plain white material of its own.
  auto& bare = stage.component<MeshRenderer>("Bare");
  // This has to come before material(), which gives the renderer a material even when its list is
  // empty.
  EXPECT_EQ(bare.shownMaterial(), nullptr);
  EXPECT_EQ(bare.material().color(), Color::white());
}

TEST(TexturePixels, WritesOffTheTextureFollowTheWrapMode) {
  struct Case {
    WrapMode mode;
    int x, y, landsX, landsY;
  };
  // On a texture 4 wide and 3 high, Repeat takes the remainder and keeps it positive: 9,7 lands on
  // 1,1 and -1,-1 on 3,2. Clamp stops at the nearest edge, so 2,100 lands on 2,2.
  for (Case c : {Case{WrapMode::Repeat, 4, 3, 0, 0}, Case{WrapMode::Repeat, -1, -1, 3, 2},
                 Case{WrapMode::Repeat, 9, 7, 1, 1}, Case{WrapMode::Clamp, 4, 3, 3, 2},
                 Case{WrapMode::Clamp, -5, 1, 0, 1}, Case{WrapMode::Clamp, 2, 100, 2, 2}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    Texture tex("t", 4, 3, c.mode);
    // The pixel store stays empty until the first write, which fills all 12 pixels with clear and
    // then sets one, so 11 clear ones remain. Rows follow each other: 3,2 is index 2 * 4 + 3 = 11.
    EXPECT_TRUE(tex.pixels().empty());
    tex.setPixel(c.x, c.y, Color::black());
    ASSERT_EQ(tex.pixels().size(), 12u);
    EXPECT_EQ(tex.pixels()[c.landsY * 4 + c.landsX], Color::black());
    EXPECT_EQ(tex.getPixel(c.x, c.y), Color::black());
    EXPECT_EQ(std::count(tex.pixels().begin(), tex.pixels().end(), Color::clear()), 11);
  }
}

TEST(TexturePixels, ATextureOfNoPixelsIgnoresWritesAndUploadsAreCounted) {
  // One side of zero is enough to leave no pixels: writes vanish and reads give clear.
  for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 5}, std::pair{5, 0}}) {
    Texture tex("empty", w, h);
    tex.setPixel(0, 0, Color::black());
    tex.setPixel(-3, 7, Color::black());
    EXPECT_TRUE(tex.pixels().empty());
    EXPECT_EQ(tex.getPixel(0, 0), Color::clear());
  }
  Texture tex("t", 2, 2);
  EXPECT_EQ(tex.uploads(), 0);
  tex.apply();
  tex.apply();
  EXPECT_EQ(tex.uploads(), 2);
}

}  // namespace
}  // namespace hush
