// The leaderboard's score string: any text reads into a name and a score, or stops at the first
// score that is not a 32-bit integer; the name is always the first piece of the last record read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "online/google_play_center_wrapper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hush;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  GooglePlayCenterWrapper::TopScore top;
  size_t records = 0;
  GooglePlayCenterWrapper::ReadScores(text, top, [&](std::string_view) { ++records; });
  if (records == 0) __builtin_trap();  // even the empty text is one record
  if (top.name.find('|') != std::string::npos || top.name.find('*') != std::string::npos) __builtin_trap();
  return 0;
}
