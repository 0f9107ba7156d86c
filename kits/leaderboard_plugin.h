// The desktop stand-in for the native leaderboard plugin: it answers every method the bridge
// calls, keeps sign-in state, achievements and scores in memory, and answers a high-score request
// with the message onGetScoreSucceededEventListener to the registered handler object. Registered
// under the plugin class name of the game's settings. Tests reach it to script its answers.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/plugin.h"

namespace hush {

class LeaderboardPlugin final : public PluginObject {
 public:
  explicit LeaderboardPlugin(PluginMessenger& messenger) : messenger_(messenger) {}
  PluginValue call(std::string_view method, const PluginArgs& args) override;

  std::string handlerName;
  bool signedIn = false;
  bool signInSucceeds = true;       // what a sign-in attempt answers
  std::string playerName = "John";  // whose scores SubmitScore keeps
  std::set<std::string> achievements;
  std::map<std::string, std::map<std::string, int32_t>> boards;  // board -> player -> best score
  // When set, getScores answers this instead of the board's records (tests script odd strings).
  std::optional<std::string> scriptedScores;
  std::vector<std::string> calls;  // every method called, in order

 private:
  std::string scoreString(const std::string& board) const;

  PluginMessenger& messenger_;
  std::string lastBoard_;
};

}  // namespace hush
