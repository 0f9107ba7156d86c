/*
 * Plain loopback sockets give the tests network failures that an HTTP library would not produce: a
 * port that refuses connections and a server that stalls or drips. Both let the system choose a
 * port and read it back with getsockname. The dripping server runs on its own thread, which
 * accepts clients and sends until the destructor sets the stop flag.
 */
#include "online/web_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace hush::test {

int closedPort() {
  // Bound and not listening, the port is held by this socket and refuses connections; closing it
  // instead would let another test's listener take it meanwhile.
  static int held = [] {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return static_cast<int>(ntohs(a.sin_port));
  }();
  return held;
}

SilentServer::SilentServer(std::string reply, int gapMs) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(listener_, 8);
  socklen_t len = sizeof a;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this, reply, gapMs] {
    std::vector<int> clients;
    size_t sent = 0;
    auto last = std::chrono::steady_clock::now();
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      // The 20 ms wait bounds how late the loop notices the stop flag or a due byte.
      if (poll(&p, 1, 20) > 0) clients.push_back(accept(listener_, nullptr, nullptr));
      if (gapMs >= 0 && sent < reply.size() &&
          std::chrono::steady_clock::now() - last >= std::chrono::milliseconds(gapMs)) {
        // MSG_NOSIGNAL keeps a client that hung up from killing the test process with SIGPIPE. The
        // position is shared, so a late client gets only the remaining bytes.
        for (int c : clients) (void)!send(c, reply.data() + sent, 1, MSG_NOSIGNAL);
        ++sent;
        last = std::chrono::steady_clock::now();
      }
    }
    for (int c : clients) close(c);
  });
}

SilentServer::~SilentServer() {
  stop_ = true;
  // Joined before the listener closes, because the thread still polls it.
  thread_.join();
  close(listener_);
}

}  // namespace hush::test
