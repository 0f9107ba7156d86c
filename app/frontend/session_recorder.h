// Writes a played session as a replay: the starting preferences and scene, then every input the
// controls applied at the step it was applied in, and at the end what the game looked like, as
// expectations, so that `hush replay` of the file checks that it arrives at the same place.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/world.h"

namespace hush {

class SessionRecorder {
 public:
  static constexpr double kStep = 1.0 / 60;

  // False with the reason when the file cannot be written.
  bool open(const std::string& path, std::string* error);
  // Opens the file for a session of `program` ("hush play") that starts in `scene` from the
  // preferences at `prefsPath`, and writes its head: how to play it back, the scene and the
  // preferences. `scenesDir`: the scenes that differ from the game's own, or empty.
  bool start(const std::string& path, std::string_view program, const std::string& scenesDir,
             const std::string& scene, const std::string& prefsPath, std::string* error);
  bool isOpen() const { return out_.is_open(); }

  // Comment lines at the top.
  void comment(const std::string& text);
  // The preferences on disk at the start, as `pref` lines, so the replay starts from them.
  void preferences(const std::string& prefsPath);
  // An action applied before step `step` (counted from 0). Lines wait until the next step's
  // actions begin, so that the end can still be written in front of them (see finishBefore).
  // Words that begin with '#' are a note, written as a comment line among the actions.
  void action(uint64_t step, const std::string& words);
  // Where the game stands, as `expect` lines without their time.
  std::vector<std::string> endState(World& world) const;
  // The session ended after `steps` steps: the lines so far, then `state` at that time.
  void finish(uint64_t steps, const std::vector<std::string>& state, const std::string& why);
  // The game quit during step `step`, in its actions or in the step itself. A replay ends where
  // the game quits, so the end state, as it stood before that step, goes in front of the step's
  // actions; the quit is then the replay's last line.
  void finishBefore(uint64_t step, const std::vector<std::string>& state, const std::string& why);

  // Before each step's input: what the game looked like, in case the step ends it (see end).
  void beforeStep(World& world) {
    if (isOpen()) before_ = endState(world);
  }
  // The session is over after `steps` steps, or the game quit during step `quitAt`.
  void end(World& world, uint64_t steps, std::optional<uint64_t> quitAt, const std::string& why);

  // A replay time that lands on the step: the largest 4-decimal time not after step / 60.
  static std::string timeOf(uint64_t step);
  // A text as the replay language quotes it.
  static std::string quote(const std::string& text);

 private:
  void flush();
  void writeState(uint64_t step, const std::vector<std::string>& state, const std::string& why);

  std::ofstream out_;
  std::vector<std::string> pending_;
  std::vector<std::string> before_;
  uint64_t pendingStep_ = 0;
};

}  // namespace hush
