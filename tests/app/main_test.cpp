// The `hush` command word, on the built binary: each word reaches its program, anything else is
// told the usage.
#include <gtest/gtest.h>

#include <string>

#include "support/command.h"

namespace hush {
namespace {

TEST(HushCommand, TheFirstWordPicksTheProgramAndAnythingElseIsToldTheUsage) {
  struct Case {
    std::string args;
    int status;
    const char* says;  // on standard output, with standard error sent there too
  };
  const Case cases[] = {
      {"", 2, "usage: hush replay FILE"},  // not on a terminal: no game to play
      {"--help", 0, "       hush map SCENE"},
      {"fly", 2, "hush: unknown command 'fly'\nusage: hush replay FILE"},
      {"replay", 2, "usage: hush replay FILE"},
      {"map MainGame", 2, "usage: hush map SCENE"},
      {"play --bogus", 2, "hush play: unexpected argument '--bogus'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("hush " + c.args);
    int status = -1;
    std::string out = run(shellQuote(hushBinary()) + " " + c.args + " </dev/null 2>&1", &status);
    EXPECT_EQ(status, c.status);
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace hush
