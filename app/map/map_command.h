// `hush map SCENE [--level N] --png FILE [--size WxH] [--scenes DIR]`: the plan of a scene's
// building from above as a PNG, with one level's places over it when asked.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace hush {

// `args` after the word "map". 0 when the picture is written; 2 with one line on `err` otherwise.
int mapMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace hush
