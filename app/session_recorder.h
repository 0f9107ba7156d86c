// Writes a played session as a replay: the starting preferences and scene, then every input the
// controls applied at the step it was applied in, and at the end what the game looked like, as
// expectations, so that `hush replay` of the file checks that it arrives at the same place.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "platform/world.h"

namespace hush {

class SessionRecorder {
 public:
  static constexpr double kStep = 1.0 / 60;

  // False with the reason when the file cannot be written.
  bool open(const std::string& path, std::string* error);
  bool isOpen() const { return out_.is_open(); }

  // Comment lines at the top.
  void comment(const std::string& text);
  // The preferences on disk at the start, as `pref` lines, so the replay starts from them.
  void preferences(const std::string& prefsPath);
  // An action applied before step `step` (counted from 0).
  void action(uint64_t step, const std::string& words);
  // The end state after `steps` steps.
  void finish(World& world, uint64_t steps, const std::string& why);

  // A replay time that lands on the step: the largest 4-decimal time not after step / 60.
  static std::string timeOf(uint64_t step);
  // A text as the replay language quotes it.
  static std::string quote(const std::string& text);

 private:
  std::ofstream out_;
};

}  // namespace hush
