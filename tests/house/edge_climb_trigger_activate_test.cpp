// The climb trigger: whatever enters switches the ledge's collider on, once and for good.
#include "house/edge_climb_trigger_activate.h"

#include <gtest/gtest.h>

#include "support/stage.h"

namespace hush {
namespace {

// The crate is untagged and is not the player, so the test holds only if the trigger takes any
// object that enters.
TEST(EdgeClimbTriggerActivate, AnyEntrySwitchesTheColliderOnAndASecondChangesNothing) {
  test::Stage stage;
  stage.loadJson(R"({"objects": [
    {"name": "Ledge", "position": [0, 3, 0],
     "components": [{"class": "BoxCollider", "enabled": false, "size": [2, 0.2, 1]}]},
    {"name": "Volume", "components": [
      {"class": "BoxCollider", "isTrigger": true, "size": [3, 3, 3], "center": [0, 1.5, 0]},
      {"class": "EdgeClimbTriggerActivate", "triggerToActivate": "Ledge"}]},
    {"name": "Empty", "position": [10, 0, 0], "components": [
      {"class": "BoxCollider", "isTrigger": true, "size": [3, 3, 3]},
      {"class": "EdgeClimbTriggerActivate"}]},
    {"name": "Crate", "tag": "Untagged", "position": [0, 0, -20], "components": [
      {"class": "Rigidbody", "isKinematic": true, "useGravity": false},
      {"class": "BoxCollider", "size": [1, 1, 1], "center": [0, 0.5, 0]}]}
  ]})");
  // It is the collider that is switched, not its object, so this reference stays good for the
  // whole test.
  auto& ledge = stage.component<BoxCollider>("Ledge");
  stage.walkInto("Crate", "Volume");
  EXPECT_TRUE(ledge.enabled());
  // Takes the crate out, since a second entry needs an exit first. The check after the frame shows
  // that leaving does not switch the ledge off again. "Empty" stands 10 m away, clear of this
  // volume.
  stage.object("Crate").setPosition({0, 0, -20});
  stage.stepFrames(1);
  EXPECT_TRUE(ledge.enabled());
  stage.walkInto("Crate", "Volume");
  EXPECT_TRUE(ledge.enabled());
  // A volume with nothing to switch on takes entries quietly.
  stage.walkInto("Crate", "Empty");
}

}  // namespace
}  // namespace hush
