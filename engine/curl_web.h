// The web behind platform/web.h, on libcurl. Engine-internal.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/web.h"

namespace hush {

class CurlWeb final : public Web {
 public:
  // Packaged text resources are read from `resourceDir`.
  explicit CurlWeb(std::string resourceDir, WebLimits limits = {});
  ~CurlWeb() override;
  CurlWeb(const CurlWeb&) = delete;
  CurlWeb& operator=(const CurlWeb&) = delete;

  std::shared_ptr<WebRequest> get(const std::string& url) override;
  std::shared_ptr<WebRequest> getImage(const std::string& url, PngLimits limits) override;
  std::shared_ptr<WebRequest> getNow(const std::string& url, double budgetSeconds) override;
  bool resolveHost(const std::string& host, double timeoutSeconds, std::string* error) override;
  bool resource(std::string_view name, std::string* text) const override;
  // A second folder of resources, read when the first has none of that name (the game's own,
  // below a folder that holds only what differs).
  void setResourcesBelow(std::string dir) { resourceBelow_ = std::move(dir); }

  // Offline, every request ends at once with an error and every look-up fails; the packaged
  // resources are still there. Headless runs are offline unless asked, so they never wait on,
  // or depend on, the machine's network.
  void setOffline(bool offline) { offline_ = offline; }
  bool offline() const { return offline_; }

  // Waits until every request begun so far has ended.
  void settle();

  const WebLimits& limits() const { return limits_; }
  void setLimits(WebLimits limits) { limits_ = limits; }
  // Replaces the system's resolver (tests fake an offline moment with it).
  using Resolver = std::function<bool(const std::string& host, std::string* error)>;
  void setResolver(Resolver resolver) { resolver_ = std::move(resolver); }

 private:
  void perform(WebRequest& request, const WebLimits& limits) const;
  void reap();
  std::shared_ptr<WebRequest> getImage(const std::string& url, PngLimits limits, bool image);

  std::string resourceDir_, resourceBelow_;
  WebLimits limits_;
  Resolver resolver_;
  bool offline_ = false;
  std::shared_ptr<std::atomic<bool>> closing_;
  struct Worker {
    std::thread thread;
    std::shared_ptr<WebRequest> request;
  };
  std::vector<Worker> workers_;
};

}  // namespace hush
