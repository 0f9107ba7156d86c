// The PNG decoder: any bytes are refused with a reason or give a texture within the limits, with
// a pixel for every place.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rendering.h"
#include "platform/web.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hush;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  // Smaller limits than the game's, so that the fuzzer spends its time on the format rather than
  // on filling large images.
  PngLimits limits{256, 256, 1u << 16};
  // Mutated images would almost all stop at their first checksum: read past it, so the fuzzer
  // reaches the decoder proper.
  limits.ignoreChecksums = true;
  Asset<Texture> texture = decodePng(bytes, &error, limits);
  if (!texture) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  if (texture->width() < 0 || texture->width() > limits.maxWidth || texture->height() < 0 ||
      texture->height() > limits.maxHeight)
    __builtin_trap();
  if (!texture->pixels().empty() && texture->pixels().size() != static_cast<size_t>(texture->width()) *
                                                                    static_cast<size_t>(texture->height()))
    __builtin_trap();
  return 0;
}
