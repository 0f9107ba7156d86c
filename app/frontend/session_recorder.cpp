/*
 * Turns a played session into a replay file. start writes the head, action queues the lines of the
 * current step, and end closes the file with expectations about the world. Only one step's lines
 * are held back at a time, because a quit has to place the end state in front of them. beforeStep
 * has to run before each step's input, or end would have an outdated state to write for a quit.
 */
#include "app/frontend/session_recorder.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "app/frontend/game_input.h"
#include "app/frontend/screen_state.h"
#include "engine/pref_file.h"
#include "engine/refs.h"

namespace hush {

bool SessionRecorder::open(const std::string& path, std::string* error) {
  // An earlier recording at the same path is emptied.
  out_.open(path, std::ios::binary | std::ios::trunc);
  if (!out_) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

// Rounds down, never to nearest: step 1 is at 0.016666..., written 0.0166. Written as 0.0167 it
// would lie after that step's time, and the replay would act one step late.
std::string SessionRecorder::timeOf(uint64_t step) {
  // Replays run an action in the first step whose time has reached it: anything after the
  // previous step's time and not after this one's lands here.
  double t = std::floor(static_cast<double>(step) * kStep * 1e4) / 1e4;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", t);
  return buf;
}

// Quotes and backslashes are escaped, newlines and tabs become two-character escapes, and other
// control characters turn into spaces, so the result stays on one line.
std::string SessionRecorder::quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void SessionRecorder::comment(const std::string& text) {
  if (!isOpen()) return;
  out_ << "# " << text << "\n" << std::flush;
}

void SessionRecorder::preferences(const std::string& prefsPath) {
  if (!isOpen()) return;
  std::ifstream in(prefsPath, std::ios::binary);
  // Without a readable preferences file no pref lines are written.
  if (!in) return;
  std::stringstream text;
  text << in.rdbuf();
  PrefMap values = FilePrefs::parse(text.str(), prefsPath, nullptr);
  // Sorted by key, so that equal preferences give the same lines in the same order.
  std::map<std::string, int32_t> sorted(values.begin(), values.end());
  for (auto& [key, value] : sorted) {
    // A key goes unquoted only if it is non-empty printable ASCII without spaces, quotes, hashes
    // or backslashes.
    bool plain = !key.empty();
    for (unsigned char c : key) plain = plain && c > 0x20 && c < 0x7f && c != '"' && c != '#' && c != '\\';
    out_ << "0      pref " << (plain ? key : quote(key)) << " " << value << "\n";
  }
  out_ << std::flush;
}

void SessionRecorder::action(uint64_t step, const std::string& words) {
  if (!isOpen()) return;
  // A new step number means the queued step is over and did not quit, so its lines can go out.
  if (step != pendingStep_) flush();
  pendingStep_ = step;
  // A note among the actions is a comment line: a time without an action is no replay line.
  if (words.rfind('#', 0) == 0) {
    pending_.push_back(words);
    return;
  }
  std::string t = timeOf(step);
  // Pads the time to seven columns: "0.0166" gets one space. From "10.0000" on the time fills them
  // itself and still gets one space as separator.
  pending_.push_back(t + std::string(t.size() < 7 ? 7 - t.size() : 1, ' ') + words);
}

void SessionRecorder::flush() {
  for (const std::string& line : pending_) out_ << line << "\n";
  pending_.clear();
  out_ << std::flush;
}

std::vector<std::string> SessionRecorder::endState(World& world) const {
  std::vector<std::string> out;
  const std::string& scene = world.scenes().activeScene();
  if (!scene.empty()) out.push_back("expect scene " + scene);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", world.clock().timeScale());
  out.push_back(std::string("expect timescale ") + buf);
  if (GameObject* player = findTagged(world, "Player")) {
    std::string name = replayName(world, *player);
    // A player that no replay line can name gets no position expectation.
    if (!name.empty()) {
      Vec3 p = player->position();
      std::snprintf(buf, sizeof buf, "%.4f %.4f %.4f", p.x, p.y, p.z);
      out.push_back("expect near " + name + " " + buf + " 0.01");
    }
  }
  auto managers = world.componentsOfClass("ScriptManager");
  // The fields are named by class alone, so they are written only when exactly one such component
  // exists.
  if (managers.size() == 1)
    for (const char* f : {"level", "levelcomplete", "levelfailed"})
      if (const FieldInfo* info = managers[0]->classInfo().field(f))
        out.push_back(std::string("expect field ScriptManager.") + f + " " +
                      formatField(*managers[0], *info));
  return out;
}

void SessionRecorder::writeState(uint64_t step, const std::vector<std::string>& state,
                                 const std::string& why) {
  out_ << "# the end: " << why << "; where the session stood\n";
  for (const std::string& line : state) out_ << timeOf(step) << " " << line << "\n";
}

void SessionRecorder::finish(uint64_t steps, const std::vector<std::string>& state, const std::string& why) {
  if (!isOpen()) return;
  flush();
  writeState(steps, state, why);
  out_ << std::flush;
}

void SessionRecorder::finishBefore(uint64_t step, const std::vector<std::string>& state,
                                   const std::string& why) {
  if (!isOpen()) return;
  // Queued lines from an earlier step did not belong to the quit and go out before the state.
  // Lines of the quitting step stay queued and are written after it.
  if (pendingStep_ != step) flush();
  std::vector<std::string> last;
  last.swap(pending_);
  writeState(step, state, why);
  for (const std::string& line : last) out_ << line << "\n";
  out_ << std::flush;
}

bool SessionRecorder::start(const std::string& path, std::string_view program, const std::string& scenesDir,
                            const std::string& scene, const std::string& prefsPath, std::string* error) {
  if (!open(path, error)) return false;
  comment("A session of " + std::string(program) + ", recorded. Play it back with: hush replay " + path +
          (scenesDir.empty() ? "" : " --scenes " + scenesDir));
  // The load line is only queued here, while preferences writes straight to the file, so the pref
  // lines come before it and the scene loads with them set.
  if (scene != "MainMenu") action(0, "load " + scene);
  preferences(prefsPath);
  return true;
}

void SessionRecorder::end(World& world, uint64_t steps, std::optional<uint64_t> quitAt,
                          const std::string& why) {
  // After a quit the world may no longer show the state to check, so the one saved by beforeStep
  // is used.
  if (quitAt)
    finishBefore(*quitAt, before_, why);
  else
    finish(steps, isOpen() ? endState(world) : std::vector<std::string>{}, why);
}

}  // namespace hush
