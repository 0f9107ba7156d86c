#include "story/animate_text.h"

#include <vector>

#include "platform/world.h"

namespace hush {

HUSH_CLASS(AnimateText, 0) {
  HUSH_FIELD(AnimateText, okBtn);
  HUSH_FIELD(AnimateText, source);
  HUSH_FIELD(AnimateText, letterType);
  HUSH_OP(AnimateText, PlayTypeSound);
}

namespace {

// The letters of a text as it was typed on the phone: one per 16-bit character unit. A character
// outside the basic plane takes two units, so two letters' time; it appears whole with the second,
// since half of it cannot be shown.
std::vector<std::string> letterUnits(const std::string& text) {
  std::vector<std::string> units;
  size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    size_t len = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xe  ? 3
                 : (lead >> 3) == 0x1e ? 4
                                       : 1;
    if (i + len > text.size()) len = text.size() - i;  // a cut-off sequence is typed as it is
    if (len == 4) units.emplace_back();
    units.push_back(text.substr(i, len));
    i += len;
  }
  return units;
}

}  // namespace

void AnimateText::start() { source = Ref<AudioSource>(component<AudioSource>()); }

void AnimateText::DoTypeLetters(std::string text, Ref<Text> textObject, bool isRealTime) {
  if (isRealTime)
    startRoutine(AnimateReal(std::move(text), textObject));
  else
    startRoutine(Animate(std::move(text), textObject));
}

Routine AnimateText::Animate(std::string text, Ref<Text> textObj) {
  return typeRun(std::move(text), textObj, false);
}

Routine AnimateText::AnimateReal(std::string text, Ref<Text> textObj) {
  return typeRun(std::move(text), textObj, true);
}

Routine AnimateText::typeRun(std::string text, Ref<Text> textObj, bool realTime) {
  // The run keeps its own copy of what it has typed: two runs on one widget each write theirs.
  std::vector<std::string> units = letterUnits(text);
  std::string typed;
  // Letter k is due k + 1 letters after the run began, on the run's own clock: a wait ends in the
  // first frame after it is due, and lateness chained over 79 letters at 60 frames a second would
  // make a line take 5.3 s instead of 4.3, so the call's lines, 5 s apart, would overlap.
  const Clock& clock = world().clock();
  const double began = realTime ? clock.realTime() : clock.time();
  for (int32_t index = 0; index < static_cast<int32_t>(units.size()); ++index) {
    double now = realTime ? clock.realTime() : clock.time();
    co_await WaitSeconds{began + (index + 1) * kLetterSeconds - now, realTime};
    typed += units[index];
    if (letterType) PlayTypeSound();
    if (textObj) textObj->text = typed;
  }
  if (okBtn) okBtn->interactable = true;
}

void AnimateText::PlayTypeSound() {
  if (!source) return;
  source->clip = letterType;
  // A clip longer than a letter plays to its end; the next letter after that starts it again.
  if (!source->isPlaying()) source->play();
}

}  // namespace hush
