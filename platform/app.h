// Application services: all of them can be replaced, so tests can see what the game asked for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// Records instead of acting: the stand-in for tests and for headless replays.
class RecordingAppServices : public AppServices {
 public:
  void openURL(std::string_view url) override { opened.emplace_back(url); }
  void quit() override { quitRequested = true; }
  RuntimePlatform platform() const override { return runningPlatform; }
  Reachability reachability() const override { return networkReachability; }

  std::vector<std::string> opened;
  bool quitRequested = false;
  RuntimePlatform runningPlatform = RuntimePlatform::Android;
  Reachability networkReachability = Reachability::ViaLocalAreaNetwork;
};

}  // namespace hush
