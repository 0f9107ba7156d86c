// Captions for the game's sounds, for a player who cannot hear them (a terminal has no sound; a
// window may be muted). One line per clip the scenes play, in plain words, shown while the clip
// plays (at least kMinSeconds, so that a short click can still be read).
#pragma once

#include <span>
#include <string_view>

namespace hush {

struct Caption {
  std::string_view clip;  // the clip's name in the scenes' asset tables
  std::string_view text;  // what the player reads
  bool music = false;     // background music: shown as such, and only while it loops
};

inline constexpr double kCaptionMinSeconds = 1.5;

// Every caption, one per clip.
std::span<const Caption> captions();
// The caption of a clip, or null for a clip the table does not know.
const Caption* captionFor(std::string_view clip);

}  // namespace hush
