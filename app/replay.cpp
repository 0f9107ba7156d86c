#include "app/replay.h"

namespace hush {
int runHush(int, char**) { return 0; }
}  // namespace hush
