// The cross-promotion icon: fetched 7 s after start when the feed names an app, shown only for a
// PNG answer and a network that answers a look-up; what the feed says stays one value in every
// address built from it.
#include "online/cross_promo_icon.h"

#include <gtest/gtest.h>
#include <spng.h>

#include <chrono>
#include <thread>

#include "online/web_server.h"
#include "platform/rendering.h"
#include "support/stage.h"

namespace hush {
namespace {

std::string png(int w, int h) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{
      static_cast<uint32_t>(w), static_cast<uint32_t>(h), 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 0, 0, 0};
  spng_set_ihdr(ctx, &ihdr);
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4, 200);
  spng_encode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  size_t length = 0;
  int error = 0;
  void* buffer = spng_get_png_buffer(ctx, &length, &error);
  std::string out(static_cast<char*>(buffer), length);
  free(buffer);
  spng_ctx_free(ctx);
  return out;
}

uint32_t crc32(const std::string& s, size_t from, size_t n) {
  uint32_t c = 0xffffffffu;
  for (size_t i = from; i < from + n; ++i) {
    c ^= static_cast<unsigned char>(s[i]);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
  }
  return c ^ 0xffffffffu;
}

// A real PNG whose header claims `side` x `side` pixels, with a correct checksum.
std::string claimingPng(uint32_t side) {
  std::string p = png(1, 1);
  for (int i = 0; i < 4; ++i) {
    p[16 + i] = static_cast<char>(side >> (24 - 8 * i));
    p[20 + i] = static_cast<char>(side >> (24 - 8 * i));
  }
  uint32_t c = crc32(p, 12, 17);
  for (int i = 0; i < 4; ++i) p[29 + i] = static_cast<char>(c >> (24 - 8 * i));
  return p;
}

class IconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stage.host().web().setOffline(false);
    stage.app().networkReachability = Reachability::NotReachable;  // the packaged feed, unless served
    stage.host().web().setResolver([this](const std::string&, std::string* error) {
      if (!online) *error = "offline";
      return online;
    });
  }
  // The feed names `package` (packaged copy when empty); the icon server answers with `body`.
  void start(const std::string& package, std::string body, std::string type, std::string base = {}) {
    if (!package.empty()) {
      stage.app().networkReachability = Reachability::ViaLocalAreaNetwork;
      server.server.Get("/ads/crosspromo.xml", [package](const httplib::Request&, httplib::Response& res) {
        res.set_content("<f><crosspromoId>" + package + "</crosspromoId></f>", "text/xml");
      });
    }
    server.server.Get(R"(/icons/(.*))",
                      [this, body, type](const httplib::Request& req, httplib::Response& res) {
                        iconPaths.push_back(req.path);
                        res.set_content(body, type.c_str());
                      });
    server.start();
    if (base.empty()) base = server.base() + "/icons/";
    stage.loadJson(R"({"objects": [{"name": "Promo", "components": [
      {"class": "ZelAdsServer", "BundleName": "crosspromo", "Server_URL": ")" +
                   server.base() + R"(/ads/"},
      {"class": "RawImage", "enabled": false},
      {"class": "CrossPromoIcon", "url": ")" +
                   base + R"(", "crossPromoIconImage": "Promo"}]}]})");
  }
  // Steps frames, giving the network time in between, until `text` has been logged `count` times.
  void runUntilLogged(const std::string& text, int count = 1) {
    for (int i = 0; i < 5000 && stage.loggedCount(text) < count; ++i) {
      stage.stepFrames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GE(stage.loggedCount(text), count) << "never logged: " << text;
  }
  // The feed has decided where its document comes from (the served one, or the packaged copy).
  void feedDecided() {
    runUntilLogged(stage.app().networkReachability == Reachability::NotReachable ? "Internet Not Available"
                                                                                 : "XML Found at : ");
  }
  // The icon's request has ended ("IMAGE GET BeFORE", then "IMAGE GET").
  void iconFetched() { runUntilLogged("IMAGE GET", 2); }
  CrossPromoIcon& icon() { return stage.component<CrossPromoIcon>("Promo"); }
  RawImage& image() { return stage.component<RawImage>("Promo"); }

  test::Stage stage;
  test::WebServer server;
  std::vector<std::string> iconPaths;
  bool online = true;
};

TEST_F(IconTest, APngAnswerIsShownSevenSecondsAfterStart) {
  start("com.remote.app", png(48, 32), "image/png");
  feedDecided();
  stage.stepGameSeconds(6.9 - stage.clock().time());
  EXPECT_FALSE(stage.logged("FINAL URL"));
  EXPECT_EQ(icon().packageName, "com.remote.app");
  stage.stepGameSeconds(0.2);
  iconFetched();
  // Decoded beside the frames: shown a frame or a few later.
  for (int i = 0; i < 500 && !image().enabled(); ++i) {
    stage.stepFrames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(icon().url, server.base() + "/icons/com.remote.app.png");
  EXPECT_TRUE(icon().hasTexture);
  ASSERT_TRUE(image().enabled());
  ASSERT_TRUE(image().texture);
  EXPECT_EQ(image().texture->width(), 48);
  EXPECT_EQ(image().texture->height(), 32);
}

struct NoIconCase {
  const char* name;
  std::string body;
  const char* type;
  bool online;
  const char* says = "";  // the reason logged, when there is one
  bool cutShort = false;  // the server closes with the body short of its Content-Length
};

class IconRefused : public IconTest, public ::testing::WithParamInterface<NoIconCase> {};

TEST_P(IconRefused, ShowsNoIcon) {
  online = GetParam().online;
  if (GetParam().cutShort) {
    std::string body = GetParam().body;
    server.server.Get(R"(/short/(.*))", [this, body](const httplib::Request& req, httplib::Response& res) {
      iconPaths.push_back(req.path);
      res.set_content_provider(body.size() + 1000, "image/png",
                               [body](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset > 0) return false;  // closes the connection
                                 return sink.write(body.data(), body.size());
                               });
    });
    start("", "", "text/plain", server.base() + "/short/");
  } else {
    start("", GetParam().body, GetParam().type);
  }
  stage.stepGameSeconds(7.1);
  iconFetched();
  for (int i = 0; i < 50; ++i) {
    stage.stepFrames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(iconPaths.size(), 1u);
  EXPECT_FALSE(image().enabled());
  EXPECT_FALSE(image().texture);
  if (*GetParam().says) EXPECT_TRUE(stage.logged(GetParam().says));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, IconRefused,
    ::testing::Values(NoIconCase{"otherContentType", png(4, 4), "application/octet-stream", true},
                      NoIconCase{"lookupFails", png(4, 4), "image/png", false},
                      NoIconCase{"malformedPng", "\x89PNG not really", "image/png", true},
                      NoIconCase{"hugeClaim", claimingPng(100000), "image/png", true},
                      // A small file claiming 4096 x 4096 once cost 346 MB inside one frame.
                      NoIconCase{"bomb", claimingPng(4096), "image/png", true, "larger than 512 x 512"},
                      // Its partial body and PNG header once showed an icon.
                      NoIconCase{"cutShort", png(32, 32), "image/png", true, "not fetched: ", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A feed server that never answers: its request is still out 6 s after start, when the icon asks
// for the package once and for good. The packaged copy answers meanwhile.
TEST_F(IconTest, ASlowFeedStillGivesTheIconThePackagedApp) {
  test::SilentServer silent;
  stage.app().networkReachability = Reachability::ViaLocalAreaNetwork;
  stage.host().web().setLimits(WebLimits{});
  server.server.Get(R"(/icons/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
    iconPaths.push_back(req.path);
    res.set_content(png(8, 8), "image/png");
  });
  server.start();
  stage.loadJson(R"({"objects": [{"name": "Promo", "components": [
      {"class": "ZelAdsServer", "BundleName": "crosspromo", "Server_URL": ")" +
                 silent.base() + R"(/ads/"},
      {"class": "RawImage", "enabled": false},
      {"class": "CrossPromoIcon", "url": ")" +
                 server.base() + R"(/icons/", "crossPromoIconImage": "Promo"}]}]})");
  stage.stepGameSeconds(6.1);
  EXPECT_FALSE(stage.logged("WWW Error"));
  EXPECT_TRUE(stage.logged("PN com.hushgame.lanterns"));
  stage.stepGameSeconds(1);
  iconFetched();
  EXPECT_EQ(iconPaths, std::vector<std::string>{"/icons/com.hushgame.lanterns.png"});
}

TEST_F(IconTest, WithoutComInTheAddressNoRequestIsMade) {
  start("org.example.app", png(4, 4), "image/png");
  feedDecided();
  stage.stepGameSeconds(8);
  EXPECT_TRUE(stage.logged("FINAL URL " + server.base() + "/icons/org.example.app.png"));
  EXPECT_FALSE(stage.logged("IMAGE GET BeFORE"));
  EXPECT_TRUE(iconPaths.empty());
}

TEST_F(IconTest, ATapBeforeThePackageStepOpensTheStorePageWithAnEmptyId) {
  start("", png(4, 4), "image/png");
  icon().CrossPromoClick();
  ASSERT_EQ(stage.app().opened.size(), 1u);
  EXPECT_EQ(stage.app().opened[0], "https://play.google.com/store/apps/details?id=");
}

TEST_F(IconTest, AFeedIdWithSpacesOrAmpersandsStaysOneValueInEveryAddress) {
  start("com.odd app&x=1", png(4, 4), "image/png");
  feedDecided();
  stage.stepGameSeconds(7.1);
  iconFetched();
  ASSERT_EQ(iconPaths.size(), 1u);
  EXPECT_EQ(icon().url, server.base() + "/icons/com.odd%20app%26x%3D1.png");
  icon().CrossPromoClick();
  ASSERT_EQ(stage.app().opened.size(), 1u);
  EXPECT_EQ(stage.app().opened[0], "https://play.google.com/store/apps/details?id=com.odd%20app%26x%3D1");
}

}  // namespace
}  // namespace hush
