// The game's settings, compiled in. Nothing else configures the game.
#pragma once

#include <string_view>

namespace hush::settings {

// The app store's host; an app's details page is https://<host>/store/apps/details?id=<package>.
inline constexpr std::string_view kStoreHost = "play.google.com";
// A well-known public host whose look-up tells whether the network answers.
inline constexpr std::string_view kLookupHost = "www.google.com";
// The leaderboard plugin's entry class.
inline constexpr std::string_view kLeaderboardPluginClass = "com.hushgame.leaderboard.LeaderboardPlugin";

}  // namespace hush::settings
