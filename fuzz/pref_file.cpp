// The preference file: any bytes load (skipping what does not parse), and what a store writes
// reads back as the same values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pref_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hush;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> problems;
  PrefMap values = FilePrefs::parse(text, "fuzz", &problems);
  std::string written = FilePrefs::format(values);
  std::vector<std::string> again;
  if (FilePrefs::parse(written, "fuzz", &again) != values || !again.empty()) __builtin_trap();
  if (FilePrefs::format(FilePrefs::parse(written, "fuzz", nullptr)) != written) __builtin_trap();
  return 0;
}
