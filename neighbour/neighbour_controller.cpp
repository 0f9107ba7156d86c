/*
 * Runs the neighbour in two modes, a patrol along the current level's waypoints and a chase of the
 * player, until a catch ends both. While canPatrol is true he patrols; noticing the player clears
 * it, and losing him, a crouch, the level's end or a lack of headway sets it again. In a running
 * frame the senses settle the mode first, and the movement step then acts on it, steering by
 * currentPoint or by lastSeen. The start must pass its checks and collect the waypoints first,
 * since update does nothing without ready_.
 */
#include "neighbour/neighbour_controller.h"

#include <cmath>
#include <string>

#include "platform/log.h"
#include "platform/physics.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(NeighbourController, 0) {
  HUSH_FIELD(NeighbourController, target);
  HUSH_FIELD(NeighbourController, GM);
  HUSH_FIELD(NeighbourController, cam);
  HUSH_FIELD(NeighbourController, rayOrigin);
  HUSH_FIELD(NeighbourController, wayPointsMainObject);
  HUSH_FIELD(NeighbourController, wps);
  HUSH_FIELD(NeighbourController, stopThereClip);
  HUSH_FIELD(NeighbourController, currentPoint);
  HUSH_FIELD(NeighbourController, caughtRange);
  HUSH_FIELD(NeighbourController, maxFollowRange);
  HUSH_FIELD(NeighbourController, minFollowRange);
  HUSH_FIELD(NeighbourController, walkSpeed);
  HUSH_FIELD(NeighbourController, runSpeed);
  HUSH_FIELD(NeighbourController, loseSightSeconds);
  HUSH_FIELD(NeighbourController, followRange);
  HUSH_FIELD(NeighbourController, agent);
  HUSH_FIELD(NeighbourController, anim);
  HUSH_FIELD(NeighbourController, canPatrol);
  HUSH_FIELD(NeighbourController, caught);
  HUSH_FIELD(NeighbourController, reverse);
  HUSH_FIELD(NeighbourController, startWait);
  HUSH_FIELD(NeighbourController, isSoundPlayed);
  HUSH_FIELD(NeighbourController, fpsWalker);
  HUSH_FIELD(NeighbourController, mgr);
  HUSH_FIELD(NeighbourController, myAudio);
  HUSH_FIELD(NeighbourController, lastSeen);
  HUSH_FIELD(NeighbourController, unseenFor);
  HUSH_FIELD(NeighbourController, noticedBy);
  HUSH_FIELD(NeighbourController, noticedFrom);
  HUSH_FIELD(NeighbourController, noticedAt);
  HUSH_FIELD(NeighbourController, caughtAt);
  HUSH_OP(NeighbourController, GetWayPoints);
  HUSH_OP(NeighbourController, CheckPlayerDistance);
  HUSH_OP(NeighbourController, Patrol);
  HUSH_OP(NeighbourController, StopPlayer);
}

// Only start sets ready_ again, so a fault found while he runs stops him for good and is logged
// once, not every frame.
void NeighbourController::idle(const std::string& why) {
  ready_ = false;
  world().log().error(objectFault(*this, "", why + "; the neighbour stays idle"));
}

void NeighbourController::start() {
  canPatrol = false;
  agent = component<NavMeshAgent>();
  anim = component<Animator>();
  fpsWalker = componentOn<FpsBodyWalker>(target);
  // Set before the checks because GetWayPoints reports its own failures by clearing it again.
  ready_ = true;
  if (!agent) return idle("no NavMeshAgent on the neighbour");
  if (!target) return idle("no target (the player) assigned");
  if (!fpsWalker) return idle("the target " + target->path() + " has no FpsBodyWalker");
  if (!GM || !GM->component<LevelFlow>()) return idle("GM has no ScriptManager");
  GetWayPoints();
  if (!ready_) return;
  if (!currentPointValid()) return;
  gameObject().setPosition(wps[0]->position());
  mgr = GM->component<LevelFlow>();
  myAudio = component<AudioSource>();
}

void NeighbourController::GetWayPoints() {
  auto* manager = componentOn<LevelFlow>(GM);
  if (!manager) return idle("GM has no ScriptManager to read the level from");
  int32_t level = manager->currentLevel();
  // Levels count from 1 and the array from 0: level 3 reads entry 2, and level 0 or one past the
  // last entry leaves him idle.
  if (level < 1 || level > static_cast<int32_t>(wayPointsMainObject.size()))
    return idle("level " + std::to_string(level) + " has no entry in wayPointsMainObject (1 to " +
                std::to_string(wayPointsMainObject.size()) + ")");
  GameObject* parent = wayPointsMainObject[level - 1].get();
  if (!parent) return idle("wayPointsMainObject[" + std::to_string(level - 1) + "] is not assigned");
  const auto& children = parent->children();
  if (children.empty()) return idle("waypoint parent " + parent->path() + " has no waypoints");
  // The order of the parent's children is the order of the path.
  wps.assign(children.begin(), children.end());
  canPatrol = true;
}

bool NeighbourController::currentPointValid() {
  if (currentPoint >= 0 && currentPoint < static_cast<int32_t>(wps.size()) && wps[currentPoint]) return true;
  idle("currentPoint " + std::to_string(currentPoint) + " is not one of the " + std::to_string(wps.size()) +
       " waypoints");
  return false;
}

void NeighbourController::update() {
  if (!ready_ || caught) return;
  // The scene's objects may go while he runs; he stops rather than reach for them.
  if (!agent) return idle("no NavMeshAgent on the neighbour");
  if (!target || !mgr) return idle("the target or the level manager is gone");
  // A frozen game: nobody moves, so there is nothing new to notice, and a shout or a timer
  // running on would betray a player who paused in his sight.
  if (!(world().clock().deltaTime() > 0)) return;
  CheckPlayerDistance();
  Patrol();
}

void NeighbourController::CheckPlayerDistance() {
  if (!ready_ || !target || !mgr) return;
  const float dt = world().clock().deltaTime();
  float d = Vec3::distance(gameObject().position(), target->position());
  if ((fpsWalker && fpsWalker->crouched) || mgr->levelEnded()) {
    endChase();
    isSoundPlayed = false;
    return;
  }
  if (canPatrol) {
    // Runs down only while he patrols; until it is used up he does not look for the player at all.
    if (walkOnFor_ > 0) walkOnFor_ -= dt;
    if (!(d < followRange)) isSoundPlayed = false;
    if (walkOnFor_ <= 0 && senses(d)) {
      noteNoticing(d < kNoticeAlwaysRange && onHisStorey() ? 2 : 1, d);
      beginChase();
    }
  } else if (senses(d)) {
    lastSeen = target->position();
    unseenFor = 0;
  } else {
    unseenFor += dt;
  }
  // Tested afresh rather than as an else, because the block above may just have begun a chase.
  if (!canPatrol) {
    // Being near lastSeen counts only once the player is out of his senses; while he is sensed,
    // lastSeen is the player's own position, and closing in would end the chase.
    bool lookedThere = unseenFor > 0 && Vec3::distance(gameObject().position(), lastSeen) < kSearchedRange;
    if (lookedThere || unseenFor >= loseSightSeconds) {
      endChase();
    } else if (!makingHeadway(dt)) {
      endChase();
      // Without this pause he would sense the same player out of reach in the next frame and get
      // stuck again.
      walkOnFor_ = kWalkOnSeconds;
    }
  }
  // Within the catch range he catches a standing player on his storey whether he senses him or
  // not.
  if (d < caughtRange && !caught && onHisStorey()) {
    // A catch straight out of patrol had no noticing before it, so it is recorded here; a running
    // chase keeps the record from its beginning.
    if (canPatrol) noteNoticing(2, d);
    caughtAt = target->position();
    catchPlayer();
  }
}

void NeighbourController::noteNoticing(int32_t how, float distance) {
  noticedBy = how;
  noticedFrom = distance;
  noticedAt = target->position();
}

// Close by on the same storey he needs no line of sight, and the ray is not cast; farther off, or
// on another storey, only the ray decides.
bool NeighbourController::senses(float distance) {
  if (!(distance < followRange)) return false;
  return (distance < kNoticeAlwaysRange && onHisStorey()) || CheckRayCast();
}

bool NeighbourController::onHisStorey() const {
  return std::fabs(target->position().y - gameObject().position().y) < kSameStoreyHeight;
}

// Seeds everything a chase is judged by, so that the place, the timers and the headway mark of an
// earlier chase cannot end this one early.
void NeighbourController::beginChase() {
  canPatrol = false;
  lastSeen = target->position();
  unseenFor = 0;
  headwayFrom_ = gameObject().position();
  stillFor_ = 0;
}

void NeighbourController::endChase() {
  if (!canPatrol) isSoundPlayed = false;
  canPatrol = true;
  unseenFor = 0;
}

// Measures from a mark that moves only when he gets more than kHeadwayRange away from it, not from
// frame to frame. Pacing about inside that range therefore counts as standing still, while slow
// but steady movement adds up and resets the timer.
bool NeighbourController::makingHeadway(float dt) {
  Vec3 here = gameObject().position();
  if (Vec3::distance(here, headwayFrom_) > kHeadwayRange) {
    headwayFrom_ = here;
    stillFor_ = 0;
    return true;
  }
  stillFor_ += dt;
  return stillFor_ < kNoHeadwaySeconds;
}

bool NeighbourController::CheckRayCast() {
  if (!ready_ || !rayOrigin) return false;
  // The direction runs from his own position to the player's, but the ray starts at rayOrigin, so
  // it travels parallel to the line between the two.
  Vec3 direction = (target->position() - gameObject().position()).normalized();
  Vec3 from = rayOrigin->position();
  drawSightLine(from, direction);
  RaycastHit hit;
  if (!world().physics().raycast(from, direction, kSightLength, &hit, kDefaultRaycastLayers)) return false;
  GameObject* seen = hit.object ? hit.object : hit.collider ? &hit.collider->gameObject() : nullptr;
  if (!seen) return false;
  log(seen->name());
  // The object hit must be the target itself; a hit on anything else, a child object of the player
  // included, counts as not seen.
  return seen == target.get();
}

// The sight ray's red line is a development aid: the frame's debug lines, which a front end may
// show and a headless run only keeps. Drawn as long as the ray is cast.
void NeighbourController::drawSightLine(Vec3 from, Vec3 direction) {
  world().debugDraw().ray(from, direction * kSightLength, Color::red());
}

void NeighbourController::catchPlayer() {
  // Set first, as this flag keeps update and Patrol from moving him again or failing the level
  // twice.
  caught = true;
  agent->stop();
  StopPlayer();
  if (anim) {
    anim->setBool("run", false);
    anim->setTrigger("punch");
  }
  if (cam) {
    if (auto* look = cam->component<FpsCameraLook>()) look->setEnabled(false);
    cam->lookAt(gameObject().position());
  }
  mgr->LevelFailed();
}

// The range in use, followRange, takes up the new values at the next patrol or chase step.
void NeighbourController::tuneChase(float maxFollow, float minFollow, float run) {
  maxFollowRange = maxFollow;
  minFollowRange = minFollow;
  runSpeed = run;
}

void NeighbourController::StopPlayer() {
  if (!target) return;
  auto* input = target->component<FpsInputReader>();
  if (!input) return;
  input->setEnabled(false);
  // Zeroed as well as switched off, so that a key held at the moment of the catch leaves no walk
  // or sprint value behind.
  input->moveY = 0;
  input->moveX = 0;
  input->sprintHold = false;
}

void NeighbourController::Patrol() {
  if (!ready_ || !agent || !target) return;
  // Nothing after a catch, also in the frame of the catch itself: a player caught out of sight
  // leaves canPatrol set, and a patrol step would send the stopped neighbour on down his path.
  if (caught) return;
  if (canPatrol)
    patrolStep();
  else
    chaseStep();
}

void NeighbourController::patrolStep() {
  // The range differs by mode: with a minimum of 8 and a maximum of 15, say, he notices a player
  // inside 8 but follows him out to 15.
  followRange = minFollowRange;
  if (!currentPointValid()) return;
  if (Vec3::distance(gameObject().position(), wps[currentPoint]->position()) < kArrivedRange) stepWaypoints();
  if (startWait) {
    agent->stop();
    ToggleNeighbourAlertness(walkSpeed, false, "walk");
  } else {
    ToggleNeighbourAlertness(walkSpeed, false, "run");
    ToggleNeighbourAlertness(walkSpeed, true, "walk");
    agent->resume();
    agent->setDestination(wps[currentPoint]->position());
  }
}

// Walks the path back and forth. With four waypoints the index runs 0, 1, 2, 3, 2, 1, 0, 1:
// arriving at 3 sets reverse and picks 2, while arriving at 0 clears it and leaves the index at 0,
// so that the next call picks 1. A single waypoint keeps the index at 0. Each turn starts one
// pause, and startWait prevents a second timer.
void NeighbourController::stepWaypoints() {
  const int32_t last = static_cast<int32_t>(wps.size()) - 1;
  const int32_t c = currentPoint;
  if (c < last && !reverse) {
    currentPoint = c + 1;
  } else if (c > 0) {
    currentPoint = c - 1;
    if (!startWait && !reverse) {
      startRoutine(WaitAfterPatrolling());
      startWait = true;
    }
    reverse = true;
  } else {
    if (!startWait && reverse) {
      startRoutine(WaitAfterPatrolling());
      startWait = true;
    }
    reverse = false;
  }
}

Routine NeighbourController::WaitAfterPatrolling() {
  co_await seconds(kPauseSeconds);
  startWait = false;
  // The index and the waypoint are checked again because either may have changed during the wait.
  if (currentPoint >= 0 && currentPoint < static_cast<int32_t>(wps.size()) && wps[currentPoint])
    gameObject().lookAt(wps[currentPoint]->position());
}

void NeighbourController::chaseStep() {
  if (!target) return;
  // One shout per chase: the flag is cleared when the chase ends.
  if (!isSoundPlayed) {
    log("stop");
    if (myAudio) {
      myAudio->clip = stopThereClip;
      myAudio->play();
    }
    isSoundPlayed = true;
  }
  ToggleNeighbourAlertness(runSpeed, false, "walk");
  ToggleNeighbourAlertness(runSpeed, true, "run");
  agent->resume();
  // Where he last sensed the player: the player himself while he is sensed, the place he was
  // last sensed at while he is not.
  agent->setDestination(lastSeen);
  gameObject().lookAt(lastSeen);
  followRange = maxFollowRange;
  // Keeps only the turn about the vertical axis, since looking at a higher or lower place also
  // tilts him: (20, 90, 0) becomes (0, 90, 0).
  gameObject().setLocalEulerAngles({0, gameObject().localEulerAngles().y, 0});
}

void NeighbourController::ToggleNeighbourAlertness(float speed, bool animState, std::string_view animName) {
  if (agent) agent->speed = speed;
  if (anim) anim->setBool(animName, animState);
}

}  // namespace hush
