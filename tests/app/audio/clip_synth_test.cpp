// The clips the scenes name are made in code: each has a sound of its own, its scene's length,
// and a looping clip joins its end to its start without a click.
#include "app/audio/clip_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

namespace hush {
namespace {

constexpr int kRate = 22050;

// Every clip in every scene's asset table under scenes/, with its length.
std::map<std::string, float> sceneClips() {
  std::map<std::string, float> clips;
  for (auto& entry : std::filesystem::recursive_directory_iterator(HUSH_SOURCE_DIR "/scenes")) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    auto doc = nlohmann::json::parse(in, nullptr, false);
    if (!doc.is_object() || !doc.contains("assets") || !doc["assets"].contains("clips")) continue;
    for (auto& [name, clip] : doc["assets"]["clips"].items()) clips[name] = clip.value("length", 0.0f);
  }
  return clips;
}

TEST(ClipSynth, EverySceneClipHasItsOwnSoundMadeAtStartUp) {
  auto clips = sceneClips();
  ASSERT_GT(clips.size(), 15u);
  for (auto& [name, length] : clips) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(hasRecipe(name));
    const auto& known = knownClips();
    auto it = std::find_if(known.begin(), known.end(), [&](const KnownClip& k) { return k.name == name; });
    ASSERT_NE(it, known.end()) << "not made at start-up";
    EXPECT_EQ(it->length, length);
  }
}

TEST(ClipSynth, ClipsAreTheirLengthAudibleAndUnclipped) {
  for (const KnownClip& k : knownClips()) {
    SCOPED_TRACE(std::string(k.name));
    auto pcm = synthesizeClip(k.name, k.length, kRate);
    EXPECT_EQ(pcm.size(), size_t(k.length * kRate + 0.5f));
    int peak = 0;
    size_t atFullScale = 0;
    for (int16_t v : pcm) peak = std::max(peak, std::abs(int(v))), atFullScale += std::abs(int(v)) >= 32767;
    EXPECT_GT(peak, 8000);
    EXPECT_LT(atFullScale, pcm.size() / 1000 + 1);
    EXPECT_EQ(pcm, synthesizeClip(k.name, k.length, kRate)) << "the same sound on every run";
  }
}

TEST(ClipSynth, LoopsMeetTheirStart) {
  for (std::string_view name :
       {std::string_view("music"), kNightAmbienceClip, std::string_view("levelResult")}) {
    SCOPED_TRACE(std::string(name));
    auto pcm = synthesizeClip(name, 20, kRate);
    // The jump from the last sample to the first is no larger than the clip's usual step.
    double usual = 0;
    for (size_t i = 1; i < pcm.size(); ++i) usual = std::max(usual, std::abs(double(pcm[i]) - pcm[i - 1]));
    EXPECT_LT(std::abs(double(pcm.front()) - pcm.back()), usual * 0.5);
  }
}

TEST(ClipSynth, OddNamesAndLengths) {
  EXPECT_FALSE(hasRecipe("whistle"));
  EXPECT_EQ(synthesizeClip("whistle", 0.5f, kRate).size(), size_t(0.5f * kRate));
  EXPECT_TRUE(synthesizeClip("tap", 0, kRate).empty());
  EXPECT_TRUE(synthesizeClip("tap", -1, kRate).empty());
  EXPECT_TRUE(synthesizeClip("tap", NAN, kRate).empty());
  EXPECT_EQ(synthesizeClip("tap", 1e9f, 8000).size(), size_t(600 * 8000));  // held to ten minutes
}

}  // namespace
}  // namespace hush
