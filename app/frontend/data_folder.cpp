#include "app/frontend/data_folder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace hush {

namespace fs = std::filesystem;

std::string userDataFolder(const char* xdgDataHome, const char* home) {
  // The base directory rules ignore a relative XDG_DATA_HOME: it would move with the working
  // directory, and progress would seem lost from another one.
  if (xdgDataHome && xdgDataHome[0] == '/') return (fs::path(xdgDataHome) / "hush").string();
  if (home && home[0] == '/') return (fs::path(home) / ".local" / "share" / "hush").string();
  return {};
}

std::string userDataFolder() { return userDataFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")); }

bool makeDataFolder(const std::string& folder, std::string* error) {
  if (folder.empty()) {
    *error = "no data folder: neither XDG_DATA_HOME nor HOME is an absolute path";
    return false;
  }
  std::error_code ec;
  bool made = fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec)) {
    *error = "cannot make the data folder " + folder + (ec ? ": " + ec.message() : ": not a directory");
    return false;
  }
  // Only the last level is ours to make private; parents like ~/.local/share are shared.
  if (made) ::chmod(folder.c_str(), 0700);
  return true;
}

bool progressFolder(std::string* prefsDir, bool* firstRun, std::string* error) {
  if (prefsDir->empty()) {
    *prefsDir = userDataFolder();
    if (!makeDataFolder(*prefsDir, error)) {
      *error += "; give a folder with --prefs DIR";
      return false;
    }
  }
  std::error_code ec;
  *firstRun = !fs::exists(fs::path(*prefsDir) / "prefs.txt", ec);
  return true;
}

}  // namespace hush
