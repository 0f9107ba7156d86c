#include "platform/fps_kit.h"
#include "platform/navigation.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(FpsHuntingAI, 0) {
  HUSH_FIELD(FpsHuntingAI, huntPlayer);
  HUSH_FIELD(FpsHuntingAI, player);
}

void FpsHuntingAI::update() {
  if (!huntPlayer) return;
  // Looked up once: a clone made at run time has no scene path to the player.
  if (!player) player = world().find("Player");
  auto* agent = component<NavMeshAgent>();
  if (!player || !agent) return;
  agent->resume();
  agent->setDestination(player->position());
}

}  // namespace hush
