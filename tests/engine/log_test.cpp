// The log: sinks see every line whole, as it is written; the log itself keeps a bounded ring of
// recent lines and counts the lines of the texts it watches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log.h"

namespace hush {
namespace {

TEST(LogTest, SinksSeeEveryLineWholeAndTheRingKeepsTheRecentOnes) {
  Log log;
  std::vector<std::string> seen;
  log.addSink([&](std::string_view line) { seen.emplace_back(line); });
  const size_t total = Log::kRecentLines + 10;
  for (size_t i = 0; i < total; ++i) log.write("line ", std::to_string(i));
  std::string longLine(Log::kRecentLineBytes + 50, 'x');
  log.write(longLine);

  ASSERT_EQ(seen.size(), total + 1);
  EXPECT_EQ(seen[0], "line 0");
  EXPECT_EQ(seen.back(), longLine);
  EXPECT_EQ(log.lineCount(), total + 1);
  ASSERT_EQ(log.recentCount(), Log::kRecentLines);
  // Oldest first: the first eleven lines have gone round.
  EXPECT_EQ(log.recent(0), "line 11");
  EXPECT_EQ(log.recent(Log::kRecentLines - 2), "line " + std::to_string(total - 1));
  EXPECT_EQ(log.recent(Log::kRecentLines - 1), longLine.substr(0, Log::kRecentLineBytes));
  EXPECT_EQ(log.recent(Log::kRecentLines), "");
}

// Text from outside (a feed's package name, a score string) once forged log lines with a newline
// and reached the terminal of `hush replay` with its escape sequences: every control character
// of every line is written as \xNN, in the sinks, the ring and the error lines alike.
TEST(LogTest, ControlCharactersAreEscapedInEveryLine) {
  Log log;
  std::vector<std::string> seen;
  log.addSink([&](std::string_view line) { seen.emplace_back(line); });
  const std::string forged = "PN com.x\nFORGED line\x1b[2J\t\x7f";
  const std::string escaped = "PN com.x\\x0aFORGED line\\x1b[2J\\x09\\x7f";
  log.write(forged);
  log.write("PN ", "com.x\nFORGED line\x1b[2J\t\x7f");
  log.error(forged);
  ASSERT_EQ(seen.size(), 3u);
  for (const std::string& line : seen) EXPECT_EQ(line, escaped);
  EXPECT_EQ(log.recent(2), escaped);
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_EQ(log.errors()[0], escaped);
}

TEST(LogTest, WatchedTextsCountTheirLinesFromWhenWatched) {
  Log log;
  log.write("hit Wall");
  log.watch("hit");
  log.watch("stop");
  log.watch("hit");  // once is enough
  for (int i = 0; i < 1000; ++i) log.write("hit ", i % 2 ? "Wall" : "Player");
  log.error("stop here");
  EXPECT_EQ(log.watchedCount("hit"), 1000u);
  EXPECT_EQ(log.watchedCount("stop"), 1u);
  EXPECT_EQ(log.watchedCount("Wall"), 0u) << "never watched";
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_EQ(log.errors()[0], "stop here");
  EXPECT_EQ(log.recent(log.recentCount() - 1), "stop here");

  // Pieces longer than a line of scratch space join all the same.
  std::string big(3000, 'y');
  log.write("hit ", big, "!");
  EXPECT_EQ(log.recent(log.recentCount() - 1).substr(0, 5), "hit y");
  EXPECT_EQ(log.watchedCount("hit"), 1001u);

  log.clear();
  EXPECT_EQ(log.lineCount(), 0u);
  EXPECT_EQ(log.recentCount(), 0u);
  EXPECT_EQ(log.watchedCount("hit"), 0u);
  EXPECT_TRUE(log.errors().empty());
  log.write("hit again");
  EXPECT_EQ(log.watchedCount("hit"), 1u);
}

}  // namespace
}  // namespace hush
