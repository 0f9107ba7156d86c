// A real HTTP server on 127.0.0.1 at an ephemeral port, run by the test that needs it, and a raw
// TCP listener for servers that misbehave below HTTP (accept and say nothing, drip a byte a second).
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace hush::test {

class WebServer {
 public:
  // Bound and listening at once; requests are answered once start() has run, so handlers are
  // registered before the server thread reads them.
  WebServer() { port_ = server.bind_to_any_port("127.0.0.1"); }
  ~WebServer() {
    if (!thread_.joinable()) return;
    server.stop();
    thread_.join();
  }
  void start() {
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { server.listen_after_bind(); });
    // stop() does nothing to a server that has not begun its loop, and the join would then hang.
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  httplib::Server server;

 private:
  int port_ = 0;
  std::thread thread_;
};

// A port on 127.0.0.1 that the system just handed out and nothing listens on: a connection to
// it is refused. (A fixed low port may be open on some machine.)
int closedPort();

// Accepts connections and answers with `reply`, one byte every `gapMs` (never, when gapMs < 0).
class SilentServer {
 public:
  SilentServer(std::string reply = {}, int gapMs = -1);
  ~SilentServer();
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace hush::test
