// The cross-promotion end to end, as a person sees it: scripts/feed-server serves the packaged
// feed and an icon on 127.0.0.1 and writes a main menu that points at it, and `hush replay
// --online --scenes DIR` runs the shipped game over that one file: the feed is fetched, the icon
// shown. Off (the default), the same run never reaches the server.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "support/command.h"

namespace hush {
namespace {

namespace fs = std::filesystem;

TEST(FeedServer, AReplayOnlineSeesTheServedFeedAndIcon) {
  fs::path dir = fs::temp_directory_path() / ("hush-feed-server-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "scenes");
  std::string script = std::string(HUSH_SOURCE_DIR) + "/scripts/feed-server";
  std::string pid = run(shellQuote(script) + " --scenes " + shellQuote((dir / "scenes").string()) + " >" +
                        shellQuote((dir / "server.out").string()) + " 2>" +
                        shellQuote((dir / "server.err").string()) + " & echo $!");
  int server = std::atoi(pid.c_str());
  ASSERT_GT(server, 0);
  std::string first;
  for (int i = 0; i < 100 && first.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(dir / "server.out");
    std::getline(in, first);
  }
  std::smatch m;
  ASSERT_TRUE(std::regex_search(first, m, std::regex("http://127\\.0\\.0\\.1:[0-9]+/"))) << first;
  const std::string base = m.str();
  EXPECT_TRUE(fs::exists(dir / "scenes" / "MainMenu.json"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "scenes"), fs::directory_iterator()), 1)
      << "only the file that differs";

  // No public name need resolve on this machine: the replay answers the look-up itself.
  std::ofstream(dir / "promo.replay") << "0     lookup answers\n"
                                         "0.1   expect log \"Internet Is Connected\"\n"
                                         "2.5   expect log \"XML Found at : "
                                      << base
                                      << "feeds/crosspromo.xml\"\n"
                                         "6.5   expect log \"PN com.hushgame.lanterns\"\n"
                                         "7.5   expect log \"FINAL URL "
                                      << base
                                      << "icons/com.hushgame.lanterns.png\"\n"
                                         "8     expect field CrossPromoIcon.hasTexture true\n"
                                         "8     expect log \"icon shown from "
                                      << base << "icons/com.hushgame.lanterns.png (64 x 64)\"\n";
  auto replay = [&](const std::string& more, int* status) {
    return run(shellQuote(hushBinary()) + " replay " + shellQuote((dir / "promo.replay").string()) +
                   " --scenes " + shellQuote((dir / "scenes").string()) + more + " 2>&1",
               status);
  };
  int status = -1;
  std::string out = replay(" --online", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("replay passed"), std::string::npos) << out;

  // Off, the default: the request fails at once and the packaged copy is read.
  out = replay("", &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("WWW Error: Cannot connect to destination host"), std::string::npos) << out;

  kill(server, SIGTERM);
  std::stringstream served;
  served << std::ifstream(dir / "server.err").rdbuf();
  EXPECT_NE(served.str().find("GET /feeds/crosspromo.xml"), std::string::npos) << served.str();
  EXPECT_NE(served.str().find("GET /icons/com.hushgame.lanterns.png"), std::string::npos) << served.str();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace hush
