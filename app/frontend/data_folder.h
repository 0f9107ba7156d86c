// Where a game played by a person keeps its player's progress between sessions.
#pragma once

#include <string>

namespace hush {

// The user's data folder for the game: $XDG_DATA_HOME/hush when that is set to an absolute path,
// else ~/.local/share/hush; empty when neither can be told (no usable HOME). Pure: the arguments
// are the two variables' values, null when unset.
std::string userDataFolder(const char* xdgDataHome, const char* home);
// The same, read from this process's environment.
std::string userDataFolder();

// Creates the folder and its parents when missing (private to the user). False with the reason.
bool makeDataFolder(const std::string& folder, std::string* error);

}  // namespace hush
