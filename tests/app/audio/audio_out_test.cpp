// What a player hears, through OpenAL Soft's loopback device: the mix of each step goes to a WAV
// file, which the tests read back and measure, channel by channel and second by second.
#include "app/audio/audio_out.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "app/audio/wav_file.h"
#include "platform/audio.h"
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
  void listenAt(Vec3 position, float yaw) { pose_ = AudioOut::Listener{position, Quat::euler(0, yaw, 0)}; }
  double now() const { return double(out_->framesRendered()) / out_->sampleRate(); }

  // Closes the file and measures the RMS of each channel between two times, from full scale.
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
