#include "support/stage.h"

#include <algorithm>

#include "engine/pref_file.h"

namespace hush::test {

namespace {
Host::Options hostOptions(Stage::Options& o) {
  Host::Options h;
  h.prefsDir = o.prefsDir;
  h.inlineScenes = std::move(o.scenes);
  return h;
}
}  // namespace

Stage::Stage(Options options) : host_(hostOptions(options)), step_(options.step) {
  log().addSink([this](std::string_view line) { lines_.emplace_back(line); });
  // Tests look at the lines the game draws, as a debug view would.
  world().debugDraw().setWanted(true);
}

Stage::~Stage() {
  // The game ends with the stage, saving the store as the app does (unless the test killed it); a
  // failed save is an error like any other, seen here while the stage still listens to the log.
  if (!host_.finished()) host_.finish();
  for (auto& line : log().errors()) {
    bool announced = std::any_of(expectedErrors_.begin(), expectedErrors_.end(),
                                 [&](const std::string& e) { return line.find(e) != std::string::npos; });
    if (!announced) ADD_FAILURE() << "unexpected error in the log: " << line;
  }
  // An announcement is a claim that the error comes: one that never did outlived its reason.
  for (const std::string& e : expectedErrors_) {
    bool came = std::any_of(log().errors().begin(), log().errors().end(),
                            [&](const std::string& line) { return line.find(e) != std::string::npos; });
    if (!came) ADD_FAILURE() << "an announced error never came: " << e;
  }
}

void Stage::load(const std::string& scene) {
  world().scenes().load(scene);
  stepFrames(1);
  EXPECT_EQ(world().scenes().activeScene(), scene) << "scene " << scene << " did not load";
}

void Stage::loadJson(const std::string& json, const std::string& name) {
  std::string error;
  auto data = SceneFiles(host_.scenesDir()).parseText(json, name, &error);
  ASSERT_TRUE(data) << error;
  host_.addInlineScene(name, json);
  load(name);
}

void Stage::stepFrames(int frames) {
  for (int i = 0; i < frames; ++i) world().step(step_);
}

void Stage::stepSeconds(double seconds) {
  // Counted in whole frames, rounded, so that 2.53 s at 1 ms is exactly 2530 frames.
  long frames = std::lround(seconds / step_);
  for (long i = 0; i < frames; ++i) world().step(step_);
}

void Stage::stepGameSeconds(double seconds) {
  double until = clock().time() + seconds - 1e-9;
  for (int i = 0; clock().time() < until; ++i) {
    if (i >= 1000000) {
      ADD_FAILURE() << "game time did not advance (time scale " << clock().timeScale() << ")";
      return;
    }
    world().step(step_);
  }
}

GameObject* Stage::tryObject(const std::string& ref) { return resolveObject(world(), ref, nullptr); }

GameObject& Stage::object(const std::string& ref) {
  std::string error;
  GameObject* o = resolveObject(world(), ref, &error);
  if (!o) {
    ADD_FAILURE() << "reference " << ref << ": " << error;
    throw std::runtime_error("unresolved reference " + ref);
  }
  return *o;
}

void Stage::call(const std::string& member, Arg arg) {
  MemberRef m;
  std::string error;
  if (!resolveMember(world(), member, &m, &error) ||
      !World::callOperation(*m.component, m.member, arg, &error))
    ADD_FAILURE() << "call " << member << ": " << error;
}

void Stage::walkInto(const std::string& mover, const std::string& place) {
  object(mover).setPosition(object(place).position());
  stepFrames(1);
}

bool Stage::logged(const std::string& text) { return loggedCount(text) > 0; }

int Stage::loggedCount(const std::string& text) {
  return static_cast<int>(std::count_if(
      lines_.begin(), lines_.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

std::optional<int32_t> Stage::savedPref(const std::string& key) {
  FilePrefs disk(host_.prefsPath());
  if (!disk.hasKey(key)) return std::nullopt;
  return disk.getInt(key, 0);
}

}  // namespace hush::test
