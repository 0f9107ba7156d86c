/*
 * Turns the playing sounds into caption lines. Each update compares every audio source's play
 * count with the one remembered from the previous call: a higher count means a clip has started
 * and adds a timed cue. Looping clips are listed anew on each call. lines and line only read what
 * the last update left.
 */
#include "app/frontend/sound_cues.h"

#include <algorithm>

namespace hush {

void SoundCues::update(World& world, double now) {
  std::erase_if(players_, [](const Player& p) { return !p.source; });
  std::erase_if(cues_, [now](const Cue& c) { return c.until <= now; });
  loops_.clear();
  for (Component* c : world.componentsOfClass("AudioSource")) {
    auto* s = static_cast<AudioSource*>(c);
    auto it =
        std::find_if(players_.begin(), players_.end(), [s](const Player& p) { return p.source.get() == s; });
    if (it == players_.end()) {
      // A source seen for the first time starts from 0, so a clip it started before this call
      // still gets its cue.
      players_.push_back({Ref<AudioSource>(s), 0});
      it = players_.end() - 1;
    }
    if (s->playCount() > it->playCount) {
      const AudioClip* started = s->lastStarted();
      bool played = started && started == s->clip.get();
      std::string name = started ? started->name : s->gameObject().name();
      // A source's own looping clip is left to loops_ below; another clip started on that source
      // still gets a cue.
      if (!(played && s->loop)) {
        const Caption* caption = captionFor(name);
        std::string text = caption ? std::string(caption->text) : "snd: " + name;
        // Shown as long as the clip sounds, so that a long speech is read while it is heard.
        double length = started ? started->length : 0;
        // A repeated sound replaces its old cue, which moves it to the newest place with a fresh
        // end time.
        std::erase_if(cues_, [&](const Cue& q) { return q.text == text; });
        cues_.push_back({text, now + std::max(kShowSeconds, length)});
      }
    }
    it->playCount = s->playCount();
    if (s->loop && s->isPlaying() && s->clip) {
      const Caption* caption = captionFor(s->clip->name);
      loops_.push_back(caption ? std::string(caption->text)
                               : (s->gameObject().name() == "SoundManager" ? "music: " : "loop: ") +
                                     s->clip->name);
    }
  }
}

std::vector<std::string> SoundCues::lines() const {
  // The newest sound first: music goes on for minutes and says least.
  std::vector<std::string> out;
  for (auto it = cues_.rbegin(); it != cues_.rend(); ++it) out.push_back(it->text);
  out.insert(out.end(), loops_.begin(), loops_.end());
  return out;
}

std::string SoundCues::line() const {
  std::string out;
  for (const std::string& l : lines()) out += (out.empty() ? "" : "  ") + l;
  return out;
}

}  // namespace hush
