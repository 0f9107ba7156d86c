#include "app/frontend/captions.h"

#include <algorithm>

namespace hush {

namespace {
// Written from what each clip is in the story, so that the opening cutscene and the police call
// tell a player who hears nothing what a listener hears.
constexpr Caption kCaptions[] = {
    {"music", "Music: a slow, uneasy tune", true},
    {"tap", "Click"},
    {"scream", "A woman screams inside the house"},
    {"screamTalk", "The neighbour talks to himself"},
    {"shovelTalk", "A shovel scrapes in the garden"},
    {"callRing", "A phone rings"},
    {"callType", "Fingers tap on the phone"},
    {"letterType", "Typewriter keys clack"},
    {"loadingTick", "A clock ticks"},
    {"loadingSting", "A sharp sting of music"},
    {"stopThere", "The neighbour shouts: \"Stop there!\""},
    {"die", "A heavy blow; John falls"},
    {"levelResult", "Music: the level is over", true},
    {"doorOpen", "A door creaks open"},
    {"doorClose", "A door shuts"},
    {"doorKnock", "A door bangs into something"},
};
}  // namespace

std::span<const Caption> captions() { return kCaptions; }

const Caption* captionFor(std::string_view clip) {
  auto it = std::find_if(std::begin(kCaptions), std::end(kCaptions),
                         [&](const Caption& c) { return c.clip == clip; });
  return it == std::end(kCaptions) ? nullptr : &*it;
}

}  // namespace hush
