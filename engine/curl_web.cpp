/*
 * Fetches web addresses with libcurl, looks up host names and reads text resources from local
 * folders. `get` and `getImage` start one thread per request, which runs `perform`; `getNow` runs
 * `perform` on the caller's thread under tighter limits. `perform` collects the answer through
 * curl's callbacks and then finishes the request with its error, status, body and headers. The
 * worker list has no lock, so the calls that touch it must come from one thread. The destructor
 * raises a shared closing flag, which ends running transfers, and then joins the workers.
 */
#include "engine/curl_web.h"

#include "engine/regular_file.h"

#include <curl/curl.h>
#include <netdb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace hush {

namespace {

// curl's global set-up belongs to the process, so it runs once however many objects are made.
std::once_flag curlInit;

// What the callbacks share during one transfer. It lives on the stack of `perform` and only
// borrows the limits and the flag, which must outlast the transfer.
struct Transfer {
  const WebLimits* limits;
  const std::atomic<bool>* closing;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string reason;  // of the last status line
  bool tooLarge = false;
};

// Checked before appending, so the body never passes the limit: with a limit of 10 bytes, 8 held
// and 3 arriving, nothing is added and the transfer ends.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  size_t n = size * count;
  if (t.body.size() + n > t.limits->maxBodyBytes) {
    t.tooLarge = true;
    return 0;  // ends the transfer with a write error
  }
  t.body.append(data, n);
  return n;
}

// Text that is all blanks has no first character to keep and gives an empty string; without that
// test `substr` would throw.
std::string trim(std::string s) {
  size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Gets one header line at a time, line end included and without a closing null, hence the copy by
// length. It returns the full count even for lines it ignores, since anything else would end the
// transfer.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  size_t n = size * count;
  std::string line(data, n);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response (after a redirect, or a 100 Continue): only the last one's headers count.
    t.headers.clear();
    // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, and the reason is what follows the
    // second. An HTTP/2 answer carries no reason, which leaves it empty.
    size_t sp = line.find(' ');
    size_t sp2 = sp == std::string::npos ? sp : line.find(' ', sp + 1);
    t.reason = sp2 == std::string::npos ? std::string() : trim(line.substr(sp2 + 1));
    return n;
  }
  size_t colon = line.find(':');
  // Headers past the 256th are dropped without failing the request. The split is at the first
  // colon, so a value may hold colons of its own.
  if (colon != std::string::npos && t.headers.size() < 256)
    t.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  return n;
}

// A non-zero answer makes curl stop with CURLE_ABORTED_BY_CALLBACK; this is how a closing game
// ends a transfer that is still waiting for data.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->closing->load() ? 1 : 0;
}

// A stream writes 10.0 as "10", where `std::to_string` would give "10.000000".
std::string seconds(double s) {
  std::ostringstream o;
  o << s << " s";
  return o.str();
}

// Prefers curl's detailed message and falls back to the general text for the code when the buffer
// is empty.
std::string errorText(CURLcode code, const char* detail, const Transfer& t, const WebLimits& l) {
  std::string d = detail && *detail ? detail : curl_easy_strerror(code);
  switch (code) {
    case CURLE_WRITE_ERROR:
      if (t.tooLarge) return "body larger than the limit of " + std::to_string(l.maxBodyBytes) + " bytes";
      break;
    case CURLE_FILESIZE_EXCEEDED:
      return "body larger than the limit of " + std::to_string(l.maxBodyBytes) + " bytes";
    case CURLE_OPERATION_TIMEDOUT:
      // One curl code covers a slow transfer, a slow connection and the total limit, so the
      // message's wording tells them apart.
      if (d.rfind("Operation too slow", 0) == 0)
        return "too slow: less than " + std::to_string(l.lowSpeedBytesPerSecond) + " bytes a second for " +
               std::to_string(l.lowSpeedSeconds) + " s (" + d + ")";
      // The first letter is left out so that both "Connection" and "connect" match.
      if (d.find("onnect") != std::string::npos || d.find("esolv") != std::string::npos)
        return "connect time-out of " + seconds(l.connectTimeoutSeconds) + " (" + d + ")";
      return "time-out: no whole answer within " + seconds(l.totalTimeoutSeconds) + " (" + d + ")";
    case CURLE_TOO_MANY_REDIRECTS:
      return "more than " + std::to_string(l.maxRedirects) + " redirects (" + d + ")";
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "only http and https addresses are fetched (" + d + ")";
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
      return "Cannot connect to destination host (" + d + ")";
    case CURLE_ABORTED_BY_CALLBACK:
      return "request cancelled: the game is closing";
    default:
      break;
  }
  return d;
}

}  // namespace

CurlWeb::CurlWeb(std::string resourceDir, WebLimits limits)
    : resourceDir_(std::move(resourceDir)),
      limits_(limits),
      closing_(std::make_shared<std::atomic<bool>>(false)) {
  std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlWeb::~CurlWeb() {
  // The flag goes up before the joins; otherwise each join could wait for its transfer's whole
  // time limit. The threads use this object, so they must end before its members go.
  closing_->store(true);
  for (auto& w : workers_)
    if (w.thread.joinable()) w.thread.join();
}

// Every path finishes the request exactly once, so a waiting caller always gets an end, with an
// error text if it failed.
void CurlWeb::perform(WebRequest& request, const WebLimits& limits) const {
  if (offline_) {
    request.finish("Cannot connect to destination host (the game runs offline)", 0, {}, {});
    return;
  }
  Transfer t{&limits, closing_.get(), {}, {}, {}};
  CURL* curl = curl_easy_init();
  if (!curl) {
    request.finish("the web is not available", 0, {}, {});
    return;
  }
  char detail[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, request.url().c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
  // Keeps curl from using signals for its time-outs, which does not go with transfers on several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects have a protocol list of their own, so a web address cannot lead on to another
  // scheme.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, limits.maxRedirects);
  // `curl_easy_setopt` takes variable arguments and reads a long here, so the cast is needed: 2.5
  // seconds is passed as 2500.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeoutSeconds * 1000));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalTimeoutSeconds * 1000));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
  // Refuses a body whose announced length is too large; `onBody` catches one that comes without a
  // length.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  // Progress calls are off by default, and without them `onProgress` would never see the closing
  // flag.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  std::string error;
  // To curl a 404 is a successful transfer, so the error is made here, as "404 Not Found", or
  // "404" without a reason. Body and headers are still handed over.
  if (code != CURLE_OK)
    error = errorText(code, detail, t, limits);
  else if (status >= 400)
    error = std::to_string(status) + (t.reason.empty() ? "" : " " + t.reason);
  // Decoded before `finish`, which takes the body away and marks the request done. On a worker
  // thread this also keeps the decoding off the caller's.
  if (error.empty() && request.decodesAsImage()) request.decodeBody(t.body);
  request.finish(std::move(error), status, std::move(t.body), std::move(t.headers));
}

// Waits for every started request without cancelling any, so it can take as long as the slowest
// one's limits allow.
void CurlWeb::settle() {
  for (auto& w : workers_)
    if (w.thread.joinable()) w.thread.join();
  workers_.clear();
}

// Joins only threads whose request is done, so it hardly waits. Each new request calls it, which
// keeps finished workers from piling up.
void CurlWeb::reap() {
  std::erase_if(workers_, [](Worker& w) {
    if (!w.request->isDone()) return false;
    w.thread.join();  // its last step is marking the request done
    return true;
  });
}

std::shared_ptr<WebRequest> CurlWeb::get(const std::string& url) { return getImage(url, {}, false); }

std::shared_ptr<WebRequest> CurlWeb::getImage(const std::string& url, PngLimits limits) {
  return getImage(url, limits, true);
}

// Image decoding is set up before the thread starts, since the worker reads it. Offline, the
// request is already finished when it is returned. The thread holds its own reference, so the
// caller may drop the request early.
std::shared_ptr<WebRequest> CurlWeb::getImage(const std::string& url, PngLimits limits, bool image) {
  reap();
  auto request = std::make_shared<WebRequest>(url);
  if (image) request->decodeAsImage(limits);
  if (offline_) {
    perform(*request, limits_);
    return request;
  }
  workers_.push_back({std::thread([this, request] { perform(*request, limits_); }), request});
  return request;
}

std::shared_ptr<WebRequest> CurlWeb::getNow(const std::string& url, double budgetSeconds) {
  auto request = std::make_shared<WebRequest>(url);
  // Every limit within the budget: the frame waits for this one.
  WebLimits held = limits_;
  // To curl a time-out of 0 means no limit or its default, so a zero or negative budget becomes
  // one millisecond.
  budgetSeconds = std::max(budgetSeconds, 0.001);
  held.totalTimeoutSeconds = std::min(held.totalTimeoutSeconds, budgetSeconds);
  held.connectTimeoutSeconds = std::min(held.connectTimeoutSeconds, budgetSeconds);
  // curl counts this in whole seconds and 0 would turn the check off: a budget of 2.7 gives at
  // most 2, and 0.5 gives 1, where the total limit ends the transfer first.
  held.lowSpeedSeconds =
      std::min<long>(held.lowSpeedSeconds, std::max<long>(1, static_cast<long>(budgetSeconds)));
  perform(*request, held);
  return request;
}

bool CurlWeb::resolveHost(const std::string& host, double timeoutSeconds, std::string* error) {
  // A resolver that has been set answers first, even offline.
  if (resolver_) return resolver_(host, error);
  if (offline_) {
    if (error) *error = "look-up of " + host + " failed: the game runs offline";
    return false;
  }
  struct Lookup {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    int code = 0;
  };
  // Shared by caller and thread, so a look-up that ends after the caller gave up still writes to
  // live memory. The thread captures nothing of this object and may outlive it.
  auto lookup = std::make_shared<Lookup>();
  // getaddrinfo has no time-out of its own: it runs aside, and a late answer is dropped.
  std::thread([lookup, host] {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int code = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (found) freeaddrinfo(found);
    std::lock_guard lock(lookup->m);
    lookup->code = code;
    lookup->done = true;
    lookup->cv.notify_all();
  }).detach();
  std::unique_lock lock(lookup->m);
  // The condition covers an answer that came before the wait began, as well as false wake-ups.
  if (!lookup->cv.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                           [&] { return lookup->done; })) {
    if (error) *error = "look-up of " + host + " took longer than " + seconds(timeoutSeconds);
    return false;
  }
  if (lookup->code != 0) {
    if (error) *error = "look-up of " + host + " failed: " + gai_strerror(lookup->code);
    return false;
  }
  return true;
}

bool CurlWeb::resource(std::string_view name, std::string* text) const {
  // Names come from scene data; they name a file in the resource folder and nothing else.
  if (name.empty() || name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
      name.find("..") != std::string_view::npos || name.find('\0') != std::string_view::npos)
    return false;
  // All three endings are tried in the first folder before the second: for "menu" that is "menu",
  // "menu.xml", then "menu.txt". A file that cannot be read counts as absent, and its reason is
  // dropped.
  for (const std::string* dir : {&resourceDir_, &resourceBelow_}) {
    if (dir->empty()) continue;
    for (const char* ext : {"", ".xml", ".txt"}) {
      std::string why;
      FileRead r = readRegularFile(*dir + "/" + std::string(name) + ext, 4u << 20, text, &why);
      if (r == FileRead::Read) return true;
    }
  }
  return false;
}

// Works byte by byte, so a space becomes "%20" and a two-byte UTF-8 letter becomes two escapes.
// Slashes are escaped too: pass one part of an address, not a whole one.
std::string percentEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because a negative char would index outside `hex`.
  for (unsigned char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (plain || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace hush
