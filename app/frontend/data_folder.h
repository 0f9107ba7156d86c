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

// The folder a played session keeps its progress in: `*prefsDir` when given, else the user's data
// folder, made when missing. `*firstRun`: no progress kept there yet. False with the reason.
bool progressFolder(std::string* prefsDir, bool* firstRun, std::string* error);

}  // namespace hush
