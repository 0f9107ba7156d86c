// Application services of the desktop player: addresses open in the desktop's browser through
// xdg-open, quitting is a flag the host's loop reads, and the platform and network state are
// settings of the host (a desktop has no carrier network to report).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"
#include "platform/log.h"

namespace hush {

class DesktopAppServices final : public AppServices {
 public:
  explicit DesktopAppServices(Log& log) : log_(log) {}
  ~DesktopAppServices() override;
  DesktopAppServices(const DesktopAppServices&) = delete;
  DesktopAppServices& operator=(const DesktopAppServices&) = delete;

  // Starts the opener with the address as its only argument, never through a shell. Only http://
  // and https:// addresses are handed on; anything else (the empty text included) is refused
  // with a log line. A missing opener is logged, and the game carries on.
  void openURL(std::string_view url) override;
  void quit() override { quitRequested_ = true; }
  RuntimePlatform platform() const override { return platform_; }
  Reachability reachability() const override { return reachability_; }

  bool quitRequested() const { return quitRequested_; }
  void setPlatform(RuntimePlatform p) { platform_ = p; }
  void setReachability(Reachability r) { reachability_ = r; }
  // The program that opens addresses, looked up on PATH ("xdg-open" unless changed).
  void setOpener(std::string program) { opener_ = std::move(program); }

  // Why an address may not be handed to the opener; null when it may (see urlRefusal).
  static const char* refusal(std::string_view url);

 private:
  // Collects openers that have finished, so they do not linger as zombies.
  void reap();

  Log& log_;
  std::string opener_ = "xdg-open";
  bool quitRequested_ = false;
  RuntimePlatform platform_ = RuntimePlatform::LinuxPlayer;
  Reachability reachability_ = Reachability::ViaLocalAreaNetwork;
  std::vector<pid_t> children_;
};

}  // namespace hush
