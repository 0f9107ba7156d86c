// The PNG decoder: any bytes give a texture within the limits, or a refusal with a reason.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rendering.h"
#include "platform/web.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hush;
  std::string why;
  PngLimits limits;
  limits.maxWidth = limits.maxHeight = 256;  // keeps each run quick; the checks are the same
  limits.ignoreChecksums = true;
  auto texture = decodePng(std::string_view(reinterpret_cast<const char*>(data), size), &why, limits);
  if (!texture && why.empty()) __builtin_trap();
  if (texture && (texture->width() > limits.maxWidth || texture->height() > limits.maxHeight ||
                  texture->pixels().size() != static_cast<size_t>(texture->width()) * texture->height()))
    __builtin_trap();
  return 0;
}
