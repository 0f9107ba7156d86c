// PNG decoding on libspng, with limits: an image from the network is refused when it claims more
// pixels, or carries bigger chunks, than the game would ever show.
#include <spng.h>

#include <memory>

#include "platform/rendering.h"
#include "platform/web.h"

namespace hush {

Asset<Texture> decodePng(std::string_view bytes, std::string* error, PngLimits limits) {
  auto fail = [&](std::string why) -> Asset<Texture> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  if (!ctx) return fail("PNG decoder unavailable");
  spng_set_image_limits(ctx.get(), static_cast<uint32_t>(limits.maxWidth),
                        static_cast<uint32_t>(limits.maxHeight));
  spng_set_chunk_limits(ctx.get(), limits.maxChunkBytes, limits.maxChunkBytes * 4);
  // Ancillary chunks with bad checksums are dropped rather than trusted.
  if (limits.ignoreChecksums)
    spng_set_crc_action(ctx.get(), SPNG_CRC_USE, SPNG_CRC_USE);
  else
    spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
  if (int r = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size())) return fail(spng_strerror(r));
  spng_ihdr ihdr{};
  auto tooLarge = [&](uint32_t w, uint32_t h) {
    return fail("PNG of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is larger than " +
                std::to_string(limits.maxWidth) + " x " + std::to_string(limits.maxHeight));
  };
  if (int r = spng_get_ihdr(ctx.get(), &ihdr)) {
    // The decoder refuses a header beyond the limits before anything is decoded; the message says
    // what it claimed, read from the header's place (width and height, big-endian, at 16).
    if ((r == SPNG_EUSER_WIDTH || r == SPNG_EUSER_HEIGHT) && bytes.size() >= 24) {
      auto at = [&](size_t i) {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(bytes[i + k]);
        return v;
      };
      return tooLarge(at(16), at(20));
    }
    return fail(std::string("not a PNG image: ") + spng_strerror(r));
  }
  if (ihdr.width > static_cast<uint32_t>(limits.maxWidth) ||
      ihdr.height > static_cast<uint32_t>(limits.maxHeight))
    return tooLarge(ihdr.width, ihdr.height);
  size_t size = 0;
  if (int r = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) return fail(spng_strerror(r));
  std::vector<unsigned char> rgba(size);
  if (int r = spng_decode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_RGBA8, 0))
    return fail(std::string("broken PNG image: ") + spng_strerror(r));
  int w = static_cast<int>(ihdr.width), h = static_cast<int>(ihdr.height);
  auto texture = std::make_shared<Texture>("png", w, h, WrapMode::Clamp);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = &rgba[4 * (static_cast<size_t>(y) * w + x)];
      texture->setPixel(x, y, {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f});
    }
  // Decoded pixels are ready to show.
  texture->apply();
  return texture;
}

Asset<Texture> WebRequest::texture(std::string* error) const {
  if (!isDone()) {
    if (error) *error = "the request has not finished";
    return nullptr;
  }
  if (decoded_) {
    if (!image_ && error) *error = imageError_;
    return image_;
  }
  return decodePng(body_, error, decodeImage_ ? imageLimits_ : PngLimits{});
}

}  // namespace hush
