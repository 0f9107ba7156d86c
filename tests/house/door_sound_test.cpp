// The door sound: only a leaf whose name begins with "Door" sets it off, and a bump while it
// plays does not cut it.
#include "house/door_sound.h"

#include <gtest/gtest.h>

#include "house/rotator_movement.h"
#include "support/stage.h"

namespace hush {
namespace {

// The names probe the edges of the prefix test: another case, one letter short, the word at the
// end instead of the start, and the bare word with nothing after it. None of these objects has a
// collider, since the tests hand the collisions over themselves.
const char* kScene = R"({
  "assets": {"clips": {"creak": {"length": 1}}},
  "objects": [
    {"name": "Bucket", "components": [{"class": "AudioSource"}, {"class": "DoorSound", "doorSound": "creak"}]},
    {"name": "DoorKitchen"}, {"name": "doorKitchen"}, {"name": "Doo"}, {"name": "BackDoor"}, {"name": "Door"}
  ]})";

class DoorSoundTest : public ::testing::Test {
 protected:
  void SetUp() override { stage.loadJson(kScene); }
  // Calls the handler directly with only the object filled in, so no physics takes part and the
  // object's name is what tells the cases apart. The name must exist in the scene.
  void bump(const std::string& by) {
    Collision c;
    c.gameObject = &stage.object(by);
    stage.component<DoorSound>("Bucket").onCollisionEnter(c);
  }
  AudioSource& audio() { return stage.component<AudioSource>("Bucket"); }
  test::Stage stage;
};

TEST_F(DoorSoundTest, OnlyNamesBeginningWithDoorInThatCasePlayIt) {
  struct Case {
    const char* name;
    bool plays;
  };
  for (Case c : {Case{"doorKitchen", false}, Case{"Doo", false}, Case{"BackDoor", false},
                 Case{"DoorKitchen", true}, Case{"Door", true}}) {
    SCOPED_TRACE(c.name);
    stage.stepGameSeconds(2);  // whatever played before is over
    // The count runs on from case to case, so each bump is measured against the value just before
    // it.
    int before = audio().playCount();
    bump(c.name);
    EXPECT_EQ(audio().playCount(), before + (c.plays ? 1 : 0));
  }
  // The scene gives the audio source no clip, so this one was put there by the component.
  EXPECT_EQ(audio().clip->name, "creak");
}

TEST_F(DoorSoundTest, ABumpWhileTheSoundPlaysDoesNotCutIt) {
  bump("DoorKitchen");
  stage.stepGameSeconds(0.5);
  bump("DoorKitchen");
  EXPECT_EQ(audio().playCount(), 1);
  // This is 1.1 s after the first bump, just past the clip's 1 s. The bump at 0.5 s must have left
  // the count at 1, and this one may play again.
  stage.stepGameSeconds(0.6);
  bump("DoorKitchen");
  EXPECT_EQ(audio().playCount(), 2);
}

// Here the contact comes from the physics. The leaf's top is at y 0.5 and the ball's underside
// starts at 1.5, so it falls one metre, well within the two seconds. The leaf needs no component
// of its own beyond the collider.
TEST(DoorSoundPhysics, AFallingObjectThatLandsOnADoorLeafPlaysIt) {
  test::Stage stage;
  stage.loadJson(R"({
    "assets": {"clips": {"creak": {"length": 1}}},
    "objects": [
      {"name": "DoorLeaf", "components": [{"class": "BoxCollider", "size": [4, 1, 4]}]},
      {"name": "Ball", "position": [0, 2, 0], "components": [
        {"class": "Rigidbody"}, {"class": "SphereCollider", "radius": 0.5},
        {"class": "AudioSource"}, {"class": "DoorSound", "doorSound": "creak"}]}]})");
  stage.stepSeconds(2);
  EXPECT_EQ(stage.component<AudioSource>("Ball").playCount(), 1);
}

TEST(DoorSoundPhysics, ASwingingLeafKnocksABucketStandingInItsWay) {
  // The hinge carries a kinematic body, so that a bump names the door ("DoorHall"), not its leaf.
  test::Stage stage;
  // The bucket's centre is about 0.86 m from the hinge, within the leaf's 1.2 m, and some 54
  // degrees round from the closed leaf, so a 90 degree swing toward +z must cross it.
  stage.loadJson(R"({
    "assets": {"clips": {"knock": {"length": 1}}},
    "objects": [
      {"name": "Floor", "position": [0, -0.5, 0], "components": [{"class": "BoxCollider", "size": [20, 1, 20]}]},
      {"name": "Neighbour", "tag": "Chacha", "position": [0, 0, -30], "components": [
        {"class": "Rigidbody", "isKinematic": true, "useGravity": false},
        {"class": "CapsuleCollider", "radius": 0.4, "height": 2, "center": [0, 1, 0]}]},
      {"name": "DoorHall", "layer": 2, "components": [
        {"class": "Rigidbody", "isKinematic": true, "useGravity": false},
        {"class": "BoxCollider", "isTrigger": true, "size": [2, 2.2, 2], "center": [0.65, 1.1, 0]},
        {"class": "RotatorMovement", "speed": 90, "timeForRotation": 1}],
       "children": [{"name": "Leaf", "components": [
         {"class": "BoxCollider", "size": [1.2, 2.15, 0.06], "center": [0.6, 1.075, 0]}]}]},
      {"name": "Bucket", "position": [0.5, 0.15, 0.7], "components": [
        {"class": "Rigidbody", "mass": 0.5}, {"class": "BoxCollider", "size": [0.3, 0.3, 0.3]},
        {"class": "AudioSource"}, {"class": "DoorSound", "doorSound": "knock"}]}]})");
  stage.stepSeconds(1);  // the bucket settles on the floor
  // The bucket already touches the floor, whose name does not match, so the count is still 0 and
  // the knock below can only come from the door.
  EXPECT_EQ(stage.component<AudioSource>("Bucket").playCount(), 0);
  stage.walkInto("Neighbour", "DoorHall");  // heading 0: the leaf swings toward +z, into the bucket
  // Stops the test if the sense is wrong: the leaf would swing away from the bucket and the count
  // would say nothing about bumps.
  ASSERT_EQ(stage.component<RotatorMovement>("DoorHall").direction, -1);
  stage.stepSeconds(1);
  EXPECT_EQ(stage.component<AudioSource>("Bucket").playCount(), 1);
}

}  // namespace
}  // namespace hush
