/*
 * Vets web addresses and hands the accepted ones to an opener program run as a child process.
 * openURL first collects children that have ended, then lets urlRefusal judge the address, and
 * either logs the refusal or spawns the opener and keeps its pid in children_. A pid stays there
 * until a later openURL or the destructor finds that child ended; an opener still running is not
 * waited for.
 */
#include "engine/desktop_app.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace hush {

namespace {

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The address as it may appear in a log line: one line, not too long.
std::string printable(std::string_view url) {
  constexpr size_t kMax = 200;
  std::string out;
  for (char ch : url.substr(0, kMax)) {
    auto c = static_cast<unsigned char>(ch);
    out += (c < 0x20 || c == 0x7f) ? '?' : ch;
  }
  if (url.size() > kMax) out += "...";
  return out;
}

}  // namespace

const char* urlRefusal(std::string_view url) {
  size_t rest;
  if (startsWithNoCase(url, "https://"))
    rest = 8;
  else if (startsWithNoCase(url, "http://"))
    rest = 7;
  else
    return "not an http or https address";
  if (url.size() == rest) return "no host in the address";
  for (char ch : url) {
    auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7f) return "spaces or control characters in the address";
  }
  return nullptr;
}

std::string urlRefusedLine(std::string_view url, const char* why) {
  return "openURL refused \"" + printable(url) + "\": " + why;
}

DesktopAppServices::~DesktopAppServices() { reap(); }

const char* DesktopAppServices::refusal(std::string_view url) { return urlRefusal(url); }

void DesktopAppServices::openURL(std::string_view url) {
  reap();
  if (const char* why = urlRefusal(url)) {
    log_.write(urlRefusedLine(url, why));
    return;
  }
  // The view need not end in a null and argv takes writable pointers, so the child's argument
  // comes from an own copy.
  std::string address(url);
  char* argv[] = {opener_.data(), address.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp reports a program that cannot be started (missing from PATH) as its result.
  int err = ::posix_spawnp(&pid, opener_.c_str(), nullptr, nullptr, argv, environ);
  if (err != 0) {
    log_.write("openURL could not start " + opener_ + " for " + address + ": " + std::strerror(err));
    return;
  }
  children_.push_back(pid);
}

void DesktopAppServices::reap() {
  // WNOHANG makes waitpid return 0 for a child still running, which stays in the list. ECHILD
  // means there is no such child left to collect, so its pid is dropped too.
  std::erase_if(children_, [](pid_t pid) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

}  // namespace hush
