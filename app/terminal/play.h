// `hush play`: the game on a terminal, for a person.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace hush {

// The arguments after "play". Exits 0 when the game quits (or the player does), 2 for bad
// arguments or without a terminal, 128 + the signal's number when a signal ended it.
int playMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace hush
