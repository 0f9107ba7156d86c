// The neighbour: walks the current level's waypoints back and forth with a pause at each end,
// notices a standing player by distance and line of sight, runs after him, and catches him within
// the catch range, which fails the level.
//
// Once he has noticed the player he commits to the chase: he runs to where he last sensed him and
// catches a player who stays. A chase ends only when the player crouches, the level ends, he
// reaches the place where he last sensed the player and nobody is there, the player has been out
// of his senses (out of sight and 3 m, or beyond the chase range) for loseSightSeconds, or he has
// made no headway for a second (the player is out of his reach). Dropping the chase the moment
// sight was lost let him stand switching between chase and patrol for as long as the player stood
// still. After giving up on a player out of his reach he walks on for a while before he notices
// him again, so that he does not stand at the nearest point forever.
//
// Nothing happens in a frame without game time (paused, the exit popup): he neither notices nor
// shouts, and his timers stand still.
//
// He sets himself up on his first frame after the level manager switches him on, so the level
// has been read by then. Bad scene data (no agent, no player, no level manager, a level without
// waypoints, a starting point outside them) is one error line naming his object, and he stays
// idle where he stands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "level/level_flow.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/fps_kit.h"
#include "platform/navigation.h"
#include "platform/object.h"
#include "platform/routine.h"

namespace hush {

class NeighbourController : public Component, public ChaseTuning {
  HUSH_COMPONENT(NeighbourController)
 public:
  static constexpr float kNoticeAlwaysRange = 3;  // closer than this he notices without looking
  // Noticing without looking, and the catch, need the two on one storey: a height difference
  // below this. The basement's ceiling is 2.6 m under the floor above it, and a player upstairs
  // expects the floor between them to hide him as a wall does; the stairs' ramp, where the two
  // storeys meet, stays within it.
  static constexpr float kSameStoreyHeight = 2;
  static constexpr float kSightLength = 50;
  static constexpr float kArrivedRange = 0.5f;
  static constexpr float kPauseSeconds = 3;
  // Standing still this long in a chase (within kHeadwayRange of one place) ends it.
  static constexpr float kNoHeadwaySeconds = 1;
  static constexpr float kHeadwayRange = 0.3f;
  // Within this of the place he last sensed the player at, he has looked there.
  static constexpr float kSearchedRange = 1;
  // After giving up on a player out of his reach he notices nobody for this long.
  static constexpr float kWalkOnSeconds = 3;

  Ref<GameObject> target;  // the player's body
  Ref<GameObject> GM;
  Ref<GameObject> cam;
  Ref<GameObject> rayOrigin;
  std::vector<Ref<GameObject>> wayPointsMainObject;  // one waypoint parent per level, entry level - 1
  std::vector<Ref<GameObject>> wps;                  // overwritten at set-up: the level's waypoints
  Asset<const AudioClip> stopThereClip;
  int32_t currentPoint = 0;
  float caughtRange = 5;
  float maxFollowRange = 15;
  float minFollowRange = 9;
  float walkSpeed = 2;
  float runSpeed = 4;
  float loseSightSeconds = 10;   // out of his senses this long, a chased player is lost
  float followRange = 9;         // internal
  Ref<NavMeshAgent> agent;       // internal
  Ref<Animator> anim;            // internal
  bool canPatrol = false;        // internal
  bool caught = false;           // internal
  bool reverse = false;          // internal
  bool startWait = false;        // internal
  bool isSoundPlayed = false;    // internal
  Ref<FpsBodyWalker> fpsWalker;  // internal
  Ref<LevelFlow> mgr;            // internal
  Ref<AudioSource> myAudio;      // internal
  Vec3 lastSeen;                 // internal: where the chased player was last sensed
  float unseenFor = 0;           // internal: game seconds since the chased player was last sensed
  // internal, read only by front ends that tell the player why he was caught (the rules never
  // read them): how he last noticed him (0 never, 1 by sight, 2 closer than kNoticeAlwaysRange or
  // caught unseen), from how far and where the player stood, taken when a chase begins and at a
  // catch that no chase came before; and where the player stood when caught.
  int32_t noticedBy = 0;
  float noticedFrom = 0;
  Vec3 noticedAt;
  Vec3 caughtAt;

  void start() override;
  void update() override;

  void GetWayPoints();
  void CheckPlayerDistance();
  bool CheckRayCast();
  void Patrol();
  void ToggleNeighbourAlertness(float speed, bool animState, std::string_view animName);
  void StopPlayer();
  void tuneChase(float maxFollowRange, float minFollowRange, float runSpeed) override;
  Routine WaitAfterPatrolling();

  // Whether set-up found the scene data it needs; false: he stands idle.
  bool ready() const { return ready_; }

 private:
  // Whether the player is sensed now: standing, within `followRange`, and closer than 3 m on his
  // storey or in sight. The caller has checked the stance and the level.
  bool senses(float distance);
  bool onHisStorey() const;
  void noteNoticing(int32_t how, float distance);
  void beginChase();
  void endChase();
  // False once he has made no headway for kNoHeadwaySeconds.
  bool makingHeadway(float dt);
  void catchPlayer();
  void patrolStep();
  void chaseStep();
  void stepWaypoints();
  // False (with the error logged, once) when `currentPoint` does not name a waypoint.
  bool currentPointValid();
  void idle(const std::string& why);
  void drawSightLine(Vec3 from, Vec3 direction);

  bool ready_ = false;
  Vec3 headwayFrom_;     // where his current stretch of standing still began
  float stillFor_ = 0;   // game seconds he has been within kHeadwayRange of headwayFrom_
  float walkOnFor_ = 0;  // game seconds left in which he notices nobody
};

}  // namespace hush
