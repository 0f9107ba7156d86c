// The flinch: only an object named exactly "phone" striking the neighbour fires "hit" and makes
// the phone fall.
#include "neighbour/neighbour_hit.h"

#include <gtest/gtest.h>

#include "platform/animation.h"
#include "support/stage.h"

namespace hush {
namespace {

// The name is pasted into the JSON unescaped, so it must hold no quote or backslash. Both bodies
// start without gravity, and no floor is set to stop a fall.
std::string scene(const std::string& thrown) {
  return R"({"objects": [
    {"name": "Neighbour", "tag": "Chacha", "position": [0, 0, 3], "components": [
      {"class": "NeighbourHit"}, {"class": "Animator", "triggers": ["hit", "punch"]},
      {"class": "Rigidbody", "isKinematic": true, "useGravity": false},
      {"class": "CapsuleCollider", "radius": 0.4, "height": 2, "center": [0, 1, 0]}]},
    {"name": ")" +
         thrown + R"(", "position": [0, 1, 0], "components": [
      {"class": "Rigidbody", "useGravity": false}, {"class": "SphereCollider", "radius": 0.1}]}]})";
}

TEST(NeighbourHit, OnlyAnObjectNamedExactlyPhoneMakesHimFlinchAndThenFalls) {
  struct Case {
    const char* name;
    bool flinches;
  };
  // The near misses would each pass a looser match: one ignoring case, trimming spaces, or testing
  // for a substring or prefix.
  const Case cases[] = {{"phone", true},   {"Phone", false},  {"PHONE", false}, {"myphone", false},
                        {"phone2", false}, {"phone ", false}, {"phon", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.name + "'");
    // A new stage for each case starts the trigger counts at zero.
    test::Stage stage;
    stage.loadJson(scene(c.name));
    GameObject& thrown = stage.object(c.name);
    auto* body = thrown.component<Rigidbody>();
    // It flies level at y = 1, the capsule's mid-height, and touches after 3 - 0.4 - 0.1 = 2.5 m.
    body->addImpulse({0, 0, 5});
    stage.stepGameSeconds(1);
    auto& anim = stage.component<Animator>("Neighbour");
    EXPECT_EQ(anim.triggerCount("hit"), c.flinches ? 1 : 0);
    EXPECT_EQ(anim.getTrigger("hit"), c.flinches);
    // The scene starts with this off, so true here means the hit switched it on.
    EXPECT_EQ(body->useGravity, c.flinches);
    EXPECT_EQ(anim.triggerCount("punch"), 0);
    // Measured after the hit, so only the next half second counts: free fall from rest covers
    // about 1.2 m, well past the 0.5 asked.
    float heightAfterHit = thrown.position().y;
    stage.stepGameSeconds(0.5);
    if (c.flinches)
      EXPECT_LT(thrown.position().y, heightAfterHit - 0.5f) << "falls from then on";
    else
      EXPECT_NEAR(thrown.position().y, heightAfterHit, 1e-3f);
  }
}

}  // namespace
}  // namespace hush
