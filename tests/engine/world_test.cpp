// The frame loop, execution order, activation, destruction, copies and kept objects.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "engine/pref_file.h"
#include "engine/scene_file.h"

#include "platform/physics.h"
#include "platform/routine.h"
#include "support/stage.h"

namespace hush {
namespace {

// Every call a component receives, in order, with the frame it came in.
std::vector<std::string>& journal() {
  // One list for the whole test program, outliving each fixture, which is why SetUp empties it.
  static std::vector<std::string> j;
  return j;
}

class FrameProbe : public Component {
  HUSH_COMPONENT(FrameProbe)
 public:
  std::string label = "p";
  // This field and the two after it give the copy test three shapes of reference: to an object, to
  // a component, and a list of objects.
  Ref<GameObject> other;
  Ref<FrameProbe> peer;
  std::vector<Ref<GameObject>> list;

  // An entry reads label.call@frame, as in "a.update@2". The frame is the world's count at the
  // time of the call, so a call made between frames carries the number of the last one run.
  void note(const std::string& what) {
    journal().push_back(label + "." + what + "@" + std::to_string(world().clock().frameCount()));
  }
  void awake() override { note("awake"); }
  void onEnable() override { note("enable"); }
  void onDisable() override { note("disable"); }
  void start() override { note("start"); }
  void update() override { note("update"); }
  void onDestroy() override { note("destroy"); }
  // Registered below as an operation, so that timed calls can reach it by name.
  void Ping() { note("ping"); }
};

HUSH_CLASS(FrameProbe, 0) {
  HUSH_FIELD(FrameProbe, label);
  HUSH_FIELD(FrameProbe, other);
  HUSH_FIELD(FrameProbe, peer);
  HUSH_FIELD(FrameProbe, list);
  HUSH_OP(FrameProbe, Ping);
}

// Runs before every FrameProbe, whatever the creation order.
class EarlyProbe : public FrameProbe {
  HUSH_COMPONENT(EarlyProbe)
};
// -50 comes before FrameProbe's 0: lower numbers run earlier.
HUSH_CLASS(EarlyProbe, -50) { c.inherit<FrameProbe>(); }

// Changes its own dying object from its callbacks, as careless game code might.
class DyingMutator : public Component {
  HUSH_COMPONENT(DyingMutator)
 public:
  // Each mode picks one callback and one kind of addition, so that a test run exercises a single
  // way of changing a dying object.
  enum Mode { ChildInOnDestroy, ComponentsInOnDestroy, ComponentsInOnDisable };
  Mode mode = ChildInOnDestroy;

  // Runs inside a callback of the object whose component list is growing, so the engine must not
  // be relying on the list's old storage at that point. The label "late" marks these probes for
  // the test to look for.
  void addProbes() {
    // Enough to make the component list move in memory.
    for (int i = 0; i < 16; ++i) gameObject().addComponent<FrameProbe>()->label = "late";
  }
  void onDisable() override {
    if (mode == ComponentsInOnDisable) addProbes();
  }
  void onDestroy() override {
    if (mode == ComponentsInOnDestroy) addProbes();
    if (mode == ChildInOnDestroy) {
      // The new child is attached to an object that is already being destroyed, after its earlier
      // children were dealt with, so the destruction must look for children again.
      GameObject& late = world().createObject("Late", &gameObject());
      late.addComponent<FrameProbe>()->label = "late";
    }
  }
};
HUSH_CLASS(DyingMutator, 0) {}

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override { journal().clear(); }
  // The label may be set after addComponent because awake comes only with the next frame. The
  // first entry therefore already carries the right name.
  FrameProbe& probe(GameObject& o, const std::string& label) {
    auto* p = o.addComponent<FrameProbe>();
    p->label = label;
    return *p;
  }
  // Hands over the entries and leaves the journal empty, so each check sees only what happened
  // since the last drain.
  std::vector<std::string> drain() { return std::exchange(journal(), {}); }
  test::Stage stage;
  World& w = stage.world();
};

// Rests after every update: it is walked only in frames something woke it for.
class Sleeper : public Component {
  HUSH_COMPONENT(Sleeper)
 public:
  std::string label = "s";
  // Notes one entry and rests again, so the number of entries equals the number of frames it was
  // woken for.
  void update() override {
    journal().push_back(label + "@" + std::to_string(world().clock().frameCount()));
    rest();
  }
  // Empty on purpose: being called is what wakes the component, whatever the operation does.
  void Ping() {}
};
HUSH_CLASS(Sleeper, 0) {
  HUSH_FIELD(Sleeper, label);
  HUSH_OP(Sleeper, Ping);
}

// A resting component leaves the frame's walk until woken: by a call, a call by name, a body in
// its trigger (all in the same frame when they come before the updates), and it keeps its place
// in the update order when it comes back.
TEST_F(WorldTest, ARestingComponentIsWalkedAgainOnlyWhenWokenAndInItsOrder) {
  // Hides the fixture's stage, so the frame numbers below count from this one. The journal is
  // still the shared one.
  test::Stage stage;
  GameObject& zone = stage.world().createObject("Zone");
  auto* box = zone.addComponent<BoxCollider>();
  box->isTrigger = true;
  box->size = {2, 2, 2};
  auto& first = *zone.addComponent<Sleeper>();
  first.label = "a";
  GameObject& other = stage.world().createObject("Other");
  auto& second = *other.addComponent<Sleeper>();
  second.label = "b";
  GameObject& walker = stage.world().createObject("Walker");
  // The zone reaches 1 from the origin and the walker's sphere 0.5 from its centre, so at 10 they
  // start well apart and no trigger wakes the zone early.
  walker.setPosition({10, 0, 0});
  walker.addComponent<Rigidbody>()->isKinematic = true;
  walker.addComponent<SphereCollider>()->radius = 0.5f;
  stage.stepFrames(1);
  EXPECT_EQ(drain(), (std::vector<std::string>{"a@1", "b@1"}));
  stage.stepFrames(3);
  EXPECT_TRUE(drain().empty()) << "both rest";
  EXPECT_TRUE(first.resting());

  // Woken in the reverse of creation order, yet a is expected before b. Both rest again in frame
  // 5, so frame 6 adds nothing.
  second.wakeUp();
  first.wakeUp();
  stage.stepFrames(2);
  EXPECT_EQ(drain(), (std::vector<std::string>{"a@5", "b@5"})) << "in creation order, once";

  stage.call("Other:Sleeper.Ping");
  stage.stepFrames(1);
  EXPECT_EQ(drain(), (std::vector<std::string>{"b@7"}));

  // Steps the frame itself, as no stepFrames follows before the check. Trigger calls come before
  // updates, so the woken sleeper still updates in frame 8.
  stage.walkInto("Walker", "Zone");
  EXPECT_EQ(drain(), (std::vector<std::string>{"a@8"})) << "woken by the trigger within the frame";
  stage.stepFrames(2);
  EXPECT_TRUE(drain().empty()) << "standing in the trigger is no new event";
}

TEST_F(WorldTest, FirstFrameWakesThenStartsThenUpdatesAndLaterFramesOnlyUpdate) {
  auto& o = w.createObject("A");
  probe(o, "a");
  stage.stepFrames(2);
  EXPECT_EQ(drain(),
            (std::vector<std::string>{"a.awake@1", "a.enable@1", "a.start@1", "a.update@1", "a.update@2"}));
}

// Within one frame: start, then the physics' trigger calls, then updates, then routines, then
// destruction.
class PhaseProbe : public FrameProbe {
  HUSH_COMPONENT(PhaseProbe)
 public:
  // The destruction asked for here waits until the frame's end, so the update of the same frame
  // still runs. The routine is started first and would resume in the next frame, which its object
  // does not live to see.
  void onTriggerEnter(Collider&) override {
    note("trigger");
    startRoutine(AfterUpdate());
    world().destroy(gameObject());
  }
  Routine AfterUpdate() {
    co_await nextFrame();
    note("never");  // the object is gone at the end of the frame
  }
  void onDestroy() override { note("destroy"); }
};
HUSH_CLASS(PhaseProbe, 0) { c.inherit<FrameProbe>(); }

TEST_F(WorldTest, OneFrameRunsStartPhysicsUpdateRoutinesThenDestruction) {
  auto& zone = w.createObject("Zone");
  zone.addComponent<BoxCollider>()->isTrigger = true;
  auto& body = w.createObject("Body");
  // Away from the zone for the first frame, so waking and starting are over, and drained, before
  // the trigger call comes in frame 2.
  body.setPosition({5, 0, 0});
  body.addComponent<BoxCollider>();
  body.addComponent<Rigidbody>()->isKinematic = true;
  auto& p = *body.addComponent<PhaseProbe>();
  p.label = "b";
  stage.stepFrames(1);
  drain();
  body.setPosition({0, 0, 0});
  // The second frame is there to catch stragglers: an update or a resumed routine in frame 3 would
  // add an entry.
  stage.stepFrames(2);
  EXPECT_EQ(drain(), (std::vector<std::string>{"b.trigger@2", "b.update@2", "b.disable@2", "b.destroy@2"}));
}

TEST_F(WorldTest, ExecutionOrderBeatsCreationOrderAndCreationOrderBreaksTies) {
  auto& o = w.createObject("A");
  // The early probe is added between two ordinary ones, so creation order alone would give first,
  // early, second.
  probe(o, "first");
  o.addComponent<EarlyProbe>()->label = "early";
  probe(o, "second");
  stage.stepFrames(1);
  std::vector<std::string> starts, updates;
  // Cuts each entry down to its label, "early.start@1" to "early", and keeps starts and updates
  // apart so that both orders can be compared.
  for (auto& e : drain()) {
    if (e.find(".start") != std::string::npos) starts.push_back(e.substr(0, e.find('.')));
    if (e.find(".update") != std::string::npos) updates.push_back(e.substr(0, e.find('.')));
  }
  EXPECT_EQ(starts, (std::vector<std::string>{"early", "first", "second"}));
  EXPECT_EQ(updates, starts);
}

TEST_F(WorldTest, SwitchedOffObjectsStartOnTheirFirstActiveFrame) {
  auto& parent = w.createObject("Parent");
  auto& child = w.createObject("Child", &parent);
  probe(child, "c");
  parent.setActive(false);
  // Under a switched-off parent not even awake runs, unlike a disabled component on an active
  // object, which does wake.
  stage.stepFrames(3);
  EXPECT_TRUE(drain().empty());
  parent.setActive(true);
  EXPECT_TRUE(child.activeInHierarchy());
  // Switching the parent on only makes the child ready. Its awake, enable and start all come in
  // frame 4, together with its first update.
  stage.stepFrames(1);
  EXPECT_EQ(drain(), (std::vector<std::string>{"c.awake@4", "c.enable@4", "c.start@4", "c.update@4"}));
  // Switching off later calls onDisable at once and stops updates; on again resumes without a
  // second start.
  parent.setActive(false);
  // Frame 5 passes without an entry. The disable before it carries 4 and the enable after it
  // carries 5, because both happen at once, between frames.
  stage.stepFrames(1);
  parent.setActive(true);
  stage.stepFrames(1);
  EXPECT_EQ(drain(), (std::vector<std::string>{"c.disable@4", "c.enable@5", "c.update@6"}));
}

TEST_F(WorldTest, DisabledComponentDoesNotStartUntilEnabled) {
  auto& o = w.createObject("A");
  auto& p = probe(o, "a");
  // Disabled before its first frame: awake still runs in frame 1, but enable, start and update do
  // not.
  p.setEnabled(false);
  stage.stepFrames(2);
  EXPECT_EQ(drain(), (std::vector<std::string>{"a.awake@1"}));
  // The enable is noted at once, while the count is still 2. Start waits for frame 3 and comes
  // just before the update.
  p.setEnabled(true);
  stage.stepFrames(1);
  EXPECT_EQ(drain(), (std::vector<std::string>{"a.enable@2", "a.start@3", "a.update@3"}));
}

TEST_F(WorldTest, DestroyWaitsForTheEndOfTheFrameAndReferencesTurnEmpty) {
  auto& a = w.createObject("A");
  auto& b = w.createObject("B", &a);
  auto& pa = probe(a, "a");
  probe(b, "b");
  // One reference each to the object, its child and its component: destroying the parent must
  // empty all three.
  Ref<GameObject> refA(&a), refB(&b);
  Ref<FrameProbe> refP(&pa);
  stage.stepFrames(1);
  drain();
  w.destroy(a);
  EXPECT_TRUE(refA);  // still there for the rest of the frame
  EXPECT_EQ(w.find("A"), &a);
  stage.stepFrames(1);
  EXPECT_FALSE(refA);
  EXPECT_FALSE(refB);
  EXPECT_FALSE(refP);
  EXPECT_EQ(w.find("A"), nullptr);
  auto j = drain();
  // Marked between frames: it updates in its last frame, then children go before parents.
  EXPECT_EQ(j, (std::vector<std::string>{"a.update@2", "b.update@2", "b.disable@2", "b.destroy@2",
                                         "a.disable@2", "a.destroy@2"}));
}

TEST_F(WorldTest, DelayedDestroyRidesGameTime) {
  auto& a = w.createObject("A");
  Ref<GameObject> ref(&a);
  // Due after 2 seconds of game time: 1.9 is too early, the 5 frozen seconds add nothing, and 0.2
  // more makes 2.1.
  w.destroy(a, 2.0f);
  stage.stepSeconds(1.9);
  EXPECT_TRUE(ref);
  stage.setTimeScale(0);
  stage.stepSeconds(5);
  EXPECT_TRUE(ref);
  stage.setTimeScale(1);
  stage.stepSeconds(0.2);
  EXPECT_FALSE(ref);
}

TEST_F(WorldTest, FindSeesOnlyActiveObjects) {
  auto& a = w.createObject("Door 1");
  EXPECT_EQ(w.find("Door 1"), &a);
  a.setActive(false);
  EXPECT_EQ(w.find("Door 1"), nullptr);
  a.setActive(true);
  // A rename must reach the lookup at once: the old name stops finding the object and the new one
  // starts to.
  a.setName("Door 2");
  EXPECT_EQ(w.find("Door 1"), nullptr);
  EXPECT_EQ(w.find("Door 2"), &a);
}

TEST_F(WorldTest, CopyRemapsReferencesInsideTheSubtreeAndKeepsOutsideOnes) {
  auto& outside = w.createObject("Outside");
  auto& tmpl = w.createObject("Template");
  auto& part = w.createObject("Part", &tmpl);
  auto& root = probe(tmpl, "root");
  auto& inner = probe(part, "inner");
  // The wiring mixes both kinds of target: Part and its probe lie inside the copied subtree,
  // Outside does not. The list holds one of each, so its entries must be judged one by one.
  root.other = Ref<GameObject>(&part);
  root.peer = Ref<FrameProbe>(&inner);
  root.list = {Ref<GameObject>(&outside), Ref<GameObject>(&part)};
  inner.other = Ref<GameObject>(&outside);
  tmpl.setLocalPosition({1, 2, 3});

  // Only the copy's root gets "(Clone)" added to its name; the part below it keeps its own. With
  // no parent given, the copy becomes a root at the same position.
  GameObject& copy = w.instantiate(tmpl);
  EXPECT_EQ(copy.name(), "Template(Clone)");
  EXPECT_EQ(copy.position(), (Vec3{1, 2, 3}));
  ASSERT_EQ(copy.children().size(), 1u);
  GameObject& copiedPart = *copy.children()[0];
  EXPECT_EQ(copiedPart.name(), "Part");
  auto* r = copy.component<FrameProbe>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->label, "root");
  EXPECT_EQ(r->other.get(), &copiedPart);
  EXPECT_EQ(r->peer.get(), copiedPart.component<FrameProbe>());
  EXPECT_EQ(r->list[0].get(), &outside);
  EXPECT_EQ(r->list[1].get(), &copiedPart);
  EXPECT_EQ(copiedPart.component<FrameProbe>()->other.get(), &outside);
  EXPECT_EQ(w.find("Template(Clone)"), &copy);
}

TEST_F(WorldTest, CopyUnderItselfOrADescendantCopiesTheSubtreeAsItWas) {
  // 0 hangs the copy under the template itself, 1 under its child and 2 under its grandchild.
  for (int depth : {0, 1, 2}) {
    SCOPED_TRACE("under the template's level " + std::to_string(depth));
    auto& tmpl = w.createObject("Template");
    auto& part = w.createObject("Part", &tmpl);
    auto& leaf = w.createObject("Leaf", &part);
    probe(tmpl, "root").other = Ref<GameObject>(&part);
    GameObject* parent = depth == 0 ? &tmpl : depth == 1 ? &part : &leaf;

    GameObject& copy = w.instantiate(tmpl, parent);  // recursed until the stack overflowed
    EXPECT_EQ(copy.parent(), parent);
    // Exactly one child at each level, as in the template before the call. If the copy took itself
    // in, it would show up as a second child or below the copied leaf.
    ASSERT_EQ(copy.children().size(), 1u);
    GameObject& copiedPart = *copy.children()[0];
    ASSERT_EQ(copiedPart.children().size(), 1u);
    EXPECT_TRUE(copiedPart.children()[0]->children().empty());
    EXPECT_EQ(copy.component<FrameProbe>()->other.get(), &copiedPart);
    // The copy hangs inside the template, so destroying the template takes it along. This also
    // clears the world for the next depth.
    w.destroy(tmpl);
    stage.stepFrames(1);
    EXPECT_TRUE(w.roots().empty());
    drain();
  }
}

TEST_F(WorldTest, WhatADyingObjectsCallbacksAddGoesWithIt) {
  for (auto mode : {DyingMutator::ChildInOnDestroy, DyingMutator::ComponentsInOnDestroy,
                    DyingMutator::ComponentsInOnDisable}) {
    SCOPED_TRACE(mode);
    auto& parent = w.createObject("Parent");
    w.createObject("Child", &parent);
    parent.addComponent<DyingMutator>()->mode = mode;
    // Added after the mutator, so the component list has a further entry to walk once the mutator
    // has changed it.
    probe(parent, "p");
    stage.stepFrames(1);
    drain();
    w.destroy(parent);
    // The first frame destroys the parent. The second would wake anything that outlived it, and
    // the journal would show that.
    stage.stepFrames(2);
    // A survivor would point at its freed parent, or a component at its freed object.
    EXPECT_EQ(w.find("Late"), nullptr);
    EXPECT_TRUE(w.roots().empty());
    EXPECT_TRUE(w.componentsOfClass("FrameProbe").empty());
    auto calls = drain();
    // rfind from position 0 tests whether an entry begins with "late.". None may: probes added to
    // a dying object never wake, and so get no disable or destroy call either.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](auto& c) { return c.rfind("late.", 0) == 0; }), 0);
  }
}

TEST_F(WorldTest, CopyOfASwitchedOffTemplateStaysOff) {
  auto& tmpl = w.createObject("Fade");
  probe(tmpl, "t");
  tmpl.setActive(false);
  // The template stays off, so the single set of entries below belongs to the copy alone, although
  // both probes carry the label "t".
  GameObject& copy = w.instantiate(tmpl);
  EXPECT_FALSE(copy.activeSelf());
  copy.setActive(true);
  stage.stepFrames(1);
  EXPECT_EQ(drain(), (std::vector<std::string>{"t.awake@1", "t.enable@1", "t.start@1", "t.update@1"}));
}

TEST_F(WorldTest, TimedCallsRunByNameOnGameTimeAndCanBeCancelled) {
  stage.setStep(1.0 / 64);  // exact in binary, so due times land on frames exactly
  auto& o = w.createObject("A");
  auto& p = probe(o, "a");
  stage.stepFrames(1);
  drain();
  // At 1/64 of a second per frame, 0.25 seconds are 16 frames of running game time. The 64 frozen
  // frames in between do not count, so the call comes at 65 + 16 = 81.
  p.invoke("Ping", 0.25f);
  EXPECT_TRUE(p.isInvoking("Ping"));
  stage.setTimeScale(0);
  stage.stepSeconds(1);
  EXPECT_TRUE(p.isInvoking("Ping"));
  stage.setTimeScale(1);
  stage.stepSeconds(0.3);
  EXPECT_FALSE(p.isInvoking("Ping"));
  auto j = drain();
  // Frames 2-65 were frozen; 0.25 s of game time later is frame 81.
  EXPECT_EQ(std::count(j.begin(), j.end(), "a.ping@81"), 1);

  p.invoke("Ping", 0.1f);
  p.cancelInvoke("Ping");
  EXPECT_FALSE(p.isInvoking("Ping"));
  // Well past the 0.1 seconds at which the cancelled call was due.
  stage.stepSeconds(0.5);
  for (auto& e : drain()) EXPECT_EQ(e.find("ping"), std::string::npos) << e;

  stage.expectError("no operation 'Pong'");
  // An unknown name is reported and leaves nothing pending, even with no delay.
  p.invoke("Pong", 0);
  EXPECT_FALSE(p.isInvoking("Pong"));
}

TEST_F(WorldTest, KeptObjectsSurviveLoadsAndTheRestGoes) {
  stage.loadJson(R"({"objects": [{"name": "Music"}, {"name": "Level"}]})", "First");
  w.keepAcrossLoads(*w.find("Music"));
  // Taken before the second load, because afterwards Level can no longer be found by name.
  Ref<GameObject> music(w.find("Music")), level(w.find("Level"));
  stage.loadJson(R"({"objects": [{"name": "Menu"}]})", "Second");
  EXPECT_TRUE(music);
  EXPECT_FALSE(level);
  EXPECT_NE(w.find("Menu"), nullptr);
  EXPECT_EQ(w.scenes().activeScene(), "Second");
}

TEST_F(WorldTest, ObjectsMarkedForDestructionMayGoWithTheSceneFirst) {
  stage.loadJson(R"({"objects": [{"name": "Old", "children": [{"name": "Child"}]}]})", "First");
  auto& child = *w.find("Child");
  auto& p = probe(child, "c");
  // Three overlapping requests: a component, the object holding it, and that object's parent.
  // Freeing Old covers them all, so the queue must cope with entries that have already gone.
  w.destroy(p);
  w.destroy(child);
  w.destroy(*w.find("Old"));
  stage.host().addInlineScene("Next", R"({"objects": [{"name": "New"}]})");
  w.scenes().load("Next");
  stage.stepFrames(1);  // the load frees them at the frame's start, before the queue is flushed
  EXPECT_EQ(w.find("Old"), nullptr);
  EXPECT_NE(w.find("New"), nullptr);
}

TEST_F(WorldTest, BackgroundLoadReportsDoneInTheFrameTheSceneArrives) {
  stage.loadJson(R"({"objects": [{"name": "Old"}]})", "First");
  stage.host().addInlineScene("Next", R"({"objects": [{"name": "New"}]})");
  // The returned handle is what a caller polls. Nothing changes yet: Old stays in place until the
  // next frame swaps the scenes and sets isDone together.
  auto op = w.scenes().loadAsync("Next");
  EXPECT_FALSE(op->isDone);
  EXPECT_NE(w.find("Old"), nullptr);
  stage.stepFrames(1);
  ASSERT_TRUE(op->isDone);
  EXPECT_FALSE(op->failed);
  EXPECT_NE(w.find("New"), nullptr);
  EXPECT_EQ(w.find("Old"), nullptr);
}

// Reads "Slow" only once the test lets it, as a disk that stalls would.
class StallingScenes final : public SceneSource {
 public:
  // Only "Slow" waits for release(); other names parse at once. Every name gives the same object,
  // so the test tells the scenes apart by the active scene's name.
  std::shared_ptr<const SceneData> read(const std::string& scene, std::string* error) const override {
    if (scene == "Slow") go_.wait();
    return SceneFiles::parse(R"({"objects": [{"name": "Arrived"}]})", scene, error);
  }
  void build(World& world, const SceneData& data) const override { files_.build(world, data); }
  // May be called once: a second set_value on the same promise throws.
  void release() { open_.set_value(); }

 private:
  std::promise<void> open_;
  // Made from open_, so it must be declared after it. A shared future can be waited on from a
  // const method and by more than one reader.
  std::shared_future<void> go_ = open_.get_future().share();
  SceneFiles files_{""};
};

TEST(WorldLoading, ABackgroundLoadNeverHoldsAFrame) {
  MemoryPrefs prefs;
  RecordingAppServices app;
  StallingScenes scenes;
  // Declared after the services it points to, so it is destroyed before them.
  World w(World::Services{&prefs, &app, &scenes});
  auto op = w.scenes().loadAsync("Slow");
  auto quick = w.scenes().loadAsync("Quick");     // asked later: arrives later
  for (int i = 0; i < 30; ++i) w.step(1.0 / 60);  // each frame would wait for the stalled read
  // EXPECT and not ASSERT, so that a failure still goes on to release(), without which the read of
  // "Slow" stays blocked.
  EXPECT_FALSE(op->isDone);
  EXPECT_FALSE(quick->isDone);
  EXPECT_EQ(w.clock().frameCount(), 30u);
  scenes.release();
  // The limit makes a load that never arrives fail the test instead of hanging it. The yield gives
  // the reading thread a chance to run between frames.
  for (int i = 0; i < 100000 && !quick->isDone; ++i) {
    w.step(1.0 / 60);
    std::this_thread::yield();
  }
  ASSERT_TRUE(op->isDone);
  ASSERT_TRUE(quick->isDone);
  // "Quick" needs no wait but was asked for second, so it arrives after "Slow" and ends up active.
  EXPECT_EQ(w.scenes().activeScene(), "Quick");
  EXPECT_NE(w.find("Arrived"), nullptr);
}

TEST_F(WorldTest, AFailedLoadKeepsTheCurrentSceneAndSaysWhy) {
  stage.loadJson(R"({"objects": [{"name": "Old"}]})", "First");
  stage.expectError("scene load failed: Nowhere");
  w.scenes().load("Nowhere");
  // The load is tried in this frame and fails. Old must not have been given up before the new
  // scene was known to be readable.
  stage.stepFrames(1);
  EXPECT_NE(w.find("Old"), nullptr);
  EXPECT_EQ(w.scenes().activeScene(), "First");
}

TEST_F(WorldTest, TransformsComposeThroughParents) {
  auto& p = w.createObject("P");
  auto& c = w.createObject("C", &p);
  p.setPosition({10, 0, 0});
  p.setRotation(Quat::euler(0, 90, 0));
  c.setLocalPosition({0, 0, 1});  // one metre ahead of a parent facing +X
  Vec3 at = c.position();
  EXPECT_NEAR(at.x, 11, 1e-5);
  EXPECT_NEAR(at.z, 0, 1e-5);
  c.setPosition({10, 0, -2});
  EXPECT_NEAR(c.localPosition().x, 2, 1e-5);  // the parent's right (+X) faces world -Z
  // Turning about the own X axis keeps Y and Z turns.
  auto& b = w.createObject("Body");
  b.setLocalEulerAngles({0, 30, 0});
  // -90 reads back as 270, as angles are reported from 0 up to 360. Looking straight up is where Y
  // and Z turns blend into each other, so the 30 survives only if the Y turn is kept apart.
  b.rotate({-90, 0, 0});
  Vec3 e = b.localEulerAngles();
  EXPECT_NEAR(e.x, 270, 1e-3);
  EXPECT_NEAR(e.y, 30, 1e-3);
}

}  // namespace
}  // namespace hush

namespace hush {
namespace {

// A parent's scale spaces out its children, both ways: reading a child's world position and
// putting it at one.
TEST(Transform, AParentsScaleSpacesOutItsChildren) {
  test::Stage stage;
  World& w = stage.world();
  GameObject& track = w.createObject("Track");
  track.setPosition({-8, 0, 16});
  track.setLocalEulerAngles({0, 90, 0});
  track.setLocalScale({0.01f, 1, 1});
  GameObject& lid = w.createObject("Lid", &track);
  // 40 along the track's X, scaled by 0.01, is 0.4. The 90 degree turn points that axis at world
  // -Z, so the lid lands at z = 16 - 0.4.
  lid.setLocalPosition({40, 0.25f, 0});
  Vec3 p = lid.position();
  EXPECT_NEAR(p.x, -8, 1e-4);
  EXPECT_NEAR(p.y, 0.25f, 1e-4);
  EXPECT_NEAR(p.z, 16 - 0.4f, 1e-4);
  // The way back divides by the scale: 2.2 / 0.01 = 220 along the track's own X.
  lid.setPosition({-8, 0.25f, 16 - 2.2f});
  EXPECT_NEAR(lid.localPosition().x, 220, 1e-3);
  EXPECT_NEAR(lid.localPosition().z, 0, 1e-4);
  // The lid keeps its local 220 when the scale changes, so its world z moves to 16 - 220 = -204.
  track.setLocalScale({1, 1, 1});
  EXPECT_NEAR(lid.position().z, 16 - 220, 1e-2);
}

// World poses are kept between changes: one read before a change up the chain must not be what a
// read after it sees. The expected pose is composed from the local values, link by link.
TEST(Transform, AWorldPoseReadOnceFollowsEveryChangeAboveIt) {
  // Recomputes the pose from local values alone, with no use of position() or rotation(), so it
  // cannot repeat a stale world pose.
  auto composed = [](const GameObject& o) {
    std::vector<const GameObject*> chain;
    for (const GameObject* a = &o; a; a = a->parent()) chain.push_back(a);
    Vec3 pos;
    Quat rot;
    Vec3 scale{1, 1, 1};
    // From the root down: each link's offset is stretched and turned by what lies above it, and
    // only then are its own turn and scale added for the links below.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      Vec3 l = (*it)->localPosition();
      pos = pos + rot * Vec3{l.x * scale.x, l.y * scale.y, l.z * scale.z};
      rot = rot * (*it)->localRotation();
      Vec3 s = (*it)->localScale();
      scale = {scale.x * s.x, scale.y * s.y, scale.z * s.z};
    }
    return std::make_pair(pos, rot);
  };
  struct Case {
    const char* name;
    // The three objects come as parameters because every case gets a new set; a case uses the ones
    // it needs.
    void (*change)(GameObject& top, GameObject& middle, GameObject& other);
  } cases[] = {
      {"the top moved",
       [](GameObject& t, GameObject&, GameObject&) {
         t.setPosition({3, 0, -1});
       }},
      {"the top turned",
       [](GameObject& t, GameObject&, GameObject&) {
         t.rotate({0, 45, 0});
       }},
      {"the top scaled",
       [](GameObject& t, GameObject&, GameObject&) {
         // With the top turned by 90 degrees, the middle's 2 along X becomes 4 towards world -Z
         // and the leaf's 1 along Z becomes 3 towards +X. The leaf goes from (2, 2, 1) to (4, 2,
         // -1).
         t.setLocalScale({2, 1, 3});
       }},
      {"the middle moved locally",
       [](GameObject&, GameObject& m, GameObject&) {
         m.setLocalPosition({0, 1, 0});
       }},
      {"the middle turned about an axis",
       [](GameObject&, GameObject& m, GameObject&) {
         m.rotateAround({1, 0, 0}, 30);
       }},
      {"the middle hung elsewhere, world pose kept",
       [](GameObject&, GameObject& m, GameObject& o) { m.setParent(&o); }},
      {"the middle hung elsewhere, local pose kept",
       [](GameObject&, GameObject& m, GameObject& o) { m.setParent(&o, false); }},
      {"the middle let go", [](GameObject&, GameObject& m, GameObject&) { m.setParent(nullptr, false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new stage for each case, so one change does not carry over into the next.
    test::Stage stage;
    World& w = stage.world();
    GameObject& top = w.createObject("Top");
    top.setPosition({1, 2, 3});
    top.setLocalEulerAngles({0, 90, 0});
    GameObject& middle = w.createObject("Middle", &top);
    middle.setLocalPosition({2, 0, 0});
    GameObject& leaf = w.createObject("Leaf", &middle);
    leaf.setLocalPosition({0, 0, 1});
    leaf.setLocalEulerAngles({10, 0, 0});
    GameObject& other = w.createObject("Other");
    // Placed and turned differently from Top, so that hanging the middle here changes its world
    // pose or its local one, depending on which is kept.
    other.setPosition({-5, 0, 5});
    other.setLocalEulerAngles({0, -30, 0});
    (void)leaf.position(), (void)leaf.rotation(), (void)middle.position();
    c.change(top, middle, other);
    // Composed after the change, so the leaf's world pose is held against the new local values and
    // the new parents.
    auto [pos, rot] = composed(leaf);
    EXPECT_NEAR(Vec3::distance(leaf.position(), pos), 0, 1e-4);
    EXPECT_NEAR(Quat::angle(leaf.rotation(), rot), 0, 1e-2);
  }
}

}  // namespace
}  // namespace hush
