// Every sound of the game made in code: the scenes name clips and their lengths but ship no sound
// files, so each clip is synthesised from its name when the audio output starts (or when a scene
// names a clip or a length not met before). Mono, 16-bit, at the output's sample rate.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace hush {

// Clips the front end plays on its own, read from the game's state rather than from a player:
// steps follow a walker's movement, the night bed plays under a level.
inline constexpr std::string_view kFootstepWoodClip = "footstepWood";
inline constexpr std::string_view kFootstepGrassClip = "footstepGrass";
inline constexpr std::string_view kNightAmbienceClip = "nightAmbience";

// Every clip the shipped scenes name, with the length the scene gives it, and the front end's own.
struct KnownClip {
  std::string_view name;
  float length;
};
const std::vector<KnownClip>& knownClips();

// True when `name` has a sound of its own; any other name gets a soft neutral blip.
bool hasRecipe(std::string_view name);

// `length` seconds of the named sound; a looping clip (the music, the night bed) ends where it
// begins, so that its loop has no seam.
std::vector<int16_t> synthesizeClip(std::string_view name, float length, int sampleRate);

}  // namespace hush
