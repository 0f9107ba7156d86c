// Application services: all of them can be replaced, so tests can see what the game asked for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"

namespace hush {

enum class RuntimePlatform { Android, IPhonePlayer, LinuxPlayer, WindowsEditor };
enum class Reachability { NotReachable, ViaCarrierDataNetwork, ViaLocalAreaNetwork };

class AppServices {
 public:
  virtual ~AppServices() = default;
  // Opens an address in the system's browser or store app, never through a shell.
  virtual void openURL(std::string_view url) = 0;
  virtual void quit() = 0;
  virtual RuntimePlatform platform() const = 0;
  virtual Reachability reachability() const = 0;
};

// Why an address may not be opened (it must be http or https, have something after "//", and
// hold no spaces or control characters); null when it may. Every opener applies it.
const char* urlRefusal(std::string_view url);
// The log line for a refused address: the address as one printable, shortened line, and why.
std::string urlRefusedLine(std::string_view url, const char* why);

// Records instead of acting: the stand-in for tests and for headless replays. It refuses what the
// desktop opener refuses, with the same log line, so a headless run shows what a player's would.
class RecordingAppServices : public AppServices {
 public:
  void openURL(std::string_view url) override {
    if (const char* why = urlRefusal(url)) {
      if (log) log->write(urlRefusedLine(url, why));
      return;
    }
    opened.emplace_back(url);
  }
  void quit() override { quitRequested = true; }
  RuntimePlatform platform() const override { return runningPlatform; }
  Reachability reachability() const override { return networkReachability; }

  Log* log = nullptr;               // where refusals are written; none: they go unlogged
  std::vector<std::string> opened;  // the addresses handed on, in order
  bool quitRequested = false;
  RuntimePlatform runningPlatform = RuntimePlatform::Android;
  Reachability networkReachability = Reachability::ViaLocalAreaNetwork;
};

}  // namespace hush
