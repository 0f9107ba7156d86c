// Replays: the game driven by a script of timed actions and expectations, headless.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace hush {

class Host;

struct ReplayAction {
  double time = 0;  // seconds of real time since the start
  int line = 0;
  std::vector<std::string> words;  // the verb first; quoted texts arrive unquoted
  std::string text;                // the line as written, for messages
};

// Reads a replay; false with "LINE: reason" in `error` for the first malformed line.
bool parseReplay(const std::string& source, std::vector<ReplayAction>* out, std::string* error);

struct ReplayOptions {
  double step = 1.0 / 60;
  uint64_t* frames = nullptr;     // when set, receives the frames stepped
  double* loadSeconds = nullptr;  // when set, receives the wall time of the scene loads
  int* loads = nullptr;           // when set, receives how many scenes were loaded, by the script or the game
  // When set, called after each step (a front end draws it); returning false stops the run there,
  // as a failure that says so.
  std::function<bool()> afterStep;
};

// Runs the actions on a host, printing nothing itself but the failure: 0 when every expectation
// held, 1 with `failure` set otherwise. A quit of the game ends the run there, with the preference
// store saved: lines after it are reported as never reached.
int runReplay(Host& host, const std::vector<ReplayAction>& actions, const ReplayOptions& options,
              std::string* failure);

// Runs single actions on a host, exactly as a replay's lines run, for a program that decides its
// lines as the game goes and writes them as a replay (the level solver): a line it ran at frame k
// runs at the same frame in `hush replay` when its time is at most k steps and above k - 1.
class ReplayActor {
 public:
  explicit ReplayActor(Host& host);
  ~ReplayActor();
  // False with `failure()` set when the action could not run or its expectation did not hold.
  bool run(const ReplayAction& action);
  // After each world step, as the replay runner does.
  void afterFrame();
  const std::string& failure() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// `hush replay`: `args` after the word "replay". 0 when the run passed, 1 when it failed, 2 for bad
// arguments or a script that does not read.
int replayMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace hush
