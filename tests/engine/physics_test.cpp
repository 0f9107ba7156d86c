// Colliders, triggers, rigid bodies and ray casts, on a world built directly.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/pref_file.h"
#include "platform/app.h"
#include "platform/physics.h"
#include "platform/world.h"

namespace hush {
namespace {

// Writes down every physics call its object receives.
class PhysicsRecorder : public Component {
  HUSH_COMPONENT(PhysicsRecorder)
 public:
  // Calls are appended in the order they come and nothing here clears them, so a test compares the
  // object's whole history. A repeated or late call shows up as an extra entry.
  std::vector<std::string> calls;               // "enter Door", "exit Door", "hit Floor"
  std::vector<std::string>* journal = nullptr;  // outlives the component: "Walker: enter Door"
  Collider* lastCollider = nullptr;
  Collision lastCollision;
  // NAN marks a call that has not come. A comparison with NAN is false, so EXPECT_NEAR on one of
  // these fails instead of passing on a leftover zero.
  float enterX = NAN, exitX = NAN;  // where this object stood when the call came

  // The journal gets its copy first because the push into calls moves the string away. The
  // object's name is put in front there, since several recorders may share one journal and the
  // order between objects is what it shows.
  void note(std::string call) {
    if (journal) journal->push_back(gameObject().name() + ": " + call);
    calls.push_back(std::move(call));
  }
  void onTriggerEnter(Collider& other) override {
    note("enter " + other.gameObject().name());
    lastCollider = &other;
    enterX = gameObject().position().x;
  }
  void onTriggerExit(Collider& other) override {
    note("exit " + other.gameObject().name());
    exitX = gameObject().position().x;
  }
  // c.gameObject is the other side of the contact, the body's object where there is a body, and
  // need not be the object holding c.collider. The struct is kept whole so that a test can check
  // the collider and the relative velocity afterwards.
  void onCollisionEnter(const Collision& c) override {
    note("hit " + c.gameObject->name());
    lastCollision = c;
  }
};
HUSH_CLASS(PhysicsRecorder, 0) {}

// Runs a test's action when something enters its object's trigger.
class PhysicsReaction : public Component {
  HUSH_COMPONENT(PhysicsReaction)
 public:
  std::function<void(Collider&)> action;
  void onTriggerEnter(Collider& other) override {
    // The component is added before the test has an action to give it, and calling an empty
    // std::function throws, so an unset action is passed over.
    if (action) action(other);
  }
};
HUSH_CLASS(PhysicsReaction, 0) {}

// Sixty frames are one second of game time at a time scale of 1, which is how the frame counts in
// the tests below are to be read.
constexpr double kFrame = 1.0 / 60;

// A world of its own, so table cases do not share state.
struct Rig {
  // prefs and app stand before world on purpose: members are built in this order and torn down in
  // reverse, so the services whose addresses the world is given exist for its whole life.
  MemoryPrefs prefs;
  RecordingAppServices app;
  World world{World::Services{&prefs, &app}};

  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) world.step(kFrame);
  }
  // pos is a place in the world even when there is a parent, because it is set after the
  // parenting. Feet given x = -5 under a Player at x = -5 stands at -5, not at -10.
  GameObject& object(const std::string& name, Vec3 pos, GameObject* parent = nullptr) {
    GameObject& o = world.createObject(name, parent);
    o.setPosition(pos);
    return o;
  }
  // size holds full edge lengths, so a size of 2 reaches 1 from the centre. The returned reference
  // lets a caller set further fields, such as center.
  static BoxCollider& box(GameObject& o, Vec3 size, bool trigger = false) {
    auto* c = o.addComponent<BoxCollider>();
    c->size = size;
    c->isTrigger = trigger;
    return *c;
  }
  static SphereCollider& sphere(GameObject& o, float r, bool trigger = false) {
    auto* c = o.addComponent<SphereCollider>();
    c->radius = r;
    c->isTrigger = trigger;
    return *c;
  }
  // h is the whole height with both round caps: with r = 0.5 and h = 3 the top is 1.5 above the
  // centre, and the straight part between the caps is 2 long.
  static CapsuleCollider& capsule(GameObject& o, float r, float h, bool trigger = false) {
    auto* c = o.addComponent<CapsuleCollider>();
    c->radius = r;
    c->height = h;
    c->isTrigger = trigger;
    return *c;
  }
  // gravity matters for a dynamic body; tests that move one by its transform or by an impulse
  // alone pass false, so that falling does not blur the result.
  static Rigidbody& body(GameObject& o, bool kinematic, bool gravity = true) {
    auto* b = o.addComponent<Rigidbody>();
    b->isKinematic = kinematic;
    b->useGravity = gravity;
    return *b;
  }
  static PhysicsRecorder& recorder(GameObject& o) { return *o.addComponent<PhysicsRecorder>(); }
};

class PhysicsTest : public ::testing::Test {
 protected:
  // An error in the fixture's own world fails the test even when its other checks pass. A Rig
  // built inside a table case has its own world and log, which are not read here.
  void TearDown() override {
    for (auto& line : rig.world.log().errors()) ADD_FAILURE() << "unexpected error: " << line;
  }
  Rig rig;
  World& w = rig.world;
};

using Shaper = std::function<void(GameObject&, bool trigger)>;

// -----------------------------------------------------------------------------------------------
// Triggers

// A kinematic walker crosses a trigger in 1 cm steps: enter and exit must come exactly where the
// shapes start and stop overlapping, for every pair of shapes.
TEST_F(PhysicsTest, TriggerEnterAndExitWhereTheShapesMeet) {
  struct Shaped {
    const char* name;
    Shaper make;
    float reach;  // trigger side: how far from the centre it reaches along x
  };
  // Half the diagonal of the 2 x 2 box seen from above: turned 45 degrees about y, it points a
  // vertical edge along the path, so it reaches sqrt(1 + 1) = 1.414 instead of 1.
  const float r2 = std::sqrt(2.0f);
  std::vector<Shaped> triggers = {
      {"box",
       [](GameObject& o, bool t) {
         Rig::box(o, {2, 2, 2}, t);
       },
       1},
      {"turned box",
       [](GameObject& o, bool t) {
         o.setRotation(Quat::euler(0, 45, 0));
         Rig::box(o, {2, 2, 2}, t);
       },
       r2},
      {"sphere", [](GameObject& o, bool t) { Rig::sphere(o, 1, t); }, 1},
      {"capsule", [](GameObject& o, bool t) { Rig::capsule(o, 1, 4, t); }, 1},
      {"lying capsule",
       [](GameObject& o, bool t) {
         // A capsule stands along y until turned. A quarter turn about z lays it along the path,
         // where it reaches half its height, 3 / 2 = 1.5.
         o.setRotation(Quat::euler(0, 0, 90));
         Rig::capsule(o, 0.5f, 3, t);
       },
       1.5f},
      {"crossing capsule",  // lying across the path: the nearest point is inside its segment
       [](GameObject& o, bool t) {
         // A quarter turn about x lays the axis along z, square to the path, so the reach along x
         // is the radius alone.
         o.setRotation(Quat::euler(90, 0, 0));
         Rig::capsule(o, 0.5f, 3, t);
       },
       0.5f},
  };
  // Every walker reaches 0.5 along x.
  std::vector<Shaped> walkers = {
      {"box",
       [](GameObject& o, bool t) {
         Rig::box(o, {1, 1, 1}, t);
       },
       0.5f},
      {"sphere", [](GameObject& o, bool t) { Rig::sphere(o, 0.5f, t); }, 0.5f},
      {"capsule", [](GameObject& o, bool t) { Rig::capsule(o, 0.5f, 2, t); }, 0.5f},
  };
  for (auto& tc : triggers)
    for (auto& wc : walkers) {
      SCOPED_TRACE(std::string(wc.name) + " through " + tc.name);
      Rig r;
      GameObject& door = r.object("Door", {0, 0, 0});
      tc.make(door, true);
      auto& doorCalls = Rig::recorder(door);
      GameObject& walker = r.object("Walker", {-3, 0, 0});
      Rig::body(walker, true);
      wc.make(walker, false);
      auto& walkerCalls = Rig::recorder(walker);
      // The walk runs from x = -3 to x = 3, and the largest reach here is 1.5 + 0.5 = 2, so it
      // starts and ends clear of the trigger. Each place is computed from i and not added up,
      // which keeps rounding errors from gathering over 600 steps.
      for (int i = 0; i <= 600; ++i) {
        walker.setPosition({-3 + 0.01f * static_cast<float>(i), 0, 0});
        r.frames();
      }
      float reach = tc.reach + wc.reach;
      EXPECT_EQ(walkerCalls.calls, (std::vector<std::string>{"enter Door", "exit Door"}));
      EXPECT_EQ(doorCalls.calls, (std::vector<std::string>{"enter Walker", "exit Walker"}));
      // A call comes on the first step past the meeting point, up to 1 cm late. For box through
      // box the reach is 1.5, so enter is expected between -1.5 and -1.49: the middle of that
      // step, give or take half of it and a hair for rounding. Exit is late in the same direction
      // of travel, hence plus 0.005 in both lines.
      EXPECT_NEAR(walkerCalls.enterX, -reach + 0.005f, 0.0051f);
      EXPECT_NEAR(walkerCalls.exitX, reach + 0.005f, 0.0051f);
    }
}

// Calls need a rigid body on at least one side; kinematic ones count, and a dynamic one carried
// by its transform too.
TEST_F(PhysicsTest, TriggerCallsNeedARigidBodyOnOneSide) {
  enum class Body { None, Kinematic, Dynamic };
  struct Case {
    const char* name;
    Body walkerBody, doorBody;
    bool walkerIsTrigger;
    bool calls;
  } cases[] = {
      {"no body anywhere", Body::None, Body::None, false, false},
      {"two triggers, no body", Body::None, Body::None, true, false},
      {"kinematic walker", Body::Kinematic, Body::None, false, true},
      {"dynamic walker put by its transform", Body::Dynamic, Body::None, false, true},
      {"body on the trigger's side", Body::None, Body::Kinematic, false, true},
      {"two triggers, kinematic walker", Body::Kinematic, Body::None, true, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    GameObject& door = r.object("Door", {0, 0, 0});
    Rig::box(door, {2, 2, 2}, true);
    if (c.doorBody != Body::None) Rig::body(door, c.doorBody == Body::Kinematic, false);
    auto& doorCalls = Rig::recorder(door);
    GameObject& walker = r.object("Walker", {-3, 0, 0});
    Rig::sphere(walker, 0.5f, c.walkerIsTrigger);
    // Gravity is off so that the dynamic walker is moved by its transform alone and does not sink
    // between frames.
    if (c.walkerBody != Body::None) Rig::body(walker, c.walkerBody == Body::Kinematic, false);
    // The shapes touch at 1 + 0.5 = 1.5 from the centre, so the walker is inside at -1, 0 and 1
    // and outside at both ends. Three frames inside must still give a single enter.
    for (float x : {-3.0f, -1.0f, 0.0f, 1.0f, 3.0f}) {
      walker.setPosition({x, 0, 0});
      r.frames();
    }
    auto expected =
        c.calls ? std::vector<std::string>{"enter Walker", "exit Walker"} : std::vector<std::string>{};
    EXPECT_EQ(doorCalls.calls, expected);
  }
}

// A trigger on a resting body keeps what it overlaps between frames; the static solids around it
// changing (put where it stands, moved off, moved back, switched off and on) must still be heard.
TEST_F(PhysicsTest, ARestingBodysTriggerHearsTheStaticSolidsAroundItChange) {
  GameObject& sensor = rig.object("Sensor", {0, 0, 0});
  Rig::box(sensor, {2, 2, 2}, true);
  // The body is on the sensor, which does not move in this test; the wall has none. What changes
  // the overlap is therefore the side without a body.
  Rig::body(sensor, true, false);
  auto& calls = Rig::recorder(sensor);
  GameObject& wall = rig.object("Wall", {0.5f, 0, 0});
  auto& wallBox = Rig::box(wall, {1, 1, 1});
  // Three frames and not one, here and after each change below, so that a call repeated while
  // nothing changes would be caught.
  rig.frames(3);
  EXPECT_EQ(calls.calls, (std::vector<std::string>{"enter Wall"}));
  wall.setPosition({5, 0, 0});
  rig.frames(3);
  wall.setPosition({0, 0.5f, 0});
  rig.frames(3);
  // A collider leaving the world takes its pairs without an exit call; back, it is entered again.
  wallBox.setEnabled(false);
  rig.frames(3);
  wallBox.setEnabled(true);
  rig.frames(3);
  // The calls in turn: enter at the start, exit when the wall goes to x = 5, enter when it comes
  // back, nothing when its box is switched off, enter when it is switched on again.
  EXPECT_EQ(calls.calls, (std::vector<std::string>{"enter Wall", "exit Wall", "enter Wall", "enter Wall"}));
}

// Every component of both objects hears it, enabled or not; the walker's side is its rigid body's
// object, and the collider passed is the one that touched.
TEST_F(PhysicsTest, TriggerCallsReachEveryComponentAndTheBodysObject) {
  GameObject& door = rig.object("Door", {0, 0, 0});
  auto& trigger = Rig::box(door, {2, 2, 2}, true);
  auto& enabledRecorder = Rig::recorder(door);
  auto& disabledRecorder = Rig::recorder(door);
  disabledRecorder.setEnabled(false);
  GameObject& player = rig.object("Player", {-5, 0, 0});
  Rig::body(player, true);
  auto& playerCalls = Rig::recorder(player);
  GameObject& feet = rig.object("Feet", {-5, -0.5f, 0}, &player);
  auto& feetCollider = Rig::sphere(feet, 0.3f);
  auto& feetCalls = Rig::recorder(feet);
  GameObject& reach = rig.object("Reach", {-5, -0.5f, 0}, &player);
  // This sphere surrounds the feet collider and both belong to the player's body, so an overlap is
  // there from the first frame on.
  auto& reachTrigger = Rig::sphere(reach, 1, true);
  rig.frames();
  EXPECT_TRUE(playerCalls.calls.empty());  // a body's own trigger ignores the body's colliders
  // Two triggers meeting also give calls when one has a body, so leaving this one on would add an
  // enter for Reach to both sides' lists at the door.
  reachTrigger.setEnabled(false);
  player.setPosition({0, 0, 0});
  rig.frames();

  EXPECT_EQ(enabledRecorder.calls, std::vector<std::string>{"enter Feet"});
  EXPECT_EQ(disabledRecorder.calls, std::vector<std::string>{"enter Feet"});
  EXPECT_EQ(enabledRecorder.lastCollider, &feetCollider);
  EXPECT_EQ(playerCalls.calls, std::vector<std::string>{"enter Door"});
  EXPECT_EQ(playerCalls.lastCollider, &trigger);
  // The call goes to the object with the body, Player, not to the child holding the collider. The
  // door's side still sees the child's collider, which is why it wrote down Feet and not Player.
  EXPECT_TRUE(feetCalls.calls.empty());
}

// At a time scale of 0 the physics step is skipped whole: no calls, no falling.
TEST_F(PhysicsTest, NothingHappensWhileGameTimeStands) {
  // The walker is put inside the trigger and the ball in the air from the start, so a single
  // physics step taken in the 30 frames would show as a call or a fall.
  w.clock().setTimeScale(0);
  GameObject& door = rig.object("Door", {0, 0, 0});
  Rig::box(door, {2, 2, 2}, true);
  auto& doorCalls = Rig::recorder(door);
  GameObject& walker = rig.object("Walker", {0, 0, 0});
  Rig::body(walker, true);
  Rig::sphere(walker, 0.5f);
  GameObject& ball = rig.object("Ball", {10, 5, 0});
  Rig::body(ball, false);
  Rig::sphere(ball, 0.5f);
  rig.frames(30);
  EXPECT_TRUE(doorCalls.calls.empty());
  EXPECT_EQ(ball.position(), (Vec3{10, 5, 0}));

  w.clock().setTimeScale(1);
  rig.frames();
  EXPECT_EQ(doorCalls.calls, std::vector<std::string>{"enter Walker"});
  EXPECT_LT(ball.position().y, 5);
}

// A collider switched off or destroyed while inside leaves without an exit call, and rays stop
// seeing it; switched on again, it enters afresh.
TEST_F(PhysicsTest, ColliderLeavingTheWorldDropsItsContactsSilently) {
  GameObject& door = rig.object("Door", {0, 0, 0});
  Rig::box(door, {2, 2, 2}, true);
  auto& doorCalls = Rig::recorder(door);
  GameObject& walker = rig.object("Walker", {0, 0, 5});
  Rig::body(walker, true);
  auto& walkerCollider = Rig::sphere(walker, 0.5f);
  auto& walkerCalls = Rig::recorder(walker);
  rig.frames();
  walker.setPosition({0, 0, 0});
  rig.frames();
  ASSERT_EQ(doorCalls.calls, std::vector<std::string>{"enter Walker"});

  walkerCollider.setEnabled(false);
  // Further frames are run so that an exit delivered late would be seen as well.
  rig.frames(3);
  EXPECT_EQ(doorCalls.calls, std::vector<std::string>{"enter Walker"});
  EXPECT_EQ(walkerCalls.calls, std::vector<std::string>{"enter Door"});
  RaycastHit hit;
  // The door's trigger stands in the same place as the walker. With triggers left out of queries,
  // the walker's collider is all this ray could hit, so a miss proves that it is gone.
  w.physics().queriesHitTriggers = false;
  EXPECT_FALSE(w.physics().raycast({0, 0, -5}, {0, 0, 1}, 10, &hit));

  walkerCollider.setEnabled(true);
  rig.frames();
  EXPECT_TRUE(w.physics().raycast({0, 0, -5}, {0, 0, 1}, 10, &hit));
  EXPECT_EQ(hit.object, &walker);
  EXPECT_EQ(doorCalls.calls, (std::vector<std::string>{"enter Walker", "enter Walker"}));

  // The walker is still inside when the door goes. Its list must stay at two enters, with no exit
  // for the object that vanished.
  w.destroy(door);
  rig.frames(3);
  EXPECT_EQ(walkerCalls.calls, (std::vector<std::string>{"enter Door", "enter Door"}));
}

// What a trigger-enter call may do to the world: the calls still to come for that contact are
// dropped once either collider has left, and nothing freed is touched (see the sanitize build).
TEST_F(PhysicsTest, TriggerCallbacksMayChangeTheWorld) {
  struct Scene {
    GameObject* door;
    GameObject* walker;
    Collider* trigger;
    Collider* walkerCollider;
    std::vector<Collider*> spares;
  };
  struct Case {
    const char* name;
    std::function<void(Rig&, Scene&)> act;
    bool restDelivered;  // the calls after the reaction's
  } cases[] = {
      {"switches its own trigger off", [](Rig&, Scene& s) { s.trigger->setEnabled(false); }, false},
      {"switches the entering collider off", [](Rig&, Scene& s) { s.walkerCollider->setEnabled(false); },
       false},
      {"switches the walker off", [](Rig&, Scene& s) { s.walker->setActive(false); }, false},
      {"switches its own object off", [](Rig&, Scene& s) { s.door->setActive(false); }, false},
      {"destroys the walker (at the end of the frame)", [](Rig& r, Scene& s) { r.world.destroy(*s.walker); },
       true},
      {"switches many other colliders on",
       [](Rig&, Scene& s) {
         for (auto* c : s.spares) c->setEnabled(true);
       },
       true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    Scene s;
    s.door = &r.object("Door", {0, 0, 0});
    s.trigger = &Rig::box(*s.door, {2, 2, 2}, true);
    // The reaction is added before the recorder, so it hears the call first. What the recorder
    // still gets then tells whether the remaining calls of the same contact were delivered or
    // dropped.
    auto* reaction = s.door->addComponent<PhysicsReaction>();
    std::vector<std::string> journal;
    Rig::recorder(*s.door).journal = &journal;
    s.walker = &r.object("Walker", {0, 0, 5});
    Rig::body(*s.walker, true);
    s.walkerCollider = &Rig::sphere(*s.walker, 0.5f);
    Rig::recorder(*s.walker).journal = &journal;
    // The spares stay switched off until the action wants them, so 64 colliders can join the world
    // in the middle of a contact's calls. At x = 20 they are out of the door's reach and add no
    // calls of their own.
    for (int i = 0; i < 64; ++i) {
      GameObject& spare = r.object("Spare", {20, 0, static_cast<float>(i)});
      s.spares.push_back(&Rig::box(spare, {1, 1, 1}));
      s.spares.back()->setEnabled(false);
    }
    // A frame with the walker clear of the door, at z = 5, before it is put inside.
    r.frames();
    int reactions = 0;
    reaction->action = [&](Collider&) {
      ++reactions;
      c.act(r, s);
    };
    s.walker->setPosition({0, 0, 0});
    r.frames(3);
    EXPECT_EQ(reactions, 1);
    // Both recorders write to one journal, so this also fixes the order: the trigger's object
    // first, then the walker. When a collider has left, even the door's own recorder, second on
    // the same object, gets nothing.
    auto expected = c.restDelivered ? std::vector<std::string>{"Door: enter Walker", "Walker: enter Door"}
                                    : std::vector<std::string>{};
    EXPECT_EQ(journal, expected);
  }
}

// Taking the body's thinner capsule needs no frame: rays and the next overlap test see it.
TEST_F(PhysicsTest, CapsuleRadiusChangesAtOnce) {
  GameObject& player = rig.object("Player", {0, 0, 0});
  Rig::body(player, true);
  auto& capsule = Rig::capsule(player, 0.4f, 2);
  GameObject& spot = rig.object("Spot", {0.8f, 0, 0});
  Rig::box(spot, {1, 1, 1}, true);  // its near face is 0.3 from the player's axis
  auto& spotCalls = Rig::recorder(spot);
  rig.frames();
  ASSERT_EQ(spotCalls.calls, std::vector<std::string>{"enter Player"});

  // The ray is cast with no frame in between. From x = -5 the new radius is met at -0.2, a
  // distance of 4.8; the old one would give 4.6.
  capsule.setRadius(0.2f);
  RaycastHit hit;
  ASSERT_TRUE(w.physics().raycast({-5, 0, 0}, {1, 0, 0}, 10, &hit));
  EXPECT_NEAR(hit.distance, 4.8f, 1e-4f);
  rig.frames();
  EXPECT_EQ(spotCalls.calls, (std::vector<std::string>{"enter Player", "exit Player"}));
}

// -----------------------------------------------------------------------------------------------
// Ray casts

class RaycastTest : public PhysicsTest {
 protected:
  // The columns stand 3 m apart and no target reaches more than 1 m sideways, so a ray down one
  // column cannot touch the next. Each case is thus decided by its own row.
  void SetUp() override {
    // Columns along x, each a row of targets down +z.
    wall("Near", {0, 0, 5});
    wall("Far", {0, 0, 10});
    wall("Layer3", {3, 0, 5}).setLayer(3);
    wall("Behind3", {3, 0, 10});
    wall("Ignored", {6, 0, 5}).setLayer(kIgnoreRaycastLayer);
    wall("BehindIgnored", {6, 0, 10});
    GameObject& trigger = rig.object("Trigger", {9, 0, 5});
    Rig::box(trigger, {1, 1, 1}, true);
    wall("BehindTrigger", {9, 0, 10});
    // The body's object has no collider; the child's box 5 m ahead is its shape. A hit on it must
    // name Body, while the collider reported is the child's.
    GameObject& body = rig.object("Body", {12, 0, 0});
    Rig::body(body, true);
    GameObject& part = rig.object("Part", {12, 0, 5}, &body);
    partCollider = &Rig::box(part, {1, 1, 1});
    GameObject& ball = rig.object("Ball", {15, 0, 5});
    Rig::sphere(ball, 1);
    GameObject& pill = rig.object("Pill", {18, 0, 5});
    Rig::capsule(pill, 0.5f, 3);
    GameObject& turned = rig.object("Turned", {21, 0, 5});
    turned.setRotation(Quat::euler(0, 45, 0));
    Rig::box(turned, {1, 1, 1});
    GameObject& offset = rig.object("Offset", {24, 0, 0});
    // The object stays at z = 0 and the box is shifted by its centre, so the hit at 4.5 comes out
    // right if that offset is applied.
    Rig::box(offset, {1, 1, 1}).center = {0, 0, 5};
    rig.frames();
  }
  GameObject& wall(const std::string& name, Vec3 pos) {
    GameObject& o = rig.object(name, pos);
    Rig::box(o, {1, 1, 1});
    return o;
  }
  Collider* partCollider = nullptr;
};

TEST_F(RaycastTest, NearestHitWithinLengthOnTheMaskedLayers) {
  const Vec3 fwd{0, 0, 1};
  // The corner of the turned box is at 5 - 0.707 = 4.293. Its faces slope back at 45 degrees, so
  // 0.2 to the side the surface is 0.2 further away, at 4.493.
  const float d45 = 5 - std::sqrt(0.5f) + 0.2f;  // 0.2 off the corner of a box turned 45 degrees
  struct Case {
    const char* name;
    Vec3 origin, direction;
    float length;
    // One bit for each layer: 1u << 3 picks layer 3, and its complement every layer but that one.
    uint32_t mask;
    bool hitTriggers;
    const char* expected;  // nullptr: no hit
    // Measured along the ray in world units, whatever the length of direction. For the ray 0.6
    // above the centre of a ball of radius 1, the surface is sqrt(1 - 0.36) = 0.8 before the
    // centre, so the distance is 5 - 0.8 = 4.2 and the normal is (0, 0.6, -0.8).
    float distance;
    Vec3 normal;
  } cases[] = {
      {"nearest of two", {0, 0, 0}, fwd, 100, kDefaultRaycastLayers, true, "Near", 4.5f, {0, 0, -1}},
      {"too short", {0, 0, 0}, fwd, 4.4f, kDefaultRaycastLayers, true, nullptr, 0, {}},
      {"just long enough", {0, 0, 0}, fwd, 4.6f, kDefaultRaycastLayers, true, "Near", 4.5f, {0, 0, -1}},
      {"unnormalised direction",
       {0, 0, 0},
       {0, 0, 3},
       100,
       kDefaultRaycastLayers,
       true,
       "Near",
       4.5f,
       {0, 0, -1}},
      {"starting inside skips that box",
       {0, 0, 5},
       fwd,
       100,
       kDefaultRaycastLayers,
       true,
       "Far",
       4.5f,
       {0, 0, -1}},
      {"layer in the mask", {3, 0, 0}, fwd, 100, 1u << 3, true, "Layer3", 4.5f, {0, 0, -1}},
      {"layer not in the mask", {3, 0, 0}, fwd, 100, ~(1u << 3), true, "Behind3", 9.5f, {0, 0, -1}},
      {"ignore-raycast layer skipped by default",
       {6, 0, 0},
       fwd,
       100,
       kDefaultRaycastLayers,
       true,
       "BehindIgnored",
       9.5f,
       {0, 0, -1}},
      {"ignore-raycast layer hit with all layers",
       {6, 0, 0},
       fwd,
       100,
       kAllLayers,
       true,
       "Ignored",
       4.5f,
       {0, 0, -1}},
      {"trigger hit when queries hit triggers",
       {9, 0, 0},
       fwd,
       100,
       kDefaultRaycastLayers,
       true,
       "Trigger",
       4.5f,
       {0, 0, -1}},
      {"trigger skipped otherwise",
       {9, 0, 0},
       fwd,
       100,
       kDefaultRaycastLayers,
       false,
       "BehindTrigger",
       9.5f,
       {0, 0, -1}},
      {"child collider reports the body's object",
       {12, 0, 0},
       fwd,
       100,
       kDefaultRaycastLayers,
       true,
       "Body",
       4.5f,
       {0, 0, -1}},
      {"sphere", {15, 0, 0}, fwd, 100, kDefaultRaycastLayers, true, "Ball", 4, {0, 0, -1}},
      {"sphere off centre",
       {15, 0.6f, 0},
       fwd,
       100,
       kDefaultRaycastLayers,
       true,
       "Ball",
       5 - 0.8f,
       {0, 0.6f, -0.8f}},
      {"capsule side", {18, 0.5f, 0}, fwd, 100, kDefaultRaycastLayers, true, "Pill", 4.5f, {0, 0, -1}},
      {"capsule cap from above",
       {18, 10, 5},
       {0, -1, 0},
       100,
       kDefaultRaycastLayers,
       true,
       "Pill",
       8.5f,
       {0, 1, 0}},
      {"capsule along its axis from below",
       {18, -10, 5},
       {0, 1, 0},
       100,
       kDefaultRaycastLayers,
       true,
       "Pill",
       8.5f,
       {0, -1, 0}},
      {"turned box",
       {21.2f, 0, 0},
       fwd,
       100,
       kDefaultRaycastLayers,
       true,
       "Turned",
       d45,
       {std::sqrt(0.5f), 0, -std::sqrt(0.5f)}},
      {"centre offset in the object's frame",
       {24, 0, 0},
       fwd,
       100,
       kDefaultRaycastLayers,
       true,
       "Offset",
       4.5f,
       {0, 0, -1}},
      {"backwards misses", {0, 0, 0}, {0, 0, -1}, 100, kAllLayers, true, nullptr, 0, {}},
      {"zero direction", {0, 0, 0}, {0, 0, 0}, 100, kAllLayers, true, nullptr, 0, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one world, so the switch is set for each of them; otherwise a case would
    // inherit it from the one before.
    w.physics().queriesHitTriggers = c.hitTriggers;
    RaycastHit hit;
    bool got = w.physics().raycast(c.origin, c.direction, c.length, &hit, c.mask);
    // A case that expects no hit ends here, so the zero direction is not normalised below.
    if (!c.expected) {
      EXPECT_FALSE(got);
      continue;
    }
    ASSERT_TRUE(got);
    ASSERT_NE(hit.object, nullptr);
    EXPECT_EQ(hit.object->name(), c.expected);
    EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
    Vec3 d = c.direction.normalized();
    Vec3 point = c.origin + d * c.distance;
    EXPECT_NEAR(Vec3::distance(hit.point, point), 0, 1e-4f);
    EXPECT_NEAR(Vec3::distance(hit.normal, c.normal), 0, 1e-4f);
  }
}

TEST_F(RaycastTest, ReportsTheColliderHit) {
  RaycastHit hit;
  ASSERT_TRUE(w.physics().raycast({12, 0, 0}, {0, 0, 1}, 100, &hit));
  EXPECT_EQ(hit.collider, partCollider);
  EXPECT_EQ(hit.object, w.find("Body"));
  EXPECT_EQ(partCollider->attachedRigidbody(), w.find("Body")->component<Rigidbody>());
}

// A door swinging on its hinge is seen where it is now, by rays and by triggers.
TEST_F(PhysicsTest, MovedStaticCollidersAreSeenWhereTheyAre) {
  GameObject& hinge = rig.object("Hinge", {0, 0, 5});
  // The door's centre is half a metre from the hinge, so turning or lifting the hinge carries it
  // along. Neither object has a body: its collider has to follow a transform changed on the
  // parent.
  GameObject& door = rig.object("Door", {0.5f, 0, 5}, &hinge);
  Rig::box(door, {1, 2, 0.1f});
  // Centred on the hinge, this trigger stays in place when the hinge turns and moves only when it
  // is lifted. It reaches 0.1 to each side, so the rays at x = 0.5 and -0.5 pass it by.
  GameObject& doorway = rig.object("Doorway", {0, 0, 5}, &hinge);
  Rig::box(doorway, {0.2f, 0.2f, 0.2f}, true);
  GameObject& walker = rig.object("Walker", {0, 3, 5});
  Rig::body(walker, true);
  Rig::sphere(walker, 0.3f);
  auto& walkerCalls = Rig::recorder(walker);
  rig.frames();
  RaycastHit hit;
  ASSERT_TRUE(w.physics().raycast({0.5f, 0, 0}, {0, 0, 1}, 10, &hit));
  EXPECT_EQ(hit.object, &door);
  EXPECT_NEAR(hit.distance, 4.95f, 1e-4f);

  hinge.setRotation(Quat::euler(0, 180, 0));  // swung right round: now on the other side
  rig.frames();
  EXPECT_FALSE(w.physics().raycast({0.5f, 0, 0}, {0, 0, 1}, 10, &hit));
  ASSERT_TRUE(w.physics().raycast({-0.5f, 0, 0}, {0, 0, 1}, 10, &hit));
  EXPECT_EQ(hit.object, &door);
  EXPECT_NEAR(hit.distance, 4.95f, 1e-4f);
  EXPECT_TRUE(walkerCalls.calls.empty());

  hinge.setPosition({0, 3, 5});  // lifted: the doorway trigger comes onto the walker
  rig.frames();
  EXPECT_FALSE(w.physics().raycast({-0.5f, 0, 0}, {0, 0, 1}, 10, &hit));
  // The lifted door now overlaps the walker too, but a solid without a body against a kinematic
  // one brings no hit call, so the trigger's enter stands alone.
  EXPECT_EQ(walkerCalls.calls, std::vector<std::string>{"enter Doorway"});
}

// -----------------------------------------------------------------------------------------------
// Rigid bodies

// A ball dropped on a floor lands on it and both hear one collision enter, however the body and
// its collider are arranged.
TEST_F(PhysicsTest, FallingBodyLandsWithOneCollisionEnter) {
  enum class Layout { BodyFirst, ColliderFirst, ColliderOnChild };
  struct Case {
    const char* name;
    Layout layout;
  } cases[] = {
      {"body added before its collider", Layout::BodyFirst},
      {"collider added before the body", Layout::ColliderFirst},
      {"collider on a child object", Layout::ColliderOnChild},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    GameObject& floor = r.object("Floor", {0, 0, 0});
    auto& floorCollider = Rig::box(floor, {10, 1, 10});
    auto& floorCalls = Rig::recorder(floor);
    GameObject& ball = r.object("Ball", {0, 5, 0});
    Collider* ballCollider = nullptr;
    switch (c.layout) {
      case Layout::BodyFirst:
        Rig::body(ball, false);
        ballCollider = &Rig::sphere(ball, 0.5f);
        break;
      case Layout::ColliderFirst:
        ballCollider = &Rig::sphere(ball, 0.5f);
        Rig::body(ball, false);
        break;
      case Layout::ColliderOnChild:
        Rig::body(ball, false);
        // The shell is placed where the ball is, so all three layouts fall from the same height
        // with the same shape.
        ballCollider = &Rig::sphere(r.object("Shell", {0, 5, 0}, &ball), 0.5f);
        break;
    }
    auto& ballCalls = Rig::recorder(ball);
    // The fall takes about 0.9 s of these 3 s. The rest lets the ball settle, and shows that lying
    // on the floor brings no second hit.
    r.frames(180);

    // The floor's top is at 0.5 and the ball's radius is 0.5, so its centre comes to rest at 1.
    EXPECT_NEAR(ball.position().y, 1.0f, 0.03f);
    EXPECT_NEAR(ball.position().x, 0, 1e-3f);
    EXPECT_NEAR(ball.component<Rigidbody>()->velocity().length(), 0, 0.05f);
    ASSERT_EQ(ballCalls.calls, std::vector<std::string>{"hit Floor"});
    EXPECT_EQ(ballCalls.lastCollision.collider, &floorCollider);
    // Fell 4 m: about 8.9 m/s down when it touched.
    EXPECT_NEAR(ballCalls.lastCollision.relativeVelocity.y, -8.9f, 0.4f);
    ASSERT_EQ(floorCalls.calls, std::vector<std::string>{"hit Ball"});
    // The collider is the one that touched, on the shell in the third layout, while gameObject is
    // the body's object, Ball, in all three.
    EXPECT_EQ(floorCalls.lastCollision.collider, ballCollider);
    EXPECT_EQ(floorCalls.lastCollision.gameObject, &ball);
    // The velocity is that of the other side's opposite: the ball hears its own motion against the
    // floor, -8.9, and the floor hears the same speed with the sign turned.
    EXPECT_NEAR(floorCalls.lastCollision.relativeVelocity.y, 8.9f, 0.4f);
  }
}

// A kinematic body stays where it is put until handed to the physics; then impulses, the gravity
// switch and the kinematic flag act from the next step on.
TEST_F(PhysicsTest, KinematicFlagImpulseAndGravity) {
  GameObject& phone = rig.object("phone", {0, 10, 0});
  auto& body = Rig::body(phone, true, false);
  body.mass = 2;
  Rig::box(phone, {0.1f, 0.2f, 0.02f});
  rig.frames(60);
  EXPECT_EQ(phone.position(), (Vec3{0, 10, 0}));
  body.addImpulse({4, 0, 0});  // kinematic: ignored
  rig.frames(10);
  EXPECT_EQ(phone.position(), (Vec3{0, 10, 0}));

  body.setKinematic(false);
  body.addImpulse({4, 0, 0});
  // The impulse is divided by the mass, 4 / 2 = 2 m/s, and can be read before the next frame. With
  // no gravity, one second at that speed gives the 2 m checked below.
  EXPECT_NEAR(body.velocity().x, 2, 1e-5f);
  rig.frames(60);
  EXPECT_NEAR(phone.position().x, 2, 0.02f);
  EXPECT_NEAR(phone.position().y, 10, 1e-4f);

  body.useGravity = true;
  rig.frames(60);
  // The exact fall in one second is 4.905 m; sixty steps that each move by the velocity just
  // updated give about 4.99. The tolerance takes in both.
  EXPECT_NEAR(phone.position().y, 10 - 4.95f, 0.1f);  // half g t squared, stepped

  // The phone is moving sideways and falling fast at this moment. Made kinematic, it must stop
  // dead, so the position is compared exactly.
  body.setKinematic(true);
  Vec3 held = phone.position();
  rig.frames(10);
  EXPECT_EQ(phone.position(), held);
  phone.setPosition({0, 1, 0});
  rig.frames();
  RaycastHit hit;
  ASSERT_TRUE(w.physics().raycast({0, 5, 0}, {0, -1, 0}, 10, &hit));
  EXPECT_EQ(hit.object, &phone);
}

// The phone thrown at the neighbour: a dynamic body striking a kinematic one tells both.
TEST_F(PhysicsTest, ThrownBodyHitsKinematicBody) {
  GameObject& neighbour = rig.object("Neighbour", {0, 1, 5});
  Rig::body(neighbour, true);
  Rig::capsule(neighbour, 0.4f, 2);
  auto& neighbourCalls = Rig::recorder(neighbour);
  GameObject& phone = rig.object("phone", {0, 1, 0});
  auto& body = Rig::body(phone, false, false);
  Rig::sphere(phone, 0.1f);
  auto& phoneCalls = Rig::recorder(phone);
  rig.frames();
  body.addImpulse({0, 0, 5});
  rig.frames(90);
  EXPECT_EQ(neighbourCalls.calls, std::vector<std::string>{"hit phone"});
  EXPECT_EQ(neighbourCalls.lastCollision.gameObject, &phone);
  EXPECT_EQ(phoneCalls.calls, std::vector<std::string>{"hit Neighbour"});
  // The neighbour's near side is at 5 - 0.4 = 4.6, so a phone beyond that would have gone into or
  // through him.
  EXPECT_LT(phone.position().z, 4.6f);
  EXPECT_EQ(neighbour.position(), (Vec3{0, 1, 5}));
}

// A body at rest falls asleep; a walker bumping it or its floor going away wakes it.
TEST_F(PhysicsTest, SleepingBodiesWakeWhenTheWorldAroundThemChanges) {
  GameObject& floor = rig.object("Floor", {0, 0, 0});
  auto& floorCollider = Rig::box(floor, {10, 1, 10});
  // The crate rests at y = 1, half the floor's thickness plus half its own, and starts 1 cm above
  // that to settle by itself.
  GameObject& crate = rig.object("Crate", {0, 1.01f, 0});
  Rig::body(crate, false);
  Rig::box(crate, {1, 1, 1});
  GameObject& pusher = rig.object("Pusher", {-3, 1, 0});
  Rig::body(pusher, true);
  Rig::box(pusher, {1, 1, 1});
  rig.frames(300);
  Vec3 rest = crate.position();
  ASSERT_NEAR(rest.y, 1, 0.02f);

  // The pusher's right side is put at -0.3 while the crate's left side is at about -0.5. The 0.2
  // of overlap has to be pushed out, and a crate left asleep would not move.
  pusher.setPosition({-0.8f, 1, 0});
  rig.frames(30);
  EXPECT_GT(crate.position().x, rest.x + 0.1f);

  rig.frames(300);
  // Half a second of free fall is about 1.2 m, so the half metre asked for below leaves room for
  // the wake-up and for rubbing against the pusher.
  floorCollider.setEnabled(false);
  rig.frames(30);
  EXPECT_LT(crate.position().y, rest.y - 0.5f);
}

// Same inputs, same steps, same result, to the bit.
TEST_F(PhysicsTest, StepsAreDeterministic) {
  auto run = [](Rig& r) {
    GameObject& floor = r.object("Floor", {0, 0, 0});
    Rig::box(floor, {10, 1, 10});
    GameObject* last = nullptr;
    for (int i = 0; i < 3; ++i) {
      // The crates start at heights 1.5, 2.6 and 3.7, each a little aside and turned differently,
      // so they tumble onto one another and the comparison covers contacts between bodies, not
      // just a plain fall.
      GameObject& crate =
          r.object("Crate", {0.1f * static_cast<float>(i), 1.5f + 1.1f * static_cast<float>(i), 0});
      crate.setRotation(Quat::euler(0, 20.0f * static_cast<float>(i), 10));
      Rig::body(crate, false);
      Rig::box(crate, {1, 1, 1});
      last = &crate;
    }
    r.frames(120);
    return std::make_pair(last->position(), last->rotation());
  };
  Rig a, b;
  auto ra = run(a), rb = run(b);
  // Exact equality with no tolerance: the two worlds share nothing, so a difference in the last
  // bit already fails.
  EXPECT_EQ(ra.first, rb.first);
  EXPECT_EQ(ra.second, rb.second);
  // The last crate starts at 3.7. Without this check two worlds in which nothing moved would also
  // count as equal.
  EXPECT_LT(ra.first.y, 3.5f);  // it did fall
}

}  // namespace
}  // namespace hush
