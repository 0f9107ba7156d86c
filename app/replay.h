// `hush replay FILE`: the game driven by a script, headless.
#pragma once

namespace hush {
int runHush(int argc, char** argv);
}
