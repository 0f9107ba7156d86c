// Replay scripts: any text is refused with a line number or parses into actions that each have
// their verb.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/replay/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hush;
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<ReplayAction> actions;
  std::string error;
  if (!parseReplay(text, &actions, &error)) {
    if (error.empty() || error.size() > 4096) __builtin_trap();
    return 0;
  }
  double last = 0;
  for (auto& a : actions) {
    if (a.words.empty() || !(a.time >= last)) __builtin_trap();
    last = a.time;
  }
  return 0;
}
