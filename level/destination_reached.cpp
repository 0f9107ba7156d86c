#include "level/destination_reached.h"

#include "level/script_manager.h"
#include "platform/log.h"
#include "platform/minimap.h"
#include "platform/world.h"

namespace hush {

HUSH_CLASS(DestinationReached, 0) {
  HUSH_FIELD(DestinationReached, btnInteract);
  HUSH_FIELD(DestinationReached, Gm);
  HUSH_FIELD(DestinationReached, nextTask);
  HUSH_FIELD(DestinationReached, objToClose);
  HUSH_FIELD(DestinationReached, isFinalTask);
}

void DestinationReached::onTriggerEnter(Collider& other) {
  // Only the player reaches places; the neighbour walks through them.
  if (!other.gameObject().compareTag("Player")) return;
  // The order matters: a final destination never offers a button, and a button destination
  // never hands on by itself.
  if (isFinalTask) {
    auto* manager = componentOn<ScriptManager>(Gm);
    if (!manager) {
      world().log().error(objectFault(*this, "Gm", "no game manager to complete the level"));
      return;
    }
    // Fails quietly and fires again on the next entry.
    if (manager->killCount >= manager->totalKillCount) manager->LevelComplete();
    return;
  }
  if (btnInteract) {
    btnInteract->setActive(true);
    return;
  }
  if (nextTask) {
    nextTask->setActive(true);
    if (objToClose) objToClose->setActive(false);
    // Off the map now; the object itself goes at the end of the frame.
    if (auto* marker = component<MinimapMarker>()) marker->remove();
    world().destroy(gameObject());
  }
}

void DestinationReached::onTriggerExit(Collider& other) {
  if (other.gameObject().compareTag("Player") && btnInteract) btnInteract->setActive(false);
}

}  // namespace hush
