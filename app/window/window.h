// `hush window`: the game in a desktop window, first person, and replays played in it with
// screenshots at given times.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace hush {

// `args` after the word "window". 0 when the game ended (or the replay passed), 1 when a replay
// failed, 2 for bad arguments or a display, OpenGL or font that cannot be had.
int windowMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Writes RGBA pixels, rows from the top, as a PNG. False when the file cannot be written.
bool writePng(const std::string& path, const unsigned char* rgba, int width, int height);

}  // namespace hush
