// The saved progress: the only keys the game keeps in the preference store. Every read and write
// of them goes through these names, so that the level selection, the level manager and the
// opening cutscene agree on their spelling (case matters: "level" and "Level1CutScene").
#pragma once

#include <cstdint>
#include <string>

namespace hush::progress {

// The level to play, 1 to 10; written by the level selection, read when a level starts and ends.
inline constexpr const char* kLevel = "level";
// 1 once the opening cutscene has started on this device; from then on it offers a skip button.
inline constexpr const char* kLevel1CutScene = "Level1CutScene";

// 1 when level `level` may be picked: "level" + the number in decimal digits + "lock" (level2lock).
// Level 1 has no key; it is always open.
inline std::string unlockKey(int64_t level) { return "level" + std::to_string(level) + "lock"; }

}  // namespace hush::progress
