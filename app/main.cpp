#include <unistd.h>

#include <iostream>

#include "app/play.h"
#include "app/replay.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // On a terminal, `hush` alone plays; elsewhere it explains itself.
  if (args.empty() && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO))
    return hush::playMain({}, std::cout, std::cerr);
  if (!args.empty() && args[0] == "play")
    return hush::playMain({args.begin() + 1, args.end()}, std::cout, std::cerr);
  return hush::hushMain(argc, argv, std::cout, std::cerr);
}
