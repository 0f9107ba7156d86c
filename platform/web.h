// Web requests, host-name look-ups and the packaged text resources.
//
// A GET runs off the main thread; a routine waits for it between frames:
//
//   auto request = world().web().get(url);
//   WebRequest* r = request.get();
//   co_await until([r] { return r->isDone(); });
//
// Every request is limited (connect and total time-outs, a low-speed limit, a body-size limit, a
// few redirects, http and https only); a request that breaks a limit ends with an error text
// naming the limit. A status of 400 or more is an error too ("404 Not Found").
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/assets.h"

namespace hush {

struct WebLimits {
  double connectTimeoutSeconds = 5;
  double totalTimeoutSeconds = 15;
  long lowSpeedBytesPerSecond = 64;  // slower than this ...
  long lowSpeedSeconds = 5;          // ... for this long ends the request
  size_t maxBodyBytes = 4u << 20;    // 4 MiB
  long maxRedirects = 3;
};

// PNG decoding with size limits, for the web's images and anything else that reads one.
struct PngLimits {
  int maxWidth = 4096, maxHeight = 4096;
  size_t maxChunkBytes = 1u << 20;
  // Fuzzing only: read past broken checksums, so that mutated images reach the decoder proper.
  bool ignoreChecksums = false;
};
Asset<Texture> decodePng(std::string_view bytes, std::string* error, PngLimits limits = {});

class WebRequest {
 public:
  explicit WebRequest(std::string url) : url_(std::move(url)) {}

  const std::string& url() const { return url_; }
  // True once the request has ended, with or without an error. What follows is read only then.
  bool isDone() const { return done_.load(std::memory_order_acquire); }
  // Empty when the request succeeded.
  const std::string& error() const { return error_; }
  long status() const { return status_; }
  const std::string& text() const { return body_; }
  // Every header line of the final response, names as sent.
  const std::vector<std::pair<std::string, std::string>>& responseHeaders() const { return headers_; }

  // The body decoded as a PNG image into a new texture; null (and the reason) when it is not a
  // PNG within the decoder's limits. A request begun by getImage was decoded before it ended,
  // beside the frames; any other is decoded here.
  Asset<Texture> texture(std::string* error) const;

  // Backend side, before the request runs: the body is an image to decode within `limits`.
  void decodeAsImage(PngLimits limits) { imageLimits_ = limits, decodeImage_ = true; }
  bool decodesAsImage() const { return decodeImage_; }
  // Backend side, off the main thread, before finish: decodes the body as asked.
  void decodeBody(const std::string& body) {
    image_ = decodePng(body, &imageError_, imageLimits_);
    decoded_ = true;
  }

  // Backend side: fills the result, then marks the request done. A failed request keeps no body
  // and no headers: what arrived before the failure (a body short of its length, an error page)
  // is nothing to show.
  void finish(std::string error, long status, std::string body,
              std::vector<std::pair<std::string, std::string>> headers) {
    error_ = std::move(error);
    status_ = status;
    if (error_.empty()) {
      body_ = std::move(body);
      headers_ = std::move(headers);
    }
    done_.store(true, std::memory_order_release);
  }

 private:
  std::string url_;
  std::atomic<bool> done_{false};
  std::string error_;
  long status_ = 0;
  std::string body_;
  std::vector<std::pair<std::string, std::string>> headers_;
  PngLimits imageLimits_;
  bool decodeImage_ = false, decoded_ = false;
  Asset<Texture> image_;
  std::string imageError_;
};

class Web {
 public:
  virtual ~Web() = default;
  // Begins a GET; the request finishes by itself off the main thread.
  virtual std::shared_ptr<WebRequest> get(const std::string& url) = 0;
  // The same for an image: a successful body is also decoded, within `limits`, before the
  // request ends (WebRequest::texture gives it), so that no frame decodes it.
  virtual std::shared_ptr<WebRequest> getImage(const std::string& url, PngLimits limits) {
    (void)limits;
    return get(url);
  }
  // The same limited GET, waited for here: the calling frame is held until it ends, for at most
  // `budgetSeconds` in all (connecting, stalls and trickles included).
  virtual std::shared_ptr<WebRequest> getNow(const std::string& url, double budgetSeconds) = 0;
  // Whether the name resolves, within `timeoutSeconds`; the calling frame waits. The reason is
  // given when it does not.
  virtual bool resolveHost(const std::string& host, double timeoutSeconds, std::string* error) = 0;
  // A text resource packaged with the game, by name; false when there is none.
  virtual bool resource(std::string_view name, std::string* text) const = 0;
};

// Percent-encodes everything but letters, digits and "-._~", so that text from the network stays
// one value inside an address.
std::string percentEncode(std::string_view text);

}  // namespace hush
