// `hush analyze`: the level analysis for designers (see docs/levels.md).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace hush {

// `args` after the word "analyze". 0 when nothing is wrong with the levels analysed, 1 when an
// anomaly was found (or no win), 2 for bad arguments or a scene that cannot be analysed.
int analyzeMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace hush
