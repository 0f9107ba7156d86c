// What a player hears, through OpenAL Soft's loopback device: the mix of each step goes to a WAV
// file, which the tests read back and measure, channel by channel and second by second.
#include "app/audio/audio_out.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "app/audio/wav_file.h"
#include "platform/audio.h"
#include "platform/fps_kit.h"
#include "support/stage.h"

namespace hush {
namespace {

namespace fs = std::filesystem;
using test::Stage;

struct Loudness {
  double left = 0, right = 0;
  double both() const { return std::max(left, right); }
};

// A stage with ears: every frame stepped is heard for the same time.
class Ears {
 public:
  explicit Ears(Stage& stage) : stage_(stage) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() /
            ("hush-audio-" + std::to_string(::getpid()) + "-" + info->name() + ".wav");
    AudioOut::Options o;
    o.output = AudioOut::Output::Loopback;
    o.wavPath = path_;
    o.sampleRate = 22050;
    o.synthesizeAll = false;
    std::string error;
    out_ = AudioOut::create(stage.world(), o, &error);
    EXPECT_TRUE(out_) << error;
  }
  ~Ears() { fs::remove(path_); }

  // Steps and hears `seconds`, calling `each` before every frame.
  void run(double seconds, const std::function<void()>& each = {}) {
    for (int n = int(std::lround(seconds * 60)); n > 0; --n) {
      if (each) each();
      stage_.stepFrames(1);
      if (pose_)
        out_->update(1.0 / 60, *pose_);
      else
        out_->update(1.0 / 60);
    }
  }
  // Heard as a window at three times the step rate does: three updates a step.
  void runDrawingFaster(double seconds, const std::function<void()>& each) {
    for (int n = int(std::lround(seconds * 60)); n > 0; --n) {
      each();
      stage_.stepFrames(1);
      for (int k = 0; k < 3; ++k) out_->update(1.0 / 180, *pose_);
    }
  }
  void listenAt(Vec3 position, float yaw) { pose_ = AudioOut::Listener{position, Quat::euler(0, yaw, 0)}; }
  double now() const { return double(out_->framesRendered()) / out_->sampleRate(); }

  // Closes the file (nothing heard after is kept) and measures the RMS of each channel between
  // two times, from full scale.
  Loudness between(double from, double to) {
    if (!wav_) {
      EXPECT_TRUE(out_->finish());
      wav_.emplace();
      std::string error;
      EXPECT_TRUE(readWav(path_, &*wav_, &error)) << error;
      EXPECT_EQ(wav_->channels, 2);
    }
    size_t a = size_t(from * wav_->sampleRate),
           b = std::min(size_t(to * wav_->sampleRate), wav_->samples.size() / 2);
    double l = 0, r = 0;
    for (size_t i = a; i < b; ++i) {
      l += std::pow(wav_->samples[2 * i] / 32768.0, 2);
      r += std::pow(wav_->samples[2 * i + 1] / 32768.0, 2);
    }
    double n = double(std::max<size_t>(1, b - a));
    return {std::sqrt(l / n), std::sqrt(r / n)};
  }

  // How bright the left channel sounds: the level of its sample-to-sample change against its
  // level, which grows with the share of high frequencies.
  double brightness() const {
    double level = 0, change = 0;
    for (size_t i = 2; i < wav_->samples.size(); i += 2) {
      double a = wav_->samples[i - 2], b = wav_->samples[i];
      level += b * b, change += (b - a) * (b - a);
    }
    return level > 0 ? std::sqrt(change / level) : 0;
  }

 private:
  Stage& stage_;
  std::string path_;
  std::unique_ptr<AudioOut> out_;
  std::optional<AudioOut::Listener> pose_;
  std::optional<WavData> wav_;
};

constexpr double kSilence = 1e-4;  // -80 dB: nothing but rounding

// A door leaf (it has a collider, so it sounds from its place) beside a listener given by pose.
const char* kDoorScene = R"({
  "assets": {"clips": {"doorOpen": {"length": 1.2}}},
  "objects": [
    {"name": "Door", "position": [-3, 1.5, 0],
     "components": [{"class": "BoxCollider", "size": [1, 2, 0.1]}, {"class": "AudioSource", "clip": "doorOpen"}]}
  ]
})";

TEST(AudioOut, DoorSoundsFromItsSideOfTheListener) {
  struct Case {
    float yaw;  // where the listener faces (0: +Z, the door on his left)
    bool louderOnLeft;
  } cases[] = {{0, true}, {180, false}, {90, true}};  // facing +X the door is behind: a draw, not right
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaw);
    Stage stage;
    stage.loadJson(kDoorScene);
    Ears ears(stage);
    ears.listenAt({0, 1.6f, 0}, c.yaw);
    stage.component<AudioSource>("Door").play();
    ears.run(1.0);
    Loudness heard = ears.between(0, 1.0);
    if (c.yaw == 90) {
      EXPECT_GT(heard.both(), 0.003);
      EXPECT_NEAR(heard.left / heard.right, 1.0, 0.25);
    } else if (c.louderOnLeft) {
      EXPECT_GT(heard.left, 2 * heard.right);
    } else {
      EXPECT_GT(heard.right, 2 * heard.left);
    }
  }
}

TEST(AudioOut, EveryDoorOfTheHouseSoundsFromItsPlace) {
  // In the level's own house: each door creaks on the left of a listener two metres out from its
  // doorway, looking along the wall, over the level's night bed.
  Stage stage;
  stage.prefs().setInt("level", 2);
  stage.load("MainGame");
  Ears ears(stage);
  ears.run(3);  // the objective typed
  auto creak = std::make_shared<AudioClip>(AudioClip{"doorOpen", 1.2f});
  auto doors = stage.world().componentsOfClass("RotatorMovement");
  ASSERT_GE(doors.size(), 5u);
  std::vector<std::pair<std::string, double>> played;
  for (Component* door : doors) {
    GameObject& hinge = door->gameObject();
    GameObject* leaf = hinge.child("Leaf");
    ASSERT_TRUE(leaf);
    Vec3 out = hinge.forward(), facing{-out.z, 0, out.x};  // the doorway on his left
    float yaw = std::atan2(facing.x, facing.z) * 180 / std::numbers::pi_v<float>;
    ears.listenAt(leaf->position() + out * 2 + Vec3{0, 1.6f, 0}, yaw);
    auto* source = door->gameObject().component<AudioSource>();
    ASSERT_TRUE(source);
    source->clip = creak;
    played.emplace_back(door->gameObject().path(), ears.now());
    source->play();
    ears.run(1.3);
  }
  for (auto& [door, from] : played) {
    SCOPED_TRACE(door);
    Loudness heard = ears.between(from, from + 1.2);
    EXPECT_GT(heard.left, 2 * heard.right);
  }
}

TEST(AudioOut, AWallBetweenMufflesASoundATriggerDoesNot) {
  struct Case {
    const char* between;  // what stands between the listener and the scream, two metres ahead
    bool muffled;
  } cases[] = {
      {"", false},
      {R"(, "components": [{"class": "BoxCollider", "size": [6, 4, 0.2]}])", true},
      {R"(, "components": [{"class": "BoxCollider", "isTrigger": true, "size": [6, 4, 0.2]}])", false}};
  double open = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.between);
    Stage stage;
    stage.loadJson(std::string(R"({
      "assets": {"clips": {"scream": {"length": 2}}},
      "objects": [
        {"name": "Between", "position": [0, 1.5, 2])") +
                   c.between + R"(},
        {"name": "Victim", "position": [0, 0, 4],
         "components": [{"class": "CapsuleCollider", "center": [0, 1, 0]}, {"class": "AudioSource", "clip": "scream"}]}
      ]})");
    Ears ears(stage);
    ears.listenAt({0, 1.6f, 0}, 0);
    stage.component<AudioSource>("Victim").play();
    ears.run(2);
    double heard = ears.between(0, 2).both();
    if (!open) open = heard;
    if (c.muffled) {
      EXPECT_LT(heard, open * 0.7);
    } else {
      EXPECT_NEAR(heard, open, open * 0.01);
    }
  }
}

TEST(AudioOut, NeighbourStepsGrowLouderAsHeComes) {
  // He walks at 1.5 m/s down a wooden corridor of the house toward a listener at its end.
  Stage stage;
  stage.loadJson(R"({"objects": [
    {"name": "House", "children": [
      {"name": "Floor", "position": [0, -0.15, 10], "components": [{"class": "BoxCollider", "size": [4, 0.3, 30]}]}]},
    {"name": "Neighbour", "tag": "Chacha", "position": [0, 0, 22],
     "components": [{"class": "CapsuleCollider", "radius": 0.4, "height": 2, "center": [0, 1, 0]}]}
  ]})");
  Ears ears(stage);
  ears.listenAt({0, 1.6f, 0}, 180);
  GameObject& him = stage.object("Neighbour");
  ears.run(12, [&] { him.setPosition(him.position() + Vec3{0, 0, -1.5f / 60}); });
  double before = 0;
  for (int second = 1; second < 12; second += 2) {
    double now = ears.between(second, second + 2).both();
    SCOPED_TRACE(second);
    EXPECT_GT(now, before * 1.15);
    before = now;
  }
  EXPECT_GT(before, 0.01);
}

TEST(AudioOut, PlayerStepsAreSofterThanHisAndSoftestCrouched) {
  // The same walk across the listener's view, three metres ahead, by each walker in turn.
  struct Case {
    const char* tag;
    bool crouched;
  } cases[] = {{"Chacha", false}, {"Player", false}, {"Player", true}};
  double before = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + (c.crouched ? " crouched" : ""));
    Stage stage;
    stage.loadJson(std::string(R"({"objects": [{"name": "Walker", "tag": ")") + c.tag +
                   R"(", "position": [-3, 0, 3],
        "components": [{"class": "FpsBodyWalker", "enabled": false}]}]})");
    stage.component<FpsBodyWalker>("Walker").crouched = c.crouched;
    Ears ears(stage);
    ears.listenAt({0, 1.6f, 0}, 0);
    GameObject& walker = stage.object("Walker");
    ears.run(4, [&] { walker.setPosition(walker.position() + Vec3{1.5f / 60, 0, 0}); });
    double heard = ears.between(0, 4).both();
    EXPECT_GT(heard, 0.001);
    EXPECT_LT(heard, before * 0.8);
    before = heard;
  }
}

TEST(AudioOut, StepsSoundOfWoodInTheHouseAndOfGrassOutside) {
  // Grass is a rustle of bright noise, a board a low thump.
  double bright[2];
  for (int inHouse = 0; inHouse < 2; ++inHouse) {
    Stage stage;
    stage.loadJson(std::string(R"({"objects": [
      {"name": ")") +
                   (inHouse ? "House" : "Plot") + R"(", "children": [
        {"name": "Ground", "position": [0, -0.15, 0], "components": [{"class": "BoxCollider", "size": [20, 0.3, 20]}]}]},
      {"name": "Neighbour", "tag": "Chacha", "position": [-3, 0, 2]}]})");
    Ears ears(stage);
    ears.listenAt({0, 1.6f, 0}, 0);
    GameObject& him = stage.object("Neighbour");
    ears.run(4, [&] { him.setPosition(him.position() + Vec3{1.5f / 60, 0, 0}); });
    ears.between(0, 0);
    bright[inHouse] = ears.brightness();
  }
  EXPECT_GT(bright[0], 2 * bright[1]);
}

TEST(AudioOut, StepsFollowTheWorldHoweverOftenItIsHeard) {
  double heard[2];
  for (int faster = 0; faster < 2; ++faster) {
    Stage stage;
    stage.loadJson(R"({"objects": [{"name": "Neighbour", "tag": "Chacha", "position": [-3, 0, 3]}]})");
    Ears ears(stage);
    ears.listenAt({0, 1.6f, 0}, 0);
    GameObject& him = stage.object("Neighbour");
    auto walk = [&] { him.setPosition(him.position() + Vec3{1.5f / 60, 0, 0}); };
    if (faster)
      ears.runDrawingFaster(4, walk);
    else
      ears.run(4, walk);
    heard[faster] = ears.between(0, 4).both();
  }
  EXPECT_GT(heard[0], 0.001);
  EXPECT_NEAR(heard[1], heard[0], heard[0] * 0.05);
}

TEST(AudioOut, StandingStillMakesNoSteps) {
  Stage stage;
  stage.loadJson(R"({"objects": [{"name": "Neighbour", "tag": "Chacha", "position": [0, 0, 3]}]})");
  Ears ears(stage);
  ears.listenAt({0, 1.6f, 0}, 0);
  ears.run(2);
  EXPECT_LT(ears.between(0, 2).both(), kSilence);
}

TEST(AudioOut, MutingTheMenuMusicSilencesTheMix) {
  Stage stage;
  stage.load("MainMenu");
  Ears ears(stage);
  ears.run(8);  // the music starts 6.5 s in
  EXPECT_LT(ears.between(0, 6).both(), kSilence);
  ASSERT_TRUE(stage.press("MainMenu/MenuPanel/SoundOn"));
  ears.run(2);
  ears.run(2);
  EXPECT_GT(ears.between(7, 8).both(), 0.02);
  EXPECT_LT(ears.between(9, 12).both(), kSilence);
}

TEST(AudioOut, DisabledListenerSilencesEverything) {
  // How the level pauses its sound: the camera's listener switched off silences the night bed
  // and every player, and they come back with it.
  Stage stage;
  stage.loadJson(R"({
    "assets": {"clips": {"doorKnock": {"length": 0.6}}},
    "objects": [
      {"name": "Main Camera", "position": [0, 1.6, 0], "components": [{"class": "AudioListener"}]},
      {"name": "Radio", "components": [{"class": "AudioSource", "clip": "doorKnock", "loop": true}]}
    ]})");
  Ears ears(stage);
  stage.component<AudioSource>("Radio").play();
  ears.run(1);
  stage.component<AudioListener>("Main Camera").setEnabled(false);
  ears.run(1);
  stage.component<AudioListener>("Main Camera").setEnabled(true);
  ears.run(1);
  EXPECT_GT(ears.between(0, 1).both(), 0.01);
  EXPECT_LT(ears.between(1.1, 2).both(), kSilence);
  EXPECT_GT(ears.between(2.1, 3).both(), 0.01);
}

TEST(AudioOut, FollowsThePlayersVolumeStopAndLength) {
  Stage stage;
  stage.loadJson(R"({
    "assets": {"clips": {"music": {"length": 4}, "tap": {"length": 0.15}}},
    "objects": [
      {"name": "Music", "components": [{"class": "AudioSource", "clip": "music", "loop": true}]},
      {"name": "Tap", "components": [{"class": "AudioSource", "clip": "tap"}]}
    ]})");
  Ears ears(stage);
  auto& music = stage.component<AudioSource>("Music");
  music.play();
  ears.run(2);
  music.volume = 0.5f;
  ears.run(2);
  music.stop();
  stage.component<AudioSource>("Tap").play();
  ears.run(1);
  double full = ears.between(0.5, 2).both(), half = ears.between(2.5, 4).both();
  EXPECT_NEAR(half / full, 0.5, 0.15);
  EXPECT_GT(ears.between(4, 4.15).both(), 0.005);  // the tap, its length long
  EXPECT_LT(ears.between(4.25, 5).both(), kSilence);
}

TEST(AudioOut, TheSameRunMixesTheSameFile) {
  // The clips are made on worker threads while the game runs; whatever their pace, the mix of a
  // run is the same, sample for sample.
  std::vector<int16_t> runs[2];
  for (auto& samples : runs) {
    Stage stage;
    stage.load("MainMenu");
    std::string path =
        (fs::temp_directory_path() / ("hush-audio-same-" + std::to_string(::getpid()) + ".wav")).string();
    AudioOut::Options o;
    o.output = AudioOut::Output::Loopback;
    o.wavPath = path;
    o.sampleRate = 11025;
    auto out = AudioOut::create(stage.world(), o);
    ASSERT_TRUE(out);
    for (int i = 0; i < 8 * 60; ++i) {
      stage.stepFrames(1);
      out->update(1.0 / 60);
    }
    ASSERT_TRUE(out->finish());
    WavData wav;
    std::string error;
    ASSERT_TRUE(readWav(path, &wav, &error)) << error;
    fs::remove(path);
    samples = wav.samples;
  }
  EXPECT_EQ(runs[0].size(), size_t(8 * 11025 * 2));
  EXPECT_TRUE(runs[0] == runs[1]);
  EXPECT_TRUE(std::any_of(runs[0].begin(), runs[0].end(), [](int16_t v) { return v != 0; }));
}

TEST(AudioOut, LoopbackRefusesAFileItCannotWrite) {
  Stage stage;
  AudioOut::Options o;
  o.output = AudioOut::Output::Loopback;
  o.wavPath = "/nonexistent-dir/out.wav";
  o.synthesizeAll = false;
  std::string error;
  EXPECT_FALSE(AudioOut::create(stage.world(), o, &error));
  EXPECT_NE(error.find("/nonexistent-dir/out.wav"), std::string::npos) << error;
}

TEST(AudioOut, WithoutASoundDevicePlaysSilentlyWithOneLine) {
  // On a machine with a sound card this hears the game and says nothing; on one without (CI),
  // it says so once, and nothing else reaches the terminal.
  Stage stage;
  stage.load("MainMenu");
  std::vector<std::string> lines;
  AudioOut::Options o;
  o.synthesizeAll = false;
  o.note = [&](const std::string& line) { lines.push_back(line); };
  ::testing::internal::CaptureStderr();
  auto out = AudioOut::create(stage.world(), o);
  std::string stray = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(out);
  EXPECT_EQ(stray, "");
  if (out->audible()) {
    EXPECT_TRUE(lines.empty());
  } else {
    EXPECT_EQ(lines, std::vector<std::string>{"audio: no sound device; playing silently"});
  }
  for (int i = 0; i < 600; ++i) {
    stage.stepFrames(1);
    out->update(1.0 / 60);
  }
  EXPECT_EQ(lines.size(), out->audible() ? 0u : 1u);
}

}  // namespace
}  // namespace hush
