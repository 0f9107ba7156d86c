/*
 * Forwards static calls to the leaderboard plugin by method name and turns its replies into events
 * for listeners. start() supplies the world, and on Android Instance() fetches the plugin object;
 * until both are there, no call reaches a plugin. GetHighScore returns no value: the score text is
 * fetched in onGetScoreSucceededEventListener, and ReadScores parses it into topScoreInfo before
 * the event is raised. The shared state is thread_local, so a thread that never ran a bridge's
 * start() finds neither world nor plugin.
 */
#include "online/google_play_center_wrapper.h"

#include <charconv>

#include "platform/class_state.h"
#include "platform/settings.h"
#include "platform/world.h"

namespace hush {

thread_local GooglePlayCenterWrapper::TopScore GooglePlayCenterWrapper::topScoreInfo;

HUSH_CLASS(GooglePlayCenterWrapper, 0) {
  HUSH_OP(GooglePlayCenterWrapper, beginSignIn);
  HUSH_OP(GooglePlayCenterWrapper, showAcievements);
  HUSH_OP(GooglePlayCenterWrapper, showLeaderboard);
  HUSH_OP(GooglePlayCenterWrapper, unlockAchievement);
  HUSH_OP(GooglePlayCenterWrapper, GetHighScore);
  HUSH_OP(GooglePlayCenterWrapper, SetCallbackHandler);
  HUSH_OP(GooglePlayCenterWrapper, onSignInSucceededEventListeneriOS);
  HUSH_OP(GooglePlayCenterWrapper, onSignInSucceededEventListener);
  HUSH_OP(GooglePlayCenterWrapper, onSignInFailedEventListener);
  HUSH_OP(GooglePlayCenterWrapper, hasSignInErrorEventListener);
  HUSH_OP(GooglePlayCenterWrapper, onGetScoreSucceededEventListener);
}

// Function and context must both match. The scan runs from the back so that the latest addition
// goes first; testing i before decrementing it keeps the unsigned index from wrapping on an empty
// list.
void GooglePlayCenterWrapper::Event::remove(Fn fn, void* context) {
  for (size_t i = listeners_.size(); i-- > 0;)
    if (listeners_[i] == std::make_pair(fn, context)) {
      listeners_.erase(listeners_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

// A listener removed by an earlier one in the same round is still called from the copy, so its
// context must outlive the round.
void GooglePlayCenterWrapper::Event::raise() const {
  // A copy: a listener may add or remove listeners while the event is raised.
  auto now = listeners_;
  for (auto& [fn, context] : now) fn(context);
}

// The bridge keeps a pointer to the world of the bridge that started last: a new run must not
// reach the world of the run before it.
static const ClassStateRegistration resetBridge{&GooglePlayCenterWrapper::resetClassWide};

void GooglePlayCenterWrapper::resetClassWide() {
  topScoreInfo = TopScore{};
  googlePlayObject.reset();
  googlePlayClass.reset();
  callbackName = "GooglePlayCenterWrapper";
  onSignInSucceededEvent.clear();
  onSignInFailedEvent.clear();
  hasSignInErrorEvent.clear();
  HighScoreGetwithPlayerNameSuccess.clear();
  world_ = nullptr;
}

void GooglePlayCenterWrapper::write(std::string_view line) {
  if (world_) world_->log().write(line);
}

// False before a bridge has started, as there is no world to ask.
bool GooglePlayCenterWrapper::onAndroid() {
  return world_ && world_->app().platform() == RuntimePlatform::Android;
}

PluginValue GooglePlayCenterWrapper::callPlugin(std::string_view method, PluginArgs args) {
  // Without the plugin object (any platform but Android) a call does nothing.
  if (!googlePlayObject) return {};
  return googlePlayObject->call(method, args);
}

// The world must be set before Instance(), which finds the platform and the plugin through it.
void GooglePlayCenterWrapper::start() {
  world_ = &world();
  Instance();
  callbackName = gameObject().name();
  log("HandlerName init with value " + callbackName);
  topScoreInfo = TopScore{};
}

void GooglePlayCenterWrapper::onDestroy() {
  // When a bridge in another world has started since, the pointer is that world's and stays.
  if (world_ == &world()) world_ = nullptr;
}

void GooglePlayCenterWrapper::Instance() {
  if (onAndroid()) {
    googlePlayClass = world_->plugins().findClass(settings::kLeaderboardPluginClass);
    // Dropping the old object first means a failed lookup leaves null, not the plugin object of an
    // earlier start.
    googlePlayObject.reset();
    if (googlePlayClass) {
      PluginValue object = googlePlayClass->callStatic("instance", {});
      if (auto* o = std::get_if<std::shared_ptr<PluginObject>>(&object)) googlePlayObject = *o;
    }
    if (!googlePlayObject) write("GooglePlayCenterWrapper: no leaderboard plugin installed");
    SetCallbackHandler(callbackName);
  }
  write("GooglePlayCenterWrapper: initialising the leaderboard bridge");
}

void GooglePlayCenterWrapper::SetCallbackHandler(const std::string& handlerName) {
  write("Caling Java fuction to set HandlerName with " + handlerName);
  callPlugin("SetCallbackHandlerName", {handlerName});
}

// An empty reply, as when there is no plugin object, or one that is not a bool counts as signed
// out.
bool GooglePlayCenterWrapper::isSignedIn() {
  PluginValue v = callPlugin("isSignedIn");
  auto* b = std::get_if<bool>(&v);
  return b && *b;
}

void GooglePlayCenterWrapper::beginSignIn() {
  // Carrier data is not enough: signing in waits for a local network.
  if (!world_ || world_->app().reachability() != Reachability::ViaLocalAreaNetwork) return;
  if (isSignedIn() || !onAndroid()) return;
  callPlugin("beginSignIn");
  write("####### Begin Sign-In");
}

void GooglePlayCenterWrapper::showAcievements() {
  write("Show Achievements...");
  // On Android a signed-out player gets the sign-in instead, and the achievements need another
  // call afterwards. Unlike beginSignIn(), this path does not look at the network.
  if (isSignedIn() || !onAndroid()) {
    callPlugin("ShowAchievements");
  } else {
    callPlugin("beginSignIn");
    write("####### Begin Sign-In");
  }
}

void GooglePlayCenterWrapper::showLeaderboard(const std::string& leaderboardId) {
  if (onAndroid()) callPlugin("ShowScore", {leaderboardId});
}

void GooglePlayCenterWrapper::unlockAchievement(const std::string& achievementId) {
  if (onAndroid()) callPlugin("UnlockAchievement", {achievementId});
}

void GooglePlayCenterWrapper::SubmitScore(const std::string& leaderBoardId, int32_t score) {
  if (onAndroid()) callPlugin("SubmitScore", {leaderBoardId, score});
}

void GooglePlayCenterWrapper::GetHighScore(const std::string& leaderBoardId) {
  write("HandlerName " + callbackName);
  if (onAndroid()) callPlugin("getHighScorewithPlayerName", {leaderBoardId});
}

void GooglePlayCenterWrapper::onSignInSucceededEventListeneriOS(bool signedIn) {
  write(signedIn ? "True" : "False");
  (signedIn ? onSignInSucceededEvent : onSignInFailedEvent).raise();
}

void GooglePlayCenterWrapper::onSignInSucceededEventListener() {
  log("GooglePlayCenterWrapper: sign-in succeeded");
  onSignInSucceededEvent.raise();
}

void GooglePlayCenterWrapper::onSignInFailedEventListener() {
  log("GooglePlayCenterWrapper: sign-in failed");
  onSignInFailedEvent.raise();
}

void GooglePlayCenterWrapper::hasSignInErrorEventListener() {
  log("GooglePlayCenterWrapper: sign-in error listener called");
  hasSignInErrorEvent.raise();
}

namespace {
// Splits at every separator, empty pieces included.
std::vector<std::string_view> split(std::string_view s, char sep) {
  // The pieces are views into `s`, so its text must outlive them. "a||b" gives "a", "" and "b"; an
  // empty text gives one empty piece, so the result is never empty.
  std::vector<std::string_view> out;
  size_t from = 0;
  for (;;) {
    size_t at = s.find(sep, from);
    out.push_back(s.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return out;
    from = at + 1;
  }
}

bool parseInt32(std::string_view s, int32_t* out) {
  // from_chars takes a leading minus but no plus, so the plus is removed here.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  // The whole piece must be used up: "12x" stops at the x and fails, and 2147483648 fails as out
  // of range.
  return ec == std::errc() && end == s.data() + s.size();
}
}  // namespace

void GooglePlayCenterWrapper::onGetScoreSucceededEventListener() {
  log("GooglePlayCenterWrapper: high score with player name arrived");
  PluginValue v = callPlugin("getScores");
  auto* scores = std::get_if<std::string>(&v);
  if (!scores) {
    // No text at all is not an empty list: nothing arrived, so nothing is announced.
    log("GooglePlayCenterWrapper: the plugin gave no score string");
    return;
  }
  log(*scores);
  // Parsing writes straight into topScoreInfo, so a bad score can leave it partly updated, but
  // then no event is raised.
  if (ReadScores(*scores, topScoreInfo, [this](std::string_view line) { log(line); }))
    HighScoreGetwithPlayerNameSuccess.raise();
}

bool GooglePlayCenterWrapper::ReadScores(std::string_view scores, TopScore& top,
                                         const std::function<void(std::string_view)>& note) {
  // Each record overwrites the one before: "Ann*10|Bob*7" ends as Bob with 7. A record without "*"
  // replaces the name and leaves the score as it was.
  for (std::string_view record : split(scores, '|')) {
    note(record);
    auto pieces = split(record, '*');
    top.name = std::string(pieces[0]);
    for (size_t i = 1; i < pieces.size(); ++i) {
      int32_t score = 0;
      if (!parseInt32(pieces[i], &score)) {
        note("GooglePlayCenterWrapper: score '" + std::string(pieces[i]) + "' is not a number");
        return false;
      }
      top.score = score;
    }
  }
  return true;
}

}  // namespace hush
