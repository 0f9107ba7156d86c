/*
 * Tests the way from JSON text to scene data to live objects in a World. Text enters through
 * SceneFiles::parse, parseText or read, which give either data or null with an error that starts
 * with the file and the place of the fault; files.build then turns good data into objects. Probe
 * components registered here give the loader fields and operations to fill, bind and refuse. Tests
 * that need files write them to folders named after the process id and remove them afterwards. The
 * last part finds the scenes in the source tree and loads and builds each as a test of its own.
 */
#include "engine/scene_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/scene_data.h"
#include "engine/scene_document.h"
#include "engine/scene_reader.h"
#include "platform/rendering.h"
#include "platform/world.h"

namespace hush {
namespace {

// Has no fields, so it serves as something to refer to by class and as a class on which a field
// name has to be refused.
class SceneMarker : public Component {
  HUSH_COMPONENT(SceneMarker)
};

// Lets the round trip check that a reference declared for a base class accepts an object that
// carries only the derived one.
class SceneMarkerChild : public SceneMarker {
  HUSH_COMPONENT(SceneMarkerChild)
};

// A component with a field of every kind the loader knows, scalar and array.
class SceneProbe : public Component {
  HUSH_COMPONENT(SceneProbe)
 public:
  bool flag = false;
  // Not zero, so a field the file leaves out can be told from one that was reset: the Door's probe
  // gives no count and must still hold 7.
  int32_t count = 7;
  float speed = 0;
  std::string label = "default";
  Vec3 offset;
  Color tint;
  Ref<GameObject> target;
  Ref<SceneMarker> marker;
  Asset<const AudioClip> clip;
  Asset<const Picture> picture;
  Asset<Texture> texture;
  Asset<const Material> material;
  Binding click;
  std::vector<int32_t> counts;
  std::vector<Ref<GameObject>> targets;
  std::vector<Ref<SceneMarker>> markers;
  std::vector<Asset<const AudioClip>> clips;
  std::vector<Binding> clicks;

  // One operation for each kind of argument: none, bool, integer, float and string. The bodies are
  // empty because the tests look only at how a binding is read and whether its argument fits.
  void Ping() {}
  void SetFlag(bool) {}
  void SetCount(int32_t) {}
  void SetSpeed(float) {}
  void Say(std::string) {}

  // Keeps what the field held at wake-up, which shows whether the file's values were in place by
  // then.
  void awake() override { countAtAwake = count; }
  // Neither the default 7 nor the count in the file, so a wake-up that never ran shows up as -1.
  int32_t countAtAwake = -1;
};

class SceneProbeChild : public SceneProbe {
  HUSH_COMPONENT(SceneProbeChild)
};

// The names given here are the keys a scene file may use, and their order shows in the
// unknown-field message, which lists "flag, count," first. A member added to the class without a
// line here can't be set from a file.
HUSH_CLASS(SceneProbe, 0) {
  HUSH_FIELD(SceneProbe, flag);
  HUSH_FIELD(SceneProbe, count);
  HUSH_FIELD(SceneProbe, speed);
  HUSH_FIELD(SceneProbe, label);
  HUSH_FIELD(SceneProbe, offset);
  HUSH_FIELD(SceneProbe, tint);
  HUSH_FIELD(SceneProbe, target);
  HUSH_FIELD(SceneProbe, marker);
  HUSH_FIELD(SceneProbe, clip);
  HUSH_FIELD(SceneProbe, picture);
  HUSH_FIELD(SceneProbe, texture);
  HUSH_FIELD(SceneProbe, material);
  HUSH_FIELD(SceneProbe, click);
  HUSH_FIELD(SceneProbe, counts);
  HUSH_FIELD(SceneProbe, targets);
  HUSH_FIELD(SceneProbe, markers);
  HUSH_FIELD(SceneProbe, clips);
  HUSH_FIELD(SceneProbe, clicks);
  // A binding finds an operation by this name, and the parameter type decides which JSON argument
  // is accepted.
  HUSH_OP(SceneProbe, Ping);
  HUSH_OP(SceneProbe, SetFlag);
  HUSH_OP(SceneProbe, SetCount);
  HUSH_OP(SceneProbe, SetSpeed);
  HUSH_OP(SceneProbe, Say);
}

// Inheriting brings the fields and the operations along: the Door entry sets "label" and a binding
// calls "Say" on this class, though both are registered only on SceneProbe.
HUSH_CLASS(SceneProbeChild, 0) { c.inherit<SceneProbe>(); }

// The empty body still makes the name known to the loader. Without it "SceneMarker" would be
// refused as an unknown class.
HUSH_CLASS(SceneMarker, 0) {}

HUSH_CLASS(SceneMarkerChild, 0) { c.inherit<SceneMarker>(); }

// Holds the values in a map, so each test starts with no saved values and leaves nothing on disk.
class MemoryPrefs : public Prefs {
 public:
  int32_t getInt(std::string_view key, int32_t d) const override {
    // The key is copied into a string because this map's default ordering has no lookup by
    // string_view.
    auto it = values_.find(std::string(key));
    return it == values_.end() ? d : it->second;
  }
  void setInt(std::string_view key, int32_t v) override { values_[std::string(key)] = v; }
  bool hasKey(std::string_view key) const override { return values_.count(std::string(key)) > 0; }
  bool save() override { return true; }

 private:
  std::map<std::string, int32_t> values_;
};

// The order of the members matters: the world is given pointers to prefs and app, so both have to
// be built before it and destroyed after it.
struct SceneFileTest : ::testing::Test {
  MemoryPrefs prefs;
  RecordingAppServices app;
  World world{World::Services{&prefs, &app, nullptr}};
  SceneFiles files{""};

  // A failed ASSERT returns from this helper only, not from the test that called it. A test that
  // goes on to follow pointers into the world has to check HasFailure() first.
  void build(std::string_view json) {
    std::string error;
    auto data = SceneFiles::parse(json, "test.json", &error);
    ASSERT_TRUE(data) << error;
    files.build(world, *data);
  }
  // Gives the first root of that name, or null if there is none. Roots may share a name, so later
  // ones can't be reached this way.
  GameObject* root(std::string_view name) {
    for (auto* r : world.roots())
      if (r->name() == name) return r;
    return nullptr;
  }
};

TEST_F(SceneFileTest, EveryFieldKindObjectSettingAndReferenceRoundTrips) {
  // Manager refers forward to Room/Door, whose first component is of another class, and whose
  // SceneMarkerChild must satisfy a SceneMarker reference. The two Waypoints share a name but no
  // path goes through them.
  build(R"({
    "assets": {
      "clips": {"die": {"length": 1.5}, "step": {"length": 0.25}},
      "pictures": {"page1": {"width": 512, "height": 256}},
      "textures": {"wall": {"width": 64, "height": 32, "wrapMode": "clamp"}},
      "materials": {"glow": {"color": [1, 1, 0]}}
    },
    "objects": [
      {"name": "Manager", "tag": "GameController", "layer": 5,
       "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
       "components": [
         {"class": "SceneMarker"},
         {"class": "SceneProbe", "flag": true, "count": -2147483648, "speed": 2.5, "label": "a \"quoted\" é",
          "offset": [1, -2, 3.5], "tint": [0.5, 0.25, 0], "target": "Room/Door", "marker": "Room/Door",
          "clip": "die", "picture": "page1", "texture": "wall", "material": "glow",
          "click": {"target": "Room/Door", "class": "SceneProbeChild", "operation": "Say", "argument": "hi"},
          "counts": [1, 2.0, 2147483647], "targets": ["Room", null, "Manager"], "markers": [null, "Manager"],
          "clips": ["die", "step", "die", null],
          "clicks": [{"target": "Manager", "class": "SceneProbe", "operation": "Ping"},
                     {"target": "Manager", "class": "SceneProbe", "operation": "SetFlag", "argument": true},
                     {"target": "Manager", "class": "SceneProbe", "operation": "SetCount", "argument": 4},
                     {"target": "Manager", "class": "SceneProbe", "operation": "SetSpeed", "argument": 0.5}]}
       ]},
      {"name": "Room", "active": false, "children": [
        {"name": "Door", "components": [{"class": "SceneProbeChild", "enabled": false, "label": "door"},
                                        {"class": "SceneMarkerChild"}]},
        {"name": "Waypoint"}, {"name": "Waypoint", "position": [0, 0, 1]}
      ]}
    ]})");
  // Stops here when build() refused the text. The lines below would otherwise work on a world
  // without these objects.
  ASSERT_FALSE(HasFailure());

  GameObject* manager = root("Manager");
  GameObject* room = root("Room");
  ASSERT_TRUE(manager && room);
  ASSERT_EQ(room->children().size(), 3u);
  // Children are taken by index, as in the file, because the two Waypoints can't be told apart by
  // name. The second one is known by its position.
  GameObject* door = room->children()[0];
  EXPECT_EQ(door->name(), "Door");
  EXPECT_EQ(door->parent(), room);
  EXPECT_EQ(room->children()[2]->localPosition(), Vec3(0, 0, 1));

  EXPECT_EQ(manager->tag(), "GameController");
  EXPECT_EQ(manager->layer(), 5);
  EXPECT_EQ(manager->localPosition(), Vec3(1, 2, 3));
  EXPECT_NEAR(manager->localEulerAngles().y, 90, 1e-3);
  EXPECT_EQ(manager->localScale(), Vec3(2, 2, 2));
  EXPECT_TRUE(manager->activeSelf());
  // Switching Room off leaves the Door's own flag on but makes it inactive in the hierarchy, so
  // the loader must keep the two apart.
  EXPECT_FALSE(room->activeSelf());
  EXPECT_TRUE(door->activeSelf());
  EXPECT_FALSE(door->activeInHierarchy());
  EXPECT_EQ(room->tag(), "Untagged");

  // Components in file order, with their own enabled flags; unset fields keep the code's defaults.
  ASSERT_EQ(manager->allComponents().size(), 2u);
  EXPECT_EQ(manager->allComponents()[0]->classInfo().name, "SceneMarker");
  auto* p = dynamic_cast<SceneProbe*>(manager->allComponents()[1].get());
  ASSERT_TRUE(p);
  auto* child = door->component<SceneProbeChild>();
  ASSERT_TRUE(child);
  EXPECT_FALSE(child->enabled());
  EXPECT_EQ(child->label, "door");
  // The entry sets only "enabled" and "label", so count keeps the 7 from the class.
  EXPECT_EQ(child->count, 7);

  EXPECT_TRUE(p->flag);
  // The lowest 32-bit integer must arrive exactly. "counts" holds the highest, 2147483647, so both
  // ends of the range are covered.
  EXPECT_EQ(p->count, INT32_MIN);
  EXPECT_EQ(p->speed, 2.5f);
  EXPECT_EQ(p->label, "a \"quoted\" é");
  EXPECT_EQ(p->offset, Vec3(1, -2, 3.5f));
  // The file gives three numbers; a colour without a fourth gets alpha 1.
  EXPECT_EQ(p->tint, (Color{0.5f, 0.25f, 0, 1}));
  EXPECT_EQ(p->target.get(), door);
  // The Door's first component is a SceneProbeChild, so the loader can't simply take the first
  // one. It has to search for a component that is a SceneMarker, and the derived SceneMarkerChild
  // counts.
  EXPECT_EQ(p->marker.get(), door->component<SceneMarkerChild>());
  EXPECT_TRUE(p->marker);

  ASSERT_TRUE(p->clip && p->picture && p->texture && p->material);
  EXPECT_EQ(p->clip->name, "die");
  EXPECT_EQ(p->clip->length, 1.5f);
  EXPECT_EQ(p->picture->width, 512);
  EXPECT_EQ(p->picture->height, 256);
  EXPECT_EQ(p->texture->width(), 64);
  EXPECT_EQ(p->texture->wrapMode(), WrapMode::Clamp);
  EXPECT_EQ(p->material->color(), (Color{1, 1, 0, 1}));
  // One instance per name per load.
  ASSERT_EQ(p->clips.size(), 4u);
  // Two handles are equal when they point to the same instance, so "die" used as a field and twice
  // in the list has to be one clip. The null in the list stays as an empty entry and keeps its
  // place.
  EXPECT_EQ(p->clips[0], p->clip);
  EXPECT_EQ(p->clips[2], p->clip);
  EXPECT_EQ(p->clips[1]->name, "step");
  EXPECT_FALSE(p->clips[3]);

  // 2.0 is taken as the integer 2 because it is whole. 1.5 is refused, as the table of field
  // refusals shows.
  EXPECT_EQ(p->counts, (std::vector<int32_t>{1, 2, INT32_MAX}));
  ASSERT_EQ(p->targets.size(), 3u);
  EXPECT_EQ(p->targets[0].get(), room);
  EXPECT_FALSE(p->targets[1]);
  EXPECT_EQ(p->targets[2].get(), manager);
  ASSERT_EQ(p->markers.size(), 2u);
  EXPECT_FALSE(p->markers[0]);
  EXPECT_EQ(p->markers[1].get(), manager->component<SceneMarker>());

  EXPECT_EQ(p->click.target.get(), door);
  EXPECT_EQ(p->click.className, "SceneProbeChild");
  EXPECT_EQ(p->click.operation, "Say");
  EXPECT_EQ(p->click.argument, Arg(std::string("hi")));
  ASSERT_EQ(p->clicks.size(), 4u);
  EXPECT_EQ(p->clicks[0].argument, Arg());
  EXPECT_EQ(p->clicks[1].argument, Arg(true));
  // The file says 4 and the binding holds the number 4.0, even though SetCount takes an integer.
  // Whether a number is whole is checked against the operation while the scene is parsed.
  EXPECT_EQ(p->clicks[2].argument, Arg(4.0));
  EXPECT_EQ(p->clicks[3].argument, Arg(0.5));
  EXPECT_EQ(p->clicks[3].target.get(), manager);

  // Fields are in place before the world wakes the objects.
  world.step(1.0 / 60);
  // The step wakes the objects. Reading the lowest integer here, and not 7 or -1, proves that
  // awake ran and found the file's value.
  EXPECT_EQ(p->countAtAwake, INT32_MIN);
}

TEST_F(SceneFileTest, EachBuildHasItsOwnAssets) {
  // A texture is written to at run time: a reload must not see the last load's pixels.
  const char* scene = R"({"assets": {"textures": {"t": {"width": 2, "height": 2}}},
                          "objects": [{"name": "A", "components": [{"class": "SceneProbe", "texture": "t"}]}]})";
  std::string error;
  auto data = SceneFiles::parse(scene, "test.json", &error);
  ASSERT_TRUE(data) << error;
  // The parsed data is only read by a build, so it can be used again. Building doesn't clear the
  // world either: the second call adds a second "A".
  files.build(world, *data);
  files.build(world, *data);
  auto roots = world.roots();
  ASSERT_EQ(roots.size(), 2u);
  auto* a = roots[0]->component<SceneProbe>();
  auto* b = roots[1]->component<SceneProbe>();
  ASSERT_TRUE(a && b && a->texture && b->texture);
  // Both textures have the same name and size, so they differ only as instances, which is what
  // this compares.
  EXPECT_NE(a->texture, b->texture);
}

// The message is compared as a prefix, so an entry may stop before wording that comes from the
// JSON library or before a long list.
struct Refusal {
  const char* what;
  const char* json;
  const char* message;  // the start of the expected error
};

// Objects "A" (a SceneMarker and a SceneProbe) and "A/B" (no components), with `probe` spliced
// into the SceneProbe entry.
std::string withProbe(const std::string& probe) {
  // The text goes in after a comma, so `probe` must hold at least one member and no comma of its
  // own at either end. B has no components, which gives the cases about a missing component a
  // target.
  return R"({"assets": {"clips": {"die": {"length": 1}}, "materials": {"glow": {}}},
             "objects": [{"name": "A", "components": [{"class": "SceneMarker"}, {"class": "SceneProbe", )" +
         probe + R"(}], "children": [{"name": "B"}]}]})";
}

// Has to stand above kRefusals, which keeps a pointer into it: globals of one file are initialised
// from top to bottom, and the string lives as long as the table.
const std::string kDeep = std::string(600, '[') + std::string(600, ']');

// An object is named by its path of names, such as A/B, once those names are known to be good. One
// without a usable name is given by its index: objects[0], or A/children[0] for the name with a
// slash.
const Refusal kRefusals[] = {
    {"malformed JSON", "{\"objects\": [\n  {\"name\": \"A\",, }]}",
     "test.json: malformed JSON: parse error at line 2"},
    {"not an object", "[]", "test.json: a scene is a JSON object"},
    {"objects missing", "{}", "test.json: objects: missing"},
    {"objects not an array", R"({"objects": {"name": "A"}})", "test.json: objects: expected an array"},
    {"unknown top-level key", R"({"objects": [], "asets": {}})", "test.json: unknown key 'asets'"},
    {"object without a name", R"({"objects": [{"tag": "x"}]})", "test.json: objects[0]: name: missing"},
    {"name with a slash", R"({"objects": [{"name": "A", "children": [{"name": "B/C"}]}]})",
     "test.json: A/children[0]: name: 'B/C' contains '/'"},
    {"unknown object key", R"({"objects": [{"name": "A", "positon": [0, 0, 0]}]})",
     "test.json: A: unknown key 'positon'"},
    {"duplicate key", R"({"objects": [{"name": "A", "active": true, "active": false}]})",
     "test.json: A: duplicate key 'active'"},
    {"layer out of range", R"({"objects": [{"name": "A", "layer": 32}]})",
     "test.json: A: layer: expected an integer from 0 to 31"},
    {"unknown class",
     R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"class": "Nope"}]}]}]})",
     "test.json: A/B: components[0]: unknown class 'Nope'"},
    {"clip without length", R"({"assets": {"clips": {"die": {}}}, "objects": []})",
     "test.json: assets.clips.die: length: missing"},
    {"enabled not a bool",
     R"({"objects": [{"name": "A", "components": [{"class": "SceneProbe", "enabled": 1}]}]})",
     "test.json: A: SceneProbe.enabled: expected true or false"},
    // Where a refusal comes from the JSON itself, the place is the keys and indices leading to it.
    {"number beyond a double", R"({"objects": [{"name": "A", "position": [0, 1e400, 0]}]})",
     "test.json: objects[0].position[1]: number out of range (1e400)"},
    {"number beyond a double in a field",
     R"({"objects": [{"name": "A", "components": [{"class": "SceneProbe", "count": -1e400}]}]})",
     "test.json: objects[0].components[0].count: number out of range (-1e400)"},
    {"control character in a key", R"({"objects": [{"name": "A", "\u0001": "A"}]})",
     "test.json: objects[0]: key '\\x01' holds a control character"},
    {"control character in a component key",
     R"({"objects": [{"name": "A", "components": [{"class": "SceneProbe", "co\u001fnt": 1}]}]})",
     "test.json: objects[0].components[0]: key 'co\\x1fnt' holds a control character"},
    {"nested too deep", kDeep.c_str(), "test.json: [0][0][0]"},
    {"the shape-less collider", R"({"objects": [{"name": "A", "components": [{"class": "Collider"}]}]})",
     "test.json: A: components[0]: class Collider is abstract"},
    {"negative sphere radius",
     R"({"objects": [{"name": "A", "components": [{"class": "SphereCollider", "radius": -0.5}]}]})",
     "test.json: A: SphereCollider.radius: cannot be below 0"},
    {"negative box size",
     R"({"objects": [{"name": "A", "components": [{"class": "BoxCollider", "size": [1, -2, 1]}]}]})",
     "test.json: A: BoxCollider.size: cannot be below 0"},
    {"negative capsule height",
     R"({"objects": [{"name": "A", "components": [{"class": "CapsuleCollider", "height": -2}]}]})",
     "test.json: A: CapsuleCollider.height: cannot be below 0"},
};

// Each entry breaks one rule. 2147483648 is one more than a 32-bit integer can hold, and "glow" is
// a material in the base scene, so refusing it as a clip shows that names are looked up by kind of
// asset.
const std::pair<const char*, const char*> kFieldRefusals[] = {
    // {SceneProbe entry members, expected error after "test.json: A: "}
    {R"("cuont": 1)", "SceneProbe.cuont: unknown field (SceneProbe has flag, count,"},
    {R"("count": "3")", "SceneProbe.count: expected a 32-bit integer"},
    {R"("count": 1.5)", "SceneProbe.count: expected a 32-bit integer"},
    {R"("count": 2147483648)", "SceneProbe.count: expected a 32-bit integer"},
    {R"("flag": 1)", "SceneProbe.flag: expected true or false"},
    {R"("counts": [1, true])", "SceneProbe.counts[1]: expected a 32-bit integer"},
    {R"("counts": 1)", "SceneProbe.counts: expected an array"},
    {R"("offset": [1, 2])", "SceneProbe.offset: expected [x, y, z]"},
    {R"("tint": [255, 0, 0])", "SceneProbe.tint: colour components go from 0 to 1"},
    {R"("target": "A/Nope")", "SceneProbe.target: no object at path 'A/Nope' (no 'Nope' under 'A')"},
    {R"("target": "A//B")", "SceneProbe.target: malformed object path 'A//B'"},
    {R"("targets": ["A", 3])", "SceneProbe.targets[1]: expected an object path or null"},
    {R"("marker": "A/B")", "SceneProbe.marker: 'A/B' has no SceneMarker component"},
    {R"("clip": "boom")", "SceneProbe.clip: unknown clip 'boom'"},
    {R"("clip": "glow")", "SceneProbe.clip: unknown clip 'glow'"},
    {R"("click": {"target": "A", "class": "SceneProbe", "operation": "Strat"})",
     "SceneProbe.click: no operation 'Strat' on class SceneProbe"},
    {R"("click": {"target": "A", "class": "Nope", "operation": "Ping"})",
     "SceneProbe.click: unknown class 'Nope'"},
    {R"("click": {"target": "A/B", "class": "SceneProbe", "operation": "Ping"})",
     "SceneProbe.click: target 'A/B' has no SceneProbe component"},
    {R"("click": {"target": "A", "class": "SceneProbe"})", "SceneProbe.click: operation: missing"},
    {R"("click": {"target": "A", "class": "SceneProbe", "operation": "Ping", "argument": 1})",
     "SceneProbe.click: argument: SceneProbe.Ping takes no argument"},
    {R"("click": {"target": "A", "class": "SceneProbe", "operation": "SetCount"})",
     "SceneProbe.click: argument: SceneProbe.SetCount takes an integer"},
    {R"("clicks": [{"target": "A", "class": "SceneProbe", "operation": "Ping"},
                   {"target": "A", "class": "SceneProbe", "operation": "SetCount", "argument": 2.5}])",
     "SceneProbe.clicks[1]: argument: SceneProbe.SetCount takes an integer"},
    {R"("clicks": [{"target": "A", "class": "SceneProbe", "operation": "Say", "argument": true}])",
     "SceneProbe.clicks[0]: argument: SceneProbe.Say takes a string"},
    {R"("click": {"target": "A", "class": "SceneProbe", "operation": "Ping", "argumnet": 1})",
     "SceneProbe.click: unknown key 'argumnet'"},
};

TEST(SceneFileRefusal, BadScenesAreRefusedWithFileObjectAndField) {
  // Compares only as many characters as the expected text has. An error that is shorter, or empty
  // because the scene was accepted, simply differs and is printed.
  auto check = [](const std::string& what, const std::string& json, const std::string& expected) {
    std::string error;
    auto data = SceneFiles::parse(json, "test.json", &error);
    EXPECT_FALSE(data) << what;
    EXPECT_EQ(error.substr(0, expected.size()), expected) << what << "\n  got: " << error;
  };
  for (auto& r : kRefusals) check(r.what, r.json, r.message);
  // The spliced members serve as the label as well, so a failure shows the exact entry that caused
  // it.
  for (auto& [probe, message] : kFieldRefusals)
    check(probe, withProbe(probe), std::string("test.json: A: ") + message);
  // The base scene itself is good, so each case fails for its own reason.
  std::string error;
  EXPECT_TRUE(SceneFiles::parse(withProbe(R"("count": 1)"), "test.json", &error)) << error;
}

// A path has to be unique at every step. Only one of the two Panels holds an OK, yet the path is
// refused and not settled by trying both. Roots follow the same rule, even when one of the two is
// the object that holds the reference.
TEST(SceneFileRefusal, PathsThroughRepeatedNamesAreAmbiguous) {
  std::string error;
  EXPECT_FALSE(SceneFiles::parse(R"({"objects": [
      {"name": "P", "components": [{"class": "SceneProbe", "target": "UI/Panel/OK"}]},
      {"name": "UI", "children": [{"name": "Panel", "children": [{"name": "OK"}]}, {"name": "Panel"}]}]})",
                                 "test.json", &error));
  // The whole message is compared here, since it must tell how many objects share the name, which
  // name it is and where they are.
  EXPECT_EQ(
      error,
      "test.json: P: SceneProbe.target: object path 'UI/Panel/OK' is ambiguous: 2 objects named 'Panel' "
      "under 'UI'");
  EXPECT_FALSE(SceneFiles::parse(R"({"objects": [{"name": "P", "components": [{"class": "SceneProbe",
      "click": {"target": "P", "class": "SceneProbe", "operation": "Ping"}}]}, {"name": "P"}]})",
                                 "test.json", &error));
  EXPECT_EQ(
      error,
      "test.json: P: SceneProbe.click: object path 'P' is ambiguous: 2 objects named 'P' among the root "
      "objects");
}

TEST(SceneFileRead, AFileBeyondTheLimitIsRefusedBeforeItIsRead) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("hush-scene-size-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "Huge.json") << R"({"objects": [)";
  // The cast is needed because 3 shifted by 30 doesn't fit a 32-bit int. The result is 3221225472
  // bytes, the number the message has to repeat.
  fs::resize_file(dir / "Huge.json", uintmax_t{3} << 30);  // sparse: no disk, but 3 GB to read
  SceneFiles files(dir.string());
  std::string error;
  EXPECT_FALSE(files.read("Huge", &error));
  EXPECT_EQ(error,
            (dir / "Huge.json").string() + ": scene file too large (3221225472 bytes; at most 64 MiB)");
  fs::remove_all(dir);
}

// Counts are capped while reading, before the values are built: 4 million objects were once
// accepted (1.9 GB), and arrays of tens of millions of numbers built before any check.
TEST(SceneFileRead, ObjectAndElementCountsAreCappedWhileReading) {
  std::string objects = R"({"objects": [)";
  // Runs up to and including 250000, which makes 250001 objects. The one refused is at index
  // 250000, the first beyond the cap.
  for (int i = 0; i <= 250000; ++i) objects += std::string(i ? "," : "") + R"({"name": "O"})";
  objects += "]}";
  // 1000001 numbers, one too many. They stand under "assets", where an array is wrong anyway, so
  // an error about the count shows that the cap comes before the check of the kind.
  std::string elements = R"({"objects": [], "assets": [)";
  for (int i = 0; i <= 1000000; ++i) elements += i ? ",0" : "0";
  elements += "]}";
  std::string containers = R"({"objects": [{"name": "A", "components": [{"class": "SceneProbe", "counts": [)";
  // 1000 lists of 2100 empty objects make 2100000 objects and 1000 arrays, over the cap of
  // 2000000. Each list is far below the element cap and there is one scene object, so no other
  // limit is met first.
  for (int i = 0; i < 1000; ++i) {
    containers += i ? "," : "";
    containers += "[";
    for (int k = 0; k < 2100; ++k) containers += k ? ",{}" : "{}";
    containers += "]";
  }
  containers += "]}]}]}";
  // Nine arrays of a million numbers each, within both counts above.
  std::string million = "[";
  // Exactly a million, which the element cap still allows. Nine of these make 9000000 values and
  // pass the cap of 8000000 with only a handful of containers.
  for (int k = 0; k < 1000000; ++k) million += k ? ",0" : "0";
  million += "]";
  std::string values = R"({"objects": [{"name": "A", "components": [{"class": "SceneProbe", "counts": [)";
  for (int i = 0; i < 9; ++i) values += (i ? "," : "") + million;
  values += "]}]}]}";
  struct Case {
    // Points to the texts above, as each is megabytes long and a copy would gain nothing.
    const std::string* text;
    const char* says;
  } cases[] = {
      {&objects, "objects[250000]: more than 250000 objects in the scene"},
      {&elements, "an array of more than 1000000 elements"},
      {&containers, "more than 2000000 objects and arrays"},
      {&values, "more than 8000000 values"},
  };
  for (auto& c : cases) {
    std::string error;
    EXPECT_FALSE(SceneFiles::parse(*c.text, "big", &error));
    // Searches instead of comparing the start, because the place of the fault comes first in the
    // message. The printed part is cut so that a failure can't flood the log.
    EXPECT_NE(error.find(c.says), std::string::npos) << error.substr(0, 300);
  }
}

// An unknown key is refused by its name before its value is built: each value here crosses the
// element cap, so a reader that built it first would refuse it for its size instead.
TEST(SceneFileRead, UnknownKeysAreRefusedWithoutBuildingTheirValues) {
  std::string big = "[";
  for (int i = 0; i <= 1000000; ++i) big += i ? ",0" : "0";
  big += "]";
  // Takes all members of the one component, "class" included, so a case can put the unknown key
  // before or after it.
  auto component = [&](const std::string& members) {
    return R"({"objects": [{"name": "A", "components": [{)" + members + "}]}]}";
  };
  // The expected texts are prefixes and start with "big", the name given to parse. Two cases put
  // the unknown key and the class in either order and expect the same message, so a key met before
  // the class is still judged by that class. With an unknown class the error is about the class
  // and not about the key.
  struct Case {
    std::string json;
    const char* says;
  } cases[] = {
      {R"({"objects": [], "extra": )" + big + "}", "big: unknown key 'extra'"},
      {R"({"objects": [{"name": "A", "children": [{"name": "B", "x": )" + big + "}]}]}",
       "big: A/B: unknown key 'x'"},
      {R"({"objects": [{"include": "Room", "x": )" + big + "}]}", "big: objects[0]: unknown key 'x'"},
      {component(R"("class": "SceneProbe", "cuonts": )" + big), "big: A: SceneProbe.cuonts: unknown field"},
      {component(R"("cuonts": )" + big + R"(, "class": "SceneProbe")"),
       "big: A: SceneProbe.cuonts: unknown field"},
      {component(R"("class": "SceneMarker", "counts": )" + big), "big: A: SceneMarker.counts: unknown field"},
      {component(R"("class": "Nowhere", "counts": )" + big),
       "big: A: components[0]: unknown class 'Nowhere'"},
      {component(
           R"("class": "SceneProbe", "click": {"target": "A", "class": "SceneProbe", "operation": "Ping", )"
           R"("arg": )" +
           big + "}"),
       "big: A: SceneProbe.click: unknown key 'arg'"},
      {R"({"objects": [], "assets": {"animations": {"walk": {"length": 1, "events": [{"time": 0, "op": )" +
           big + "}]}}}}",
       "big: assets.animations.walk: events[0]: unknown key 'op'"},
  };
  for (auto& c : cases) {
    std::string error;
    EXPECT_FALSE(SceneFiles::parse(c.json, "big", &error));
    // With position 0, rfind looks only at the start of the text, so this means "starts with".
    EXPECT_EQ(error.rfind(c.says, 0), 0u) << error.substr(0, 300);
  }
}

// A value read past may nest containers: what follows it is built where it belongs, and its key
// stays, null, for the reader to name.
TEST(SceneFileRead, AValueReadPastLeavesItsKeyAndTheRestInPlace) {
  nlohmann::json doc;
  std::string failure, where;
  // The shape tells the parser which keys are known at each place. Only values under unknown keys
  // are read past: "counts" keeps its [[3]], wrong as it is for a list of integers, because its
  // key is a field of SceneProbe.
  ASSERT_TRUE(scene::parseDocument(
      R"({"objects": [{"name": "A", "x": [[1, {"y": [2]}], {}], "tag": "t",
                       "components": [{"z": {"w": {}}, "class": "SceneProbe", "counts": [[3]]}]}],
          "extra": {"a": [1]}, "assets": {}})",
      &doc, &failure, &where, &scene::fileShape()))
      << failure;
  // "tag", "class" and "assets" follow values that were read past. If the parser lost count of the
  // containers it skipped, they would end up at the wrong depth or go missing.
  EXPECT_EQ(doc, nlohmann::json::parse(
                     R"({"objects": [{"name": "A", "x": null, "tag": "t",
                                      "components": [{"z": null, "class": "SceneProbe", "counts": [[3]]}]}],
                         "extra": null, "assets": {}})"));
}

TEST(SceneFileRead, ReadsNamedFilesAndNamesTheMissingOne) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("hush-scene-file-" + std::to_string(::getpid()));
  fs::create_directories(dir / "sub");
  // A scene name is the path below the folder without ".json", so this file is read as "sub/Room".
  std::ofstream(dir / "sub" / "Room.json") << R"({"objects": [{"name": "A"}]})";
  SceneFiles files(dir.string());
  std::string error;
  EXPECT_TRUE(files.read("sub/Room", &error)) << error;
  EXPECT_FALSE(files.read("Nowhere", &error));
  // The error gives the full path that was tried, not just the name that was asked for.
  EXPECT_EQ(error, (dir / "Nowhere.json").string() + ": cannot open the scene file");
  fs::remove_all(dir);
}

// An operation that takes a scene object, as a door's unlock takes its opener.
class SceneOpener : public Component {
  HUSH_COMPONENT(SceneOpener)
 public:
  std::vector<Binding> clicks;
  GameObject* opened = nullptr;
  // Keeps the object it was given, so the test can tell that the call arrived and with which
  // object.
  void Open(GameObject* who) { opened = who; }
};

HUSH_CLASS(SceneOpener, 0) {
  HUSH_FIELD(SceneOpener, clicks);
  // The parameter is an object, so the file has to give the argument as a path and the loader
  // turns it into a reference.
  HUSH_OP(SceneOpener, Open);
}

std::string withOpener(const std::string& argument) {
  // The argument goes straight after "Open", so unlike in withProbe it brings its own leading
  // comma, and an empty text leaves the key out. The two Twins are there for the ambiguous path.
  return R"({"objects": [
    {"name": "Door", "components": [{"class": "SceneOpener", "clicks": [
      {"target": "Door", "class": "SceneOpener", "operation": "Open")" +
         argument + R"(}]}]},
    {"name": "House", "children": [{"name": "Player"}, {"name": "Twin"}, {"name": "Twin"}]}]})";
}

TEST_F(SceneFileTest, AnObjectArgumentIsAPathResolvedAtLoad) {
  build(withOpener(R"(, "argument": "House/Player")"));
  auto* opener = root("Door")->component<SceneOpener>();
  ASSERT_EQ(opener->clicks.size(), 1u);
  GameObject* player = root("House")->child("Player");
  // The binding holds a reference to the Player in this world and no longer the text of the path.
  EXPECT_EQ(opener->clicks[0].argument, Arg(Ref<GameObject>(player)));
  std::string error;
  // Calls by name with the stored argument, the way from a loaded binding to the method.
  EXPECT_TRUE(World::callOperation(*opener, "Open", opener->clicks[0].argument, &error)) << error;
  EXPECT_EQ(opener->opened, player);
  // Anything but an object does not fit such an operation.
  EXPECT_FALSE(World::callOperation(*opener, "Open", Arg(std::string("House/Player")), &error));
}

TEST(SceneFileRefusal, AnObjectArgumentMustNameOneObject) {
  // A missing argument, null and a number all get the message about the kind. Only a string goes
  // on to the path lookup, which has errors of its own.
  const std::pair<const char*, const char*> cases[] = {
      {"", "SceneOpener.Open takes the path of a scene object"},
      {R"(, "argument": null)", "SceneOpener.Open takes the path of a scene object"},
      {R"(, "argument": 3)", "SceneOpener.Open takes the path of a scene object"},
      {R"(, "argument": "House/Nobody")", "no object at path 'House/Nobody'"},
      {R"(, "argument": "House/Twin")", "object path 'House/Twin' is ambiguous"},
  };
  for (auto& [argument, message] : cases) {
    std::string error;
    EXPECT_FALSE(SceneFiles::parse(withOpener(argument), "test.json", &error)) << argument;
    EXPECT_NE(error.find("test.json: Door: SceneOpener.clicks[0]: argument: "), std::string::npos) << error;
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

TEST_F(SceneFileTest, MaterialsCarryNamedColoursAndFloats) {
  build(R"({"assets": {"materials": {
      "glow": {"color": [1, 0.5, 0], "colors": {"emission": [0, 1, 0, 0.5]}, "floats": {"strength": 2.5}},
      "plain": {}}},
    "objects": [{"name": "Door", "components": [{"class": "MeshRenderer", "materials": ["glow", "plain"]}]}]})");
  auto& r = *root("Door")->component<MeshRenderer>();
  ASSERT_EQ(r.materials.size(), 2u);
  const Material& glow = *r.materials[0];
  EXPECT_EQ(glow.name, "glow");
  // Three numbers get alpha 1, while "emission" gives four and keeps its 0.5.
  EXPECT_EQ(glow.color(), (Color{1, 0.5f, 0, 1}));
  EXPECT_EQ(glow.getColor("emission"), (Color{0, 1, 0, 0.5f}));
  EXPECT_EQ(glow.getFloat("strength"), 2.5f);
  // An entry with nothing in it is valid and gives a white material without floats.
  EXPECT_EQ(r.materials[1]->color(), Color::white());
  EXPECT_TRUE(r.materials[1]->floats().empty());
}

TEST(SceneFileRefusal, MaterialPropertiesAreChecked) {
  // "color" and a property called "color" under "colors" would set the same value twice, so the
  // pair is refused and neither one wins silently. A repeated name under "floats" is refused for
  // the same reason, where a plain JSON reader would keep just one of the two.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"colors": [1, 0, 0]})", "assets.materials.m: colors: expected an object of named properties"},
      {R"({"colors": {"rim": [2, 0, 0]}})",
       "assets.materials.m: colors.rim: colour components go from 0 to 1"},
      {R"({"floats": {"glow": "high"}})", "assets.materials.m: floats.glow: expected a number"},
      {R"({"floats": {"glow": 1, "glow": 2}})", "assets.materials.m: floats: duplicate property 'glow'"},
      {R"({"color": [1, 1, 1], "colors": {"color": [0, 0, 0]}})",
       "assets.materials.m: colors.color: the main colour is already given"},
      {R"({"colour": [1, 1, 1]})", "assets.materials.m: unknown key 'colour'"},
  };
  for (auto& [entry, message] : cases) {
    std::string error;
    std::string json = std::string(R"({"assets": {"materials": {"m": )") + entry + R"(}}, "objects": []})";
    EXPECT_FALSE(SceneFiles::parse(json, "test.json", &error)) << entry;
    EXPECT_EQ(error.rfind(std::string("test.json: ") + message, 0), 0u) << error;
  }
}

// Scene files written into a temporary folder, read by name through SceneFiles.
struct SceneFolder {
  // The name depends on the process only, so two of these alive at once share one folder. A test
  // that needs a second folder has to change `dir` and create the new one itself.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("hush-includes-" + std::to_string(::getpid()));
  SceneFolder() { std::filesystem::create_directories(dir); }
  // Removes whatever `dir` names at that moment, so a changed `dir` is cleaned up as well.
  ~SceneFolder() { std::filesystem::remove_all(dir); }
  // Replaces files that exist and leaves others alone. Names may contain "/", and the folders on
  // the way are created, including `dir` itself after it was removed.
  void write(const std::map<std::string, std::string>& files) {
    for (auto& [name, json] : files) {
      auto file = dir / (name + ".json");
      std::filesystem::create_directories(file.parent_path());
      // The stream is a temporary and closes at the end of the statement, so the text is on file
      // before a read can follow.
      std::ofstream(file) << json;
    }
  }
  // The path as the error messages spell it, for building the expected texts.
  std::string file(const std::string& name) const { return (dir / (name + ".json")).string(); }
};

TEST(SceneFileInclude, IncludedObjectsJoinUnderTheEntryAndPathsCrossFilesBothWays) {
  SceneFolder folder;
  // The main scene names the house's door and uses its material; the house names the main
  // scene's manager and clip. The include sits between two children, which keep their order.
  folder.write({{"main", R"({"assets": {"clips": {"die": {"length": 1}}}, "objects": [
      {"name": "Manager", "components": [{"class": "SceneProbe", "target": "World/House/Door",
                                          "material": "wood"}]},
      {"name": "World", "children": [{"name": "Before"}, {"include": "parts/house"}, {"name": "After"}]}]})"},
                {"parts/house", R"({"assets": {"materials": {"wood": {}}}, "objects": [
      {"name": "House", "children": [{"name": "Door", "components": [{"class": "SceneProbe",
                                          "target": "Manager", "clip": "die"}]}]},
      {"name": "Garden"}]})"}});
  SceneFiles files(folder.dir.string());
  std::string error;
  auto data = files.read("main", &error);
  ASSERT_TRUE(data) << error;
  MemoryPrefs prefs;
  RecordingAppServices app;
  World world{World::Services{&prefs, &app, nullptr}};
  files.build(world, *data);
  auto roots = world.roots();
  ASSERT_EQ(roots.size(), 2u);
  GameObject* manager = roots[0];
  std::vector<std::string> names;
  for (auto* c : roots[1]->children()) names.push_back(c->name());
  // The include entry leaves no object behind: both roots of the included file take its place, in
  // their order, between Before and After.
  EXPECT_EQ(names, (std::vector<std::string>{"Before", "House", "Garden", "After"}));
  GameObject* door = roots[1]->children()[1]->children()[0];
  ASSERT_TRUE(manager->component<SceneProbe>() && door->component<SceneProbe>());
  // Each of the two files names an object and an asset of the other. This works only if paths and
  // asset names are looked up after all files are joined.
  EXPECT_EQ(manager->component<SceneProbe>()->target.get(), door);
  EXPECT_TRUE(manager->component<SceneProbe>()->material);
  EXPECT_EQ(door->component<SceneProbe>()->target.get(), manager);
  ASSERT_TRUE(door->component<SceneProbe>()->clip);
  EXPECT_EQ(door->component<SceneProbe>()->clip->name, "die");
}

TEST(SceneFileInclude, FaultsAreRefusedNamingTheFileThatHasThem) {
  SceneFolder folder;
  // Used by several cases. It has a Hall and no Kitchen, so a path to House/Kitchen gets as far as
  // House and fails at the last step.
  const std::string house = R"({"objects": [{"name": "House", "children": [{"name": "Hall"}]}]})";
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;  // "main" is read
    std::string file;                          // the file the message must name
    std::string message;                       // after "<file>: "
  };
  // The file named is the one where the faulty entry stands. A missing include is the fault of
  // "main", which asks for it, while a clashing name is reported for the included file, with the
  // other file given in the text. A cycle is reported where it closes, so main -> a -> main is the
  // fault of "a".
  const Case cases[] = {
      {"missing included file",
       {{"main", R"({"objects": [{"include": "nowhere"}]})"}},
       "main",
       "objects[0]: include: " + folder.file("nowhere") + ": cannot open the scene file"},
      {"a file including itself",
       {{"main", R"({"objects": [{"name": "A", "children": [{"include": "main"}]}]})"}},
       "main",
       "A/children[0]: include: includes form a cycle: main -> main"},
      {"a cycle through two files",
       {{"main", R"({"objects": [{"include": "a"}]})"}, {"a", R"({"objects": [{"include": "main"}]})"}},
       "a",
       "objects[0]: include: includes form a cycle: main -> a -> main"},
      {"a name shared with a sibling of another file",
       {{"main", R"({"objects": [{"name": "House"}, {"include": "house"}]})"}, {"house", house}},
       "house",
       "House: name 'House' is also given to a sibling in " + folder.file("main") +
           " (siblings may share a name within one file only)"},
      {"a reference into the included file that does not exist",
       {{"main",
         R"({"objects": [{"name": "M", "components": [{"class": "SceneProbe", "target": "House/Kitchen"}]},
                                  {"include": "house"}]})"},
        {"house", house}},
       "main",
       "M: SceneProbe.target: no object at path 'House/Kitchen' (no 'Kitchen' under 'House', in " +
           folder.file("house") + ")"},
      {"a reference from the included file that does not exist",
       {{"main", R"({"objects": [{"name": "M"}, {"include": "door"}]})"},
        {"door",
         R"({"objects": [{"name": "Door", "components": [{"class": "SceneProbe", "target": "N"}]}]})"}},
       "door",
       "Door: SceneProbe.target: no object at path 'N' (no 'N' among the root objects)"},
      {"a fault inside the included file",
       {{"main", R"({"objects": [{"include": "house"}]})"},
        {"house", R"({"objects": [{"name": "House", "components": [{"class": "Nope"}]}]})"}},
       "house",
       "House: components[0]: unknown class 'Nope'"},
      {"malformed JSON in the included file",
       {{"main", R"({"objects": [{"include": "house"}]})"}, {"house", R"({"objects": [}")"}},
       "house",
       "malformed JSON"},
      {"an asset name given in two files",
       {{"main", R"({"assets": {"clips": {"die": {"length": 1}}}, "objects": [{"include": "house"}]})"},
        {"house", R"({"assets": {"clips": {"die": {"length": 2}}}, "objects": []})"}},
       "house",
       "assets.clips: name 'die' is also given in " + folder.file("main")},
      {"more than the include's one key",
       {{"main", R"({"objects": [{"include": "house", "name": "X"}]})"}, {"house", house}},
       "main",
       "objects[0]: unknown key 'name' (expected include)"},
      {"a name leaving the scenes folder",
       {{"main", R"({"objects": [{"include": "../house"}]})"}},
       "main",
       "objects[0]: include: '../house' is not a scene name under the scenes folder"},
      {"an include that is not a string",
       {{"main", R"({"objects": [{"include": 3}]})"}},
       "main",
       "objects[0]: include: expected a string"},
  };
  for (auto& c : cases) {
    // Empties the folder so that no case finds a file left by the one before; write() creates it
    // again.
    std::filesystem::remove_all(folder.dir);
    folder.write(c.files);
    std::string error;
    EXPECT_FALSE(SceneFiles(folder.dir.string()).read("main", &error)) << c.what;
    std::string expected = folder.file(c.file) + ": " + c.message;
    EXPECT_EQ(error.substr(0, expected.size()), expected) << c.what << "\n  got: " << error;
  }
}

// One rule for every scene name, read or included: nothing leaves the folder, by "..", by a NUL
// that would cut the ".json" off, or by a link in the folder leading out of it; a FIFO at a
// scene's name is refused at once instead of waited on. A link within the folder is followed.
TEST(SceneFileInclude, EveryNameStaysInTheFolderAndOnlyRegularFilesAreRead) {
  namespace fs = std::filesystem;
  SceneFolder folder;
  // Lies beside the scenes folder, and its path starts with the same characters. A check that only
  // compared the start of the two path texts would take it for the inside.
  fs::path outside = folder.dir.string() + "-outside";
  fs::create_directories(outside);
  std::ofstream(outside / "x.json") << R"({"objects": [{"name": "Outside"}]})";
  folder.write({{"room", R"({"objects": [{"name": "Room"}]})"}, {"inner/a", R"({"objects": []})"}});
  // Two links of the same kind, one leading out and one staying in. Only where they lead may
  // decide, not the fact that they are links.
  fs::create_symlink(outside / "x.json", folder.dir / "away.json");
  fs::create_symlink(folder.dir / "room.json", folder.dir / "alias.json");
  // Opening a FIFO to read waits until somebody writes. Nobody does here, so a reader that opened
  // it before looking at its type would hang the test.
  ASSERT_EQ(::mkfifo((folder.dir / "pipe.json").c_str(), 0600), 0);
  const std::string rel = "../" + outside.filename().string() + "/x";
  struct Case {
    // A string and not a char pointer, since one name holds a NUL. It is built with its length, 6,
    // because otherwise it would end after "room" and name a good scene.
    std::string name;
    const char* says;  // empty: read
  };
  // "inner/../room" and "inner//a" would both end at files inside the folder and are refused by
  // their spelling alone. The two links and the FIFO have proper names, so they can only be caught
  // on disk.
  const Case cases[] = {
      {"room", ""},
      {"alias", ""},
      {"inner/a", ""},
      {rel, "not a scene name under the scenes folder"},
      {"inner/../room", "not a scene name under the scenes folder"},
      {"/etc/x", "not a scene name under the scenes folder"},
      {"inner//a", "not a scene name under the scenes folder"},
      {std::string("room\0x", 6), "control character"},
      {"away", "leads outside the scenes folder"},
      {"pipe", "not a regular file"},
      {"", "no scene name"},
  };
  SceneFiles files(folder.dir.string());
  for (const Case& c : cases) {
    // The name is made printable first, because one of them holds a NUL.
    SCOPED_TRACE(scene::printable(c.name));
    std::string error;
    bool read = files.read(c.name, &error) != nullptr;
    // An empty `says` means the name must be read, so the two sides have to agree.
    EXPECT_EQ(read, !*c.says) << error;
    if (*c.says) {
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // The same name included.
    std::string text = R"({"objects": [{"include": )" + nlohmann::json(c.name).dump() + "}]}";
    // dump() writes the NUL as an escape, so the text stays valid JSON and the name is what gets
    // refused. parseText looks for included files in the folder of `files`.
    read = files.parseText(text, "main", &error) != nullptr;
    EXPECT_EQ(read, !*c.says) << error;
    if (*c.says) {
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
  }
  // SceneFolder cleans up only its own folder, so this one has to be removed by hand.
  fs::remove_all(outside);
}

// A folder laid over the game's own holds only the files that differ: the rest, included files
// too, are read from below, and a file of the folder wins over the one below.
TEST(SceneFileInclude, AFolderLaidOverAnotherReadsWhatItLacksFromBelow) {
  namespace fs = std::filesystem;
  SceneFolder below;
  // The constructor has made the shared folder, which `over` will use. This one moves to a second
  // name and needs a create call of its own.
  below.dir = below.dir.string() + "-below";
  fs::create_directories(below.dir);
  below.write(
      {{"main", R"({"objects": [{"include": "part"}]})"}, {"part", R"({"objects": [{"name": "Old"}]})"}});
  SceneFolder over;
  over.write({{"part", R"({"objects": [{"name": "New"}]})"}});
  std::string error;
  // "main" exists only below, yet its include starts again at the upper folder and finds "part"
  // there. Looking beside the including file would give "Old".
  auto data = SceneFiles(over.dir.string(), below.dir.string()).read("main", &error);
  ASSERT_TRUE(data) << error;
  // The upper file replaces the lower one; the two are not merged.
  ASSERT_EQ(data->objects.size(), 1u);
  EXPECT_EQ(data->objects[0].name, "New");
  // Without a folder below, "main" isn't found, which shows that the read above did get it from
  // there.
  EXPECT_FALSE(SceneFiles(over.dir.string()).read("main", &error));
}

// A scene read again is the one kept from before while its files hold the same bytes; a change
// to any of them, however small (the same length, a fault, a file laid over it), is read.
TEST(SceneFileInclude, AScenesReadAgainIsReadAfreshWhenOneOfItsFilesChanged) {
  namespace fs = std::filesystem;
  SceneFolder below;
  below.dir = below.dir.string() + "-kept";
  fs::create_directories(below.dir);
  below.write(
      {{"main", R"({"objects": [{"include": "part"}]})"}, {"part", R"({"objects": [{"name": "One"}]})"}});
  SceneFolder over;
  SceneFiles files(over.dir.string(), below.dir.string());
  std::string error;
  auto first = files.read("main", &error);
  ASSERT_TRUE(first) << error;
  // Compares the pointers, not the contents: the second read has to give back the very same data.
  EXPECT_EQ(files.read("main", &error), first);

  // "Two" is as long as "One", so the size of the file stays the same and only its bytes tell the
  // change. The file is an included one, so it isn't enough to compare "main".
  below.write({{"part", R"({"objects": [{"name": "Two"}]})"}});
  auto second = files.read("main", &error);
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(second->objects.at(0).name, "Two");

  // None of the files read last time has changed here; a new one now stands in front of one of
  // them. The check has to look each name up again and not just return to the old paths.
  over.write({{"part", R"({"objects": [{"name": "Over"}]})"}});
  auto third = files.read("main", &error);
  ASSERT_TRUE(third) << error;
  EXPECT_EQ(third->objects.at(0).name, "Over");

  over.write({{"part", R"({"objects": [{"name": 3}]})"}});
  // A scene that no longer parses is an error. The good data from the last read must not be handed
  // out in its place.
  EXPECT_FALSE(files.read("main", &error));
  EXPECT_NE(error.find("part.json"), std::string::npos) << error;
}

TEST(SceneFileInclude, RepeatsAndSizeAreBoundedAndTextScenesCannotInclude) {
  SceneFolder folder;
  // Each file includes the next one twice: 2^8 copies unless the reader stops counting.
  std::map<std::string, std::string> files;
  // f0 to f7 hold two includes each, so following them all would take 2 + 4 + ... + 256 = 510
  // files. The cap of 64 has to count each inclusion and not each different file, of which there
  // are only nine.
  for (int i = 0; i < 8; ++i)
    files["f" + std::to_string(i)] =
        R"({"objects": [{"name": "A", "children": [{"include": "f)" + std::to_string(i + 1) +
        R"("}]}, {"name": "B", "children": [{"include": "f)" + std::to_string(i + 1) + R"("}]}]})";
  files["f8"] = R"({"objects": [{"name": "Leaf"}]})";
  folder.write(files);
  std::string error;
  EXPECT_FALSE(SceneFiles(folder.dir.string()).read("f0", &error));
  EXPECT_NE(error.find("include: more than 64 included files"), std::string::npos) << error;

  // Two files of 40 MiB each pass the limit of one file, but not together.
  std::string padding(40 << 20, ' ');
  folder.write(
      {{"big", padding + R"({"objects": [{"include": "big2"}]})"}, {"big2", padding + R"({"objects": []})"}});
  EXPECT_FALSE(SceneFiles(folder.dir.string()).read("big", &error));
  EXPECT_NE(error.find("objects[0]: include: the scene and its includes come to more than 64 MiB"),
            std::string::npos)
      << error.substr(0, 200);

  // The static parse has no folder to look in, so it refuses an include outright. The same text
  // passes through parseText on an object with a folder, where f8 is still present from the first
  // write.
  EXPECT_FALSE(SceneFiles::parse(R"({"objects": [{"include": "f8"}]})", "text", &error));
  EXPECT_EQ(error, "text: objects[0]: include: a scene given as text cannot include files");
  EXPECT_TRUE(
      SceneFiles(folder.dir.string()).parseText(R"({"objects": [{"include": "f8"}]})", "text", &error))
      << error;
}

// The names a scene file's JSON includes, at any depth.
void collectIncludes(const nlohmann::json& j, std::set<std::string>* out) {
  if (j.is_object()) {
    // An "include" that isn't a string is passed over here; refusing it is left to the scene
    // reader.
    if (auto it = j.find("include"); it != j.end() && it->is_string()) out->insert(it->get<std::string>());
    for (auto& [key, value] : j.items()) collectIncludes(value, out);
  } else if (j.is_array()) {
    // Text that failed to parse is neither an object nor an array, so it falls through both
    // branches and adds nothing.
    for (auto& value : j) collectIncludes(value, out);
  }
}

// Every scene shipped under scenes/, found when the tests are listed, so new files join by
// themselves. Files that another scene includes and that cannot be read alone are parts, checked
// through that scene: their paths may name the includer's objects. An included file that reads
// alone is a scene too (the game scene, which "GamePlay" includes whole).
std::vector<std::string> shippedScenes() {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::set<std::string> included;
  fs::path root = fs::path(HUSH_SOURCE_DIR) / "scenes";
  // With an error code, a missing or unreadable folder ends the loop instead of throwing, which
  // matters because this runs while tests are being registered.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ".json") {
      // Turns the path into the form read() takes: relative to the folder, with forward slashes
      // and without the extension, so parts/house.json becomes "parts/house".
      names.push_back(fs::relative(it->path(), root).replace_extension().generic_string());
      std::ifstream in(it->path());
      // The false keeps a malformed file from throwing. It yields no includes, but its name is
      // already on the list, so unless another scene includes it, its own test reports the fault.
      collectIncludes(nlohmann::json::parse(in, nullptr, false), &included);
    }
  SceneFiles files(root.string());
  std::erase_if(names, [&](const std::string& n) {
    std::string error;
    // The lookup comes first, so only included files are read here. A scene that nothing includes
    // stays listed even if it is faulty, and then fails as a test instead of vanishing.
    return included.count(n) > 0 && !files.read(n, &error);
  });
  // Directories are walked in no fixed order; sorting keeps the order of the tests the same from
  // run to run.
  std::sort(names.begin(), names.end());
  return names;
}

// The parameter is a scene name from shippedScenes(), in the form read() takes.
class ShippedScene : public ::testing::TestWithParam<std::string> {};

TEST_P(ShippedScene, LoadsAndBuilds) {
  SceneFiles files(std::string(HUSH_SOURCE_DIR) + "/scenes");
  std::string error;
  auto data = files.read(GetParam(), &error);
  ASSERT_TRUE(data) << error;
  MemoryPrefs prefs;
  RecordingAppServices app;
  World world{World::Services{&prefs, &app, nullptr}};
  files.build(world, *data);
  // Loading without an error isn't enough: each listed scene has to put at least one object into
  // the world.
  EXPECT_FALSE(world.roots().empty());
}

// The third argument makes the test names. GoogleTest takes only letters, digits and underscores,
// so "parts/house" becomes "parts_house". The names must also be unique, so two scenes may not
// differ in punctuation alone.
INSTANTIATE_TEST_SUITE_P(Scenes, ShippedScene, ::testing::ValuesIn(shippedScenes()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name;
                           // The cast is needed because isalnum is undefined for negative values,
                           // and a char outside ASCII may be negative.
                           for (char c : info.param)
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace hush
