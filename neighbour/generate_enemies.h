// The enemy spawner: a first streak that brings one enemy out at each spawn point, half a second
// apart, and `totalStreak` later streaks, each bringing as many out at once at `secondSpawn`,
// `timeforNext` seconds apart from the start. Enemies are copies of one template; the spawner
// keeps no list of them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/object.h"
#include "platform/routine.h"

namespace hush {

class GenerateEnemies : public Component {
  HUSH_COMPONENT(GenerateEnemies)
 public:
  static constexpr float kFirstStreakSeconds = 0.5f;

  std::vector<Ref<GameObject>> spawnPoints;
  Ref<GameObject> ObjectToGenerate;
  Ref<GameObject> secondSpawn;
  int32_t totalStreak = 1;
  float timeforNext = 16;
  bool canHunt = false;

  void start() override;

  Routine GenerateObjects();
  Routine WaitForNextStreak(float time);
  void GenerateObjects(bool next);
  void InstantiateObject(Vec3 spawn, int32_t p);

 private:
  // A copy of the template at `at`, unturned, still as switched as the template is.
  GameObject* copyAt(Vec3 at);
  void setHunting(GameObject& clone);
};

}  // namespace hush
