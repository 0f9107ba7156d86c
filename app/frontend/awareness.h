// What the player is shown of the danger, read from the game's state each frame and never kept
// beside it: how aware the neighbour is of him, why a catch happened, and whether he is hidden.
// Reading changes nothing, so a replay passes the same with or without a front end drawing these.
#pragma once

#include <string>
#include <string_view>

#include "platform/world.h"

namespace hush {

struct Awareness {
  enum Level {
    Absent,   // no neighbour about (a menu, a cutscene)
    Unaware,  // patrolling; the player is out of his noticing range, crouched, or the level is over
    Near,     // the player stands within his noticing range: one look and he chases
    Noticed,  // a chase has just begun (his shout is sounding)
    Chasing,
    LostYou,  // in a chase, the player out of his senses: he searches where he last sensed him
    Caught,
  };
  Level level = Absent;
  float distance = 0;     // between him and the player
  float noticeRange = 0;  // the noticing range in force
};

Awareness readAwareness(World& world);
// A word or two for a level ("unaware", "noticed you").
std::string_view awarenessLabel(Awareness::Level level);
// How full the meter stands for a level, of kAwarenessSteps.
inline constexpr int kAwarenessSteps = 4;
int awarenessFill(Awareness::Level level);
// A small meter, as wide as its widest label: "[###.] chasing".
std::string awarenessMeter(const Awareness& a);

// One line of why the player was caught ("He saw you from 6 m in the corridor"), empty when he
// was not.
std::string whyCaught(World& world);

// The player's stance as the neighbour sees it: "hidden", "crouched (he cannot see you)", or empty
// when he stands (or there is no player).
std::string playerStance(World& world);

// The room holding a point, as the house names it, in words ("the living room"); empty outside.
std::string roomAt(World& world, Vec3 point);

}  // namespace hush
