// The bridge to the leaderboard plugin: calls the plugin's methods by name, and turns the
// plugin's messages (sent to this object by the name registered with it) into class-wide events.
// All its state is class-wide, one copy per process; resetForTests clears it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/object.h"
#include "platform/plugin.h"

namespace hush {

class GooglePlayCenterWrapper : public Component {
  HUSH_COMPONENT(GooglePlayCenterWrapper)
 public:
  struct TopScore {
    std::string name;
    int32_t score = 0;
  };

  // A list of parameterless listeners. The same listener added twice is called twice; removing
  // takes away its latest addition, and removing one never added changes nothing.
  class Event {
   public:
    using Fn = void (*)(void* context);
    void add(Fn fn, void* context = nullptr) { listeners_.emplace_back(fn, context); }
    void remove(Fn fn, void* context = nullptr);
    void raise() const;
    size_t size() const { return listeners_.size(); }
    void clear() { listeners_.clear(); }

   private:
    std::vector<std::pair<Fn, void*>> listeners_;
  };

  static thread_local TopScore topScoreInfo;
  static inline thread_local std::shared_ptr<PluginObject> googlePlayObject;
  static inline thread_local std::shared_ptr<PluginClass> googlePlayClass;
  static inline thread_local std::string callbackName = "GooglePlayCenterWrapper";
  static inline thread_local Event onSignInSucceededEvent;
  static inline thread_local Event onSignInFailedEvent;
  static inline thread_local Event hasSignInErrorEvent;
  static inline thread_local Event HighScoreGetwithPlayerNameSuccess;

  void start() override;
  void onDestroy() override;

  static void Instance();
  static void SetCallbackHandler(const std::string& handlerName);
  static bool isSignedIn();
  static void beginSignIn();
  static void showAcievements();
  static void showLeaderboard(const std::string& leaderboardId);
  static void unlockAchievement(const std::string& achievementId);
  static void SubmitScore(const std::string& leaderBoardId, int32_t score);
  static void GetHighScore(const std::string& leaderBoardId);
  static void onSignInSucceededEventListeneriOS(bool isSignedIn);

  // The plugin's messages.
  void onSignInSucceededEventListener();
  void onSignInFailedEventListener();
  void hasSignInErrorEventListener();
  void onGetScoreSucceededEventListener();

  // Reads a score string (records of a name, "*" and a score, joined by "|") into `top`, noting
  // each record as it goes; false at the first score that is not a 32-bit decimal integer, with
  // what was read before it kept.
  static bool ReadScores(std::string_view scores, TopScore& top,
                         const std::function<void(std::string_view)>& note);

  // Back to the state of an app run that has not started a bridge yet.
  static void resetClassWide();

 private:
  static PluginValue callPlugin(std::string_view method, PluginArgs args = {});
  static bool onAndroid();
  static void write(std::string_view line);
  // The world of the bridge object that started last: the class-wide calls log and read the
  // platform through it.
  static inline thread_local World* world_ = nullptr;
};

}  // namespace hush
