// The cross-promotion feed against a real HTTP server on 127.0.0.1: the remote feed, every way of
// falling back to the packaged copy, and servers that misbehave.
#include "online/zel_ads_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "online/web_server.h"
#include "support/stage.h"

namespace hush {
namespace {

// The packaged copy in scenes/resources/crosspromo.xml.
const char* kPackaged = "com.hushgame.lanterns";

// The address is pasted into the JSON unescaped, so it must hold no quotes or backslashes.
std::string scene(const std::string& serverUrl) {
  return R"({"objects": [{"name": "Promo", "components": [
    {"class": "ZelAdsServer", "BundleName": "crosspromo", "Server_URL": ")" +
         serverUrl + R"("}]}]})";
}

class FeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stage.host().web().setOffline(false);
    // Short limits keep the stalling cases to seconds of wall time: a transfer below 100 bytes per
    // second for 1 s is dropped, and a request may last 2 s in all.
    WebLimits limits;
    limits.connectTimeoutSeconds = 1;
    limits.totalTimeoutSeconds = 2;
    limits.lowSpeedBytesPerSecond = 100;
    limits.lowSpeedSeconds = 1;
    stage.host().web().setLimits(limits);
  }
  // Handlers must be registered on the server before this call. The server is up before the scene
  // loads because the component checks the network and logs its address during the load.
  void start(const std::string& serverUrl) {
    server.start();
    stage.loadJson(scene(serverUrl));
  }
  ZelAdsServer& feed() { return stage.component<ZelAdsServer>("Promo"); }
  // Steps frames, waiting a little for the network in between, until a line containing `text`
  // has been logged. The bound (a minute or more of wall time) only keeps a broken client from
  // hanging the suite: the requests end by the client's own limits, well within it.
  void stepUntilLogged(const std::string& text) {
    for (int i = 0; i < 30000 && !stage.logged(text); ++i) {
      stage.stepFrames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A fatal assertion in a helper leaves only the helper; the calling test runs on to its own
    // checks.
    ASSERT_TRUE(stage.logged(text)) << "never logged: " << text;
  }
  // After the decision: the load comes 2 s of game time later.
  void settle() { stage.stepGameSeconds(2.1); }

  test::Stage stage;
  test::WebServer server;
  // Atomic because the handler increments it on a server thread while the test reads it on its
  // own.
  std::atomic<int> feedRequests{0};
};

// The feed is requested twice: once to decide whether the remote copy is usable, and again 2 s of
// game time later to read the app's name from it.
TEST_F(FeedTest, TheRemoteFeedIsFetchedAgainAfterTwoSecondsAndNamesTheApp) {
  server.server.Get("/ads/crosspromo.xml", [&](const httplib::Request&, httplib::Response& res) {
    ++feedRequests;
    res.set_content("<feed><crosspromoId>com.remote.app</crosspromoId></feed>", "text/xml");
  });
  start(server.base() + "/ads/");
  std::string address = server.base() + "/ads/crosspromo.xml";
  EXPECT_EQ(feed().Server_URL, address);
  EXPECT_TRUE(stage.logged("Internet Is Connected"));
  EXPECT_TRUE(stage.logged("URL is: " + address));
  stepUntilLogged("XML Found at : " + address);
  EXPECT_EQ(feed().GetIconPackage(), "");
  // 1.9 s stays just short of the 2 s delay, and the further 0.2 s crosses it, which pins the load
  // between the two checks.
  stage.stepGameSeconds(1.9);
  EXPECT_EQ(feed().GetIconPackage(), "");
  stage.stepGameSeconds(0.2);
  EXPECT_EQ(feed().GetIconPackage(), "com.remote.app");
  EXPECT_EQ(feedRequests, 2);
  EXPECT_FALSE(stage.logged("xml Load Locally"));
}

// The name selects the server's behaviour in the test body as well as labelling the case; the
// logged text is the reason to wait for.
struct FallbackCase {
  const char* name;
  const char* logged;
};

class FeedFallback : public FeedTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(FeedFallback, FallsBackToThePackagedCopy) {
  std::string name = GetParam().name;
  std::string base = server.base();
  if (name == "status") {
    server.server.Get("/ads/crosspromo.xml", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("gone", "text/plain");
    });
  } else if (name == "siteInfo") {
    // The answer is a successful one, so the status alone would accept it; the site-info marker in
    // the page is what makes the feed treat it as missing.
    server.server.Get("/ads/crosspromo.xml", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><div class=\"site-info\">not here</div></html>", "text/html");
    });
  } else if (name == "noConnection") {
    base = "http://127.0.0.1:" + std::to_string(test::closedPort());
  } else if (name == "redirectLoop") {
    // The address redirects to itself, so the chain ends only when the client gives up after its
    // third redirect.
    server.server.Get("/ads/crosspromo.xml", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/ads/crosspromo.xml");
    });
  } else if (name == "hugeBody") {
    server.server.Get("/ads/crosspromo.xml", [](const httplib::Request&, httplib::Response& res) {
      // 100 MB, streamed: the client must stop reading long before the end.
      res.set_content_provider(100u << 20, "text/xml", [](size_t, size_t length, httplib::DataSink& sink) {
        // Each call hands over at most 64 KiB, so the whole body would take 1600 calls; the failed
        // write after the client hangs up ends the stream.
        std::string chunk(std::min<size_t>(length, 64 << 10), 'x');
        return sink.write(chunk.data(), chunk.size());
      });
    });
  }
  start(base + "/ads/");
  stepUntilLogged(GetParam().logged);
  // The remote copy must be turned down at the first request, before the delayed load picks its
  // source.
  EXPECT_FALSE(stage.logged("XML Found"));
  settle();
  EXPECT_TRUE(stage.logged("xml Load Locally"));
  EXPECT_EQ(feed().GetIconPackage(), kPackaged);
}

// Each case waits for its own message, so one failure cannot pass for another.
INSTANTIATE_TEST_SUITE_P(Servers, FeedFallback,
                         ::testing::Values(FallbackCase{"status", "WWW Error: 404 Not Found"},
                                           FallbackCase{"noConnection",
                                                        "WWW Error: Cannot connect to destination host"},
                                           FallbackCase{"siteInfo", "No Ad File Found"},
                                           FallbackCase{"redirectLoop", "WWW Error: more than 3 redirects"},
                                           FallbackCase{"hugeBody", "WWW Error: body larger than the limit"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A gapMs below zero means the reply is never sent; otherwise it is the pause before each byte.
struct SilentCase {
  const char* name;
  const char* reply;
  int gapMs;
  const char* logged;
};

class FeedSilent : public FeedTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(FeedSilent, AServerThatStallsEndsInTheTimeOutAndThePackagedCopy) {
  // A drip is told by the speed rule alone: with the whole-request limit far off, a loaded
  // machine that checks the speed late still reports "too slow", never the time-out.
  if (GetParam().gapMs > 0) {
    WebLimits limits = stage.host().web().limits();
    limits.totalTimeoutSeconds = 60;
    stage.host().web().setLimits(limits);
  }
  test::SilentServer silent(GetParam().reply, GetParam().gapMs);
  start(silent.base() + "/ads/");
  stepUntilLogged(GetParam().logged);
  settle();
  EXPECT_EQ(feed().GetIconPackage(), kPackaged);
}

// The silent case matches only the common prefix, leaving open which limit ends the request. The
// drip sends 1 byte per second against a floor of 100, and its 46 bytes would take about 46 s, so
// the speed rule acts well before the 60 s limit.
INSTANTIATE_TEST_SUITE_P(Servers, FeedSilent,
                         ::testing::Values(SilentCase{"neverAnswers", "", -1, "WWW Error: "},
                                           SilentCase{"dripsAByteASecond",
                                                      "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<feed>",
                                                      1000, "WWW Error: too slow"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadXmlCase {
  const char* name;
  std::string body;
};

class FeedBadXml : public FeedTest, public ::testing::WithParamInterface<BadXmlCase> {};

// A body that arrives but cannot be parsed does not lead to the packaged copy: the first request
// accepts it, the later load yields an empty document, and the package name stays empty.
TEST_P(FeedBadXml, ABodyThatIsNotAFeedNamesNoApp) {
  std::string body = GetParam().body;
  server.server.Get("/ads/crosspromo.xml", [body](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "text/html");
  });
  start(server.base() + "/ads/");
  stepUntilLogged("XML Found at : ");
  settle();
  EXPECT_EQ(feed().GetIconPackage(), "");
  ASSERT_TRUE(feed().xmlAds);
  EXPECT_TRUE(feed().xmlAds->empty());
}

// Builds well-formed XML with an id at the bottom, so the depth alone is the reason to turn it
// down. At 100000 levels, a parser that recurses once per element could exhaust the stack.
std::string nested(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "<a>";
  s += "<crosspromoId>com.deep</crosspromoId>";
  for (int i = 0; i < depth; ++i) s += "</a>";
  return s;
}

// The truncated body breaks off inside the id, and the partial com.cut must not be taken for a
// package name.
INSTANTIATE_TEST_SUITE_P(Bodies, FeedBadXml,
                         ::testing::Values(BadXmlCase{"htmlPage", "<html><body><br><p>Welcome</body></html>"},
                                           BadXmlCase{"truncated", "<feed><crosspromoId>com.cut"},
                                           BadXmlCase{"deeplyNested", nested(100000)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FeedTest, OfflineUsesThePackagedCopyAndCarrierDataCountsAsConnected) {
  stage.app().networkReachability = Reachability::NotReachable;
  start(server.base() + "/ads/");
  EXPECT_TRUE(stage.logged("Internet Not Available..."));
  EXPECT_FALSE(stage.logged("Internet Is Connected"));
  settle();
  EXPECT_TRUE(stage.logged("xml Load Locally"));
  EXPECT_EQ(feed().GetIconPackage(), kPackaged);

  // A second stage has its own log and loads with its own network kind. Only the decision made
  // during the load is checked, so the address can be a port that refuses connections.
  test::Stage carrier;
  carrier.host().web().setOffline(false);
  carrier.app().networkReachability = Reachability::ViaCarrierDataNetwork;
  carrier.loadJson(scene("http://127.0.0.1:" + std::to_string(test::closedPort()) + "/ads/"));
  EXPECT_TRUE(carrier.logged("Internet Is Connected"));
}

// The base and the bundle name are joined as they are, so "/ads" and "crosspromo" give
// /adscrosspromo.xml.
TEST_F(FeedTest, OnlyTheFirstIdCountsWithItsSpacesAndABaseWithoutSlashGluesTheName) {
  server.server.Get("/adscrosspromo.xml", [&](const httplib::Request&, httplib::Response& res) {
    // The first id in document order wins although it sits one level deeper than the second, and
    // its line breaks and spaces are kept in the package name.
    res.set_content(
        "<r><x><crosspromoId>\n  com.first.app "
        "\n</crosspromoId></x><crosspromoId>com.second</crosspromoId></r>",
        "text/xml");
  });
  start(server.base() + "/ads");
  EXPECT_EQ(feed().Server_URL, server.base() + "/adscrosspromo.xml");
  stepUntilLogged("XML Found at : ");
  settle();
  EXPECT_EQ(feed().GetIconPackage(), "\n  com.first.app \n");
}

}  // namespace
}  // namespace hush
