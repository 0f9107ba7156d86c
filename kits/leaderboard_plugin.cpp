/*
 * The static method instance hands out the one LeaderboardPlugin that the class object holds;
 * requests then go through its call, which picks the action by method name. The handler name has
 * to be set before a sign-in or a score request, since their outcomes are sent to it as messages.
 * Reading scores takes two steps: getHighScorewithPlayerName remembers the board, and getScores
 * then returns that board's rows as text.
 */
#include "kits/leaderboard_plugin.h"

#include <algorithm>

#include "platform/settings.h"

namespace hush {

namespace {
// A missing argument, or one of another type, reads as an empty string.
std::string textArg(const PluginArgs& args, size_t i) {
  auto* s = i < args.size() ? std::get_if<std::string>(&args[i]) : nullptr;
  return s ? *s : std::string();
}

class LeaderboardPluginClass final : public PluginClass {
 public:
  explicit LeaderboardPluginClass(PluginMessenger& m) : object_(std::make_shared<LeaderboardPlugin>(m)) {}
  PluginValue callStatic(std::string_view method, const PluginArgs&) override {
    if (method == "instance") return std::shared_ptr<PluginObject>(object_);
    return {};
  }

 private:
  std::shared_ptr<LeaderboardPlugin> object_;
};

const bool registered = [] {
  Plugins::registerClass(std::string(settings::kLeaderboardPluginClass),
                         [](PluginMessenger& m) { return std::make_shared<LeaderboardPluginClass>(m); });
  return true;
}();
}  // namespace

std::string LeaderboardPlugin::scoreString(const std::string& board) const {
  auto it = boards.find(board);
  if (it == boards.end()) return {};
  std::vector<std::pair<std::string, int32_t>> rows(it->second.begin(), it->second.end());
  // The map yields names in order and the sort is stable, so ties stay alphabetical: Ann 5, Bob 9,
  // Cy 5 gives Bob*9|Ann*5|Cy*5.
  std::stable_sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.second > b.second; });
  std::string out;
  for (auto& [name, score] : rows) {
    if (!out.empty()) out += '|';
    out += name + "*" + std::to_string(score);
  }
  return out;
}

PluginValue LeaderboardPlugin::call(std::string_view method, const PluginArgs& args) {
  (void)registered;
  calls.emplace_back(method);
  if (method == "SetCallbackHandlerName") {
    handlerName = textArg(args, 0);
  } else if (method == "isSignedIn") {
    return signedIn;
  } else if (method == "beginSignIn") {
    // Set before the message goes out, so a handler that asks isSignedIn gets the new state.
    signedIn = signInSucceeds;
    messenger_.sendMessage(handlerName,
                           signInSucceeds ? "onSignInSucceededEventListener" : "onSignInFailedEventListener");
  } else if (method == "UnlockAchievement") {
    achievements.insert(textArg(args, 0));
  } else if (method == "SubmitScore") {
    auto* score = args.size() > 1 ? std::get_if<int32_t>(&args[1]) : nullptr;
    if (score) {
      // A new player's entry starts at 0, so a negative first score is kept as 0.
      int32_t& best = boards[textArg(args, 0)][playerName];
      best = std::max(best, *score);
    }
  } else if (method == "getHighScorewithPlayerName") {
    lastBoard_ = textArg(args, 0);
    messenger_.sendMessage(handlerName, "onGetScoreSucceededEventListener");
  } else if (method == "getScores") {
    return scriptedScores ? *scriptedScores : scoreString(lastBoard_);
  }
  // ShowAchievements and ShowScore open the plugin's own screens; on a desktop there are none.
  return {};
}

}  // namespace hush
