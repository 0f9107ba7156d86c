// The game's settings, compiled in: who the game is in the app store, where the maker's web site
// is, and which services the online pieces talk to. Nothing else configures the game; there is no
// settings file, command line or environment for these, so every build opens the same pages.
#pragma once

#include <string_view>

namespace hush::settings {

// The app store's host; the store's details page of an app is
// https://<host>/store/apps/details?id=<package identifier>.
inline constexpr std::string_view kStoreHost = "play.google.com";
// The game's own package identifier in the store, for its details page (rating the game).
inline constexpr std::string_view kPackageIdentifier = "com.hushgame.hush";
// The maker's web site, which holds the privacy policy at https://<host>/privacy.html. A name
// under the reserved .example domain until the maker's own domain is registered, so that no
// build ever sends a player to a stranger's site.
inline constexpr std::string_view kMakerSiteHost = "hushgame.example";
// A well-known public host whose look-up tells whether the network answers.
inline constexpr std::string_view kLookupHost = "www.google.com";
// The leaderboard plugin's entry class.
inline constexpr std::string_view kLeaderboardPluginClass = "com.hushgame.leaderboard.LeaderboardPlugin";

}  // namespace hush::settings
