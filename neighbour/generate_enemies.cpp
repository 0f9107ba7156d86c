/*
 * Spawns copies of one template in timed streaks, switching each copy on and, if canHunt is set,
 * making it hunt the player. The start queues the spaced first streak and one delayed routine per
 * later streak, so all the timers run side by side. Both kinds of streak share copyAt and
 * setHunting, and spawnPoints sets the size of both.
 */
#include "neighbour/generate_enemies.h"

#include <string>

#include "platform/fps_kit.h"
#include "platform/log.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(GenerateEnemies, 0) {
  HUSH_FIELD(GenerateEnemies, spawnPoints);
  HUSH_FIELD(GenerateEnemies, ObjectToGenerate);
  HUSH_FIELD(GenerateEnemies, secondSpawn);
  HUSH_FIELD(GenerateEnemies, totalStreak);
  HUSH_FIELD(GenerateEnemies, timeforNext);
  HUSH_FIELD(GenerateEnemies, canHunt);
}

void GenerateEnemies::start() {
  if (!ObjectToGenerate) {
    world().log().error(objectFault(*this, "ObjectToGenerate", "not assigned; nothing spawns"));
    return;
  }
  startRoutine(GenerateObjects());
  // Delays count from the start, not from the previous streak: with totalStreak 2 and timeforNext
  // 16, streaks come at 16 s and 32 s.
  for (int32_t i = 1; i <= totalStreak; ++i)
    startRoutine(WaitForNextStreak(static_cast<float>(i) * timeforNext));
}

GameObject* GenerateEnemies::copyAt(Vec3 at) {
  if (!ObjectToGenerate) return nullptr;
  GameObject& clone = world().instantiate(*ObjectToGenerate);
  clone.setPosition(at);
  clone.setRotation(Quat::identity());
  return &clone;
}

void GenerateEnemies::setHunting(GameObject& clone) {
  if (!canHunt) return;
  if (auto* hunter = clone.component<FpsHuntingAI>())
    hunter->huntPlayer = true;
  else
    world().log().error(objectFault(*this, "canHunt", clone.name() + " has no FpsHuntingAI to hunt with"));
}

Routine GenerateEnemies::GenerateObjects() {
  // By index, not by iterator: the array is the scene's and may be edited while this waits.
  for (size_t k = 0; k < spawnPoints.size(); ++k) {
    if (!spawnPoints[k]) {
      world().log().error(
          objectFault(*this, "spawnPoints[" + std::to_string(k) + "]", "not assigned; skipped"));
      continue;
    }
    Ref<GameObject> clone = copyAt(spawnPoints[k]->position());
    co_await seconds(kFirstStreakSeconds);
    // The copy may have been destroyed during the wait, so the reference is tested again before
    // use.
    if (!clone) continue;
    clone->setActive(true);
    setHunting(*clone);
  }
}

Routine GenerateEnemies::WaitForNextStreak(float time) {
  co_await seconds(time);
  GenerateObjects(true);
}

void GenerateEnemies::GenerateObjects(bool next) {
  if (!next) return;
  if (!secondSpawn) {
    world().log().error(objectFault(*this, "secondSpawn", "not assigned; the streak spawns nothing"));
    return;
  }
  Vec3 at = secondSpawn->position();
  // Only the number of entries counts here, empty ones included: four entries with one unassigned
  // give three enemies in the first streak but four in each later one, all at the same position.
  for (size_t p = 0; p < spawnPoints.size(); ++p) InstantiateObject(at, static_cast<int32_t>(p));
}

void GenerateEnemies::InstantiateObject(Vec3 spawn, int32_t /*p*/) {
  GameObject* clone = copyAt(spawn);
  if (!clone) return;
  clone->setActive(true);
  setHunting(*clone);
}

}  // namespace hush
