// The built `hush` binary run as a shell command, for tests of what a person at a shell sees.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace hush {

// The binary the build made: ctest names it, a test run by hand finds it in the build folder.
inline std::string hushBinary() {
  if (const char* bin = std::getenv("HUSH_BIN")) return bin;
  return std::string(HUSH_BUILD_DIR) + "/hush";
}

inline std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// What the command writes on its standard output; its exit status in `status` (-1 when a signal
// ended it).
inline std::string run(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int s = pclose(p);
  if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

// xvfb-run now and then fails around the program it runs (two runs at once taking one display
// number, its temporary folder not removed), and under a loaded machine the leak checker can fail
// to stop the renderer's threads for its look at the end: failures of the tools, not of ours, so
// try again.
inline std::string runUnderXvfb(const std::string& command, int* status = nullptr) {
  std::string out;
  for (int attempt = 0; attempt < 3; ++attempt) {
    out = run(command, status);
    if (out.find("xvfb-run: error") == std::string::npos &&
        out.find("LeakSanitizer has encountered a fatal error") == std::string::npos)
      break;
  }
  return out;
}

}  // namespace hush
