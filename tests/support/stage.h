// The test stage: a headless game to drive from a test, frame by frame.
//
//   Stage stage;
//   stage.load("MainGame");            // or stage.loadJson(R"({...})")
//   stage.stepSeconds(2.53);
//   EXPECT_TRUE(stage.button("UI/Objective/OK").interactable);
//
// Frames are fixed steps of real time (1/60 s unless set), so runs are deterministic. The log is
// captured: an error line that the test did not announce with expectError() fails the test, and
// so does an announced error that never came.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/host/host.h"
#include "engine/refs.h"
#include "platform/audio.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace hush::test {

class Stage {
 public:
  struct Options {
    double step = 1.0 / 60;
    std::map<std::string, std::string> scenes;  // extra scenes by name, as JSON text
    std::string prefsDir;                       // empty: a temporary directory
  };
  Stage() : Stage(Options{}) {}
  explicit Stage(Options options);
  ~Stage();

  World& world() { return host_.world(); }
  Host& host() { return host_; }
  Clock& clock() { return world().clock(); }
  Log& log() { return world().log(); }
  FilePrefs& prefs() { return host_.prefs(); }
  RecordingAppServices& app() { return host_.app(); }

  // Loads a scene by name (a file under scenes/, or one given in Options) and runs the frame in
  // which it arrives; loadJson does the same for a scene given here.
  void load(const std::string& scene);
  void loadJson(const std::string& json, const std::string& name = "Test");

  void setStep(double seconds) { step_ = seconds; }
  void stepFrames(int frames = 1);
  // Steps fixed frames until `seconds` of real time have passed.
  void stepSeconds(double seconds);
  // Steps fixed frames until the game clock has moved by `seconds` (fails after a million).
  void stepGameSeconds(double seconds);
  void setTimeScale(float scale) { clock().setTimeScale(scale); }

  // Objects by reference (path, Class, Class.field, ...); fails the test when none or several.
  GameObject& object(const std::string& ref);
  GameObject* tryObject(const std::string& ref);
  template <class T>
  T& component(const std::string& ref) {
    GameObject& o = object(ref);
    T* c = o.component<T>();
    if (!c) {
      ADD_FAILURE() << ref << " carries no " << T::staticClass().name;
      throw std::runtime_error("missing component");
    }
    return *c;
  }
  Button& button(const std::string& ref) { return component<Button>(ref); }
  Text& text(const std::string& ref) { return component<Text>(ref); }
  bool active(const std::string& ref) { return object(ref).activeInHierarchy(); }

  // A person's press: nothing happens unless the button is on and pressable.
  bool press(const std::string& ref) { return button(ref).press(); }
  // Runs an operation as a button binding would ("[REF:]Class.Operation").
  void call(const std::string& member, Arg arg = {});
  // Puts `mover` at `place`'s position and runs a frame, so triggers there see it.
  void walkInto(const std::string& mover, const std::string& place);
  void touch(std::vector<Touch> touches) { world().input().setTouches(std::move(touches)); }
  void backKey() { world().input().releaseBackKey(); }

  // Every line logged since the stage was made (the log itself keeps only recent ones).
  const std::vector<std::string>& lines() const { return lines_; }
  // Whether a line containing `text` was logged; how many.
  bool logged(const std::string& text);
  int loggedCount(const std::string& text);
  // Announces an error line containing `text`, so that it does not fail the test; the test
  // fails when no such line comes.
  void expectError(const std::string& text) { expectedErrors_.push_back(text); }
  // The preference as saved on disk (not as held in memory); nullopt when never saved.
  std::optional<int32_t> savedPref(const std::string& key);

 private:
  // Before the host: a host that is torn down still logs (a last save), into these.
  std::vector<std::string> lines_;
  Host host_;
  double step_;
  std::vector<std::string> expectedErrors_;
};

}  // namespace hush::test
