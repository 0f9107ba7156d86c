// The `hush` executable: the first word names a program, and the words after it are that program's.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/analyze/analyze_command.h"
#include "app/map/map_command.h"
#include "app/replay/replay.h"
#include "app/terminal/play.h"
#include "app/window/window.h"

namespace {

using Entry = int (*)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

struct Command {
  const char* word;
  Entry run;
};

// main compares the typed word with these in turn and wants an exact match. A new program needs a
// row here and its lines in kUsage, which is separate text.
const Command kCommands[] = {
    {"replay", hush::replayMain}, {"map", hush::mapMain},         {"play", hush::playMain},
    {"window", hush::windowMain}, {"analyze", hush::analyzeMain},
};

const char* kUsage =
    "usage: hush replay FILE [--prefs DIR] [--step SECONDS] [--scenes DIR] [--stats]\n"
    "  Plays the game headless as FILE says, printing every log line; --stats ends with the\n"
    "  frames, the wall time and the multiple of real time.\n"
    "       hush map SCENE [--level N] --png FILE [--size WxH] [--scenes DIR]\n"
    "  Draws the scene's building from above, with one level's places when asked.\n"
    "       hush play [--prefs DIR] [--scenes DIR] [--record FILE] [--scene NAME]\n"
    "  Plays the game on this terminal (hush play --help).\n"
    "       hush window [--prefs DIR] [--scenes DIR] [--scene NAME] [--record FILE] [--size WxH]\n"
    "  Plays the game in a window, first person (hush window --help).\n"
    "       hush analyze SCENE --level N [--png FILE] [--json FILE] [--solve] ... | --all\n"
    "  Finds where a still player is caught, the neighbour's faults and a win (docs/levels.md).\n";

}  // namespace

int main(int argc, char** argv) {
  // argv[0], the program's own name, is left out, so args[0] is the command word.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    // On a terminal, `hush` alone plays; elsewhere it explains itself.
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return hush::playMain({}, std::cout, std::cerr);
    std::cerr << kUsage;
    return 2;
  }
  // A reference into `args`, which must therefore stay unchanged for the rest of main.
  const std::string& word = args[0];
  if (word == "--help" || word == "-h") {
    std::cout << kUsage;
    return 0;
  }
  // The program gets a new list without its own word: `hush map House --png a.png` calls mapMain
  // with {"House", "--png", "a.png"}. What it returns becomes the exit status.
  for (const Command& command : kCommands)
    if (word == command.word) return command.run({args.begin() + 1, args.end()}, std::cout, std::cerr);
  // An unknown word is an error, so the usage goes to the error stream with status 2; help that
  // was asked for goes to standard output with status 0.
  std::cerr << "hush: unknown command '" << word << "'\n" << kUsage;
  return 2;
}
