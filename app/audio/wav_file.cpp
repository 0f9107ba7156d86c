/*
 * Streams 16-bit samples to disk behind a 44-byte header, and reads such a file back whole.
 * Opening writes the header with a data size of zero, each write appends samples and adds up their
 * bytes, and closing goes back to the start to write the header again with the final size. Failed
 * writes gather in one flag, which the caller learns of from the result of closing.
 */
#include "app/audio/wav_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace hush {

namespace {
void put16(unsigned char* p, uint32_t v) { p[0] = v & 0xff, p[1] = (v >> 8) & 0xff; }
void put32(unsigned char* p, uint32_t v) { put16(p, v & 0xffff), put16(p + 2, v >> 16); }
uint32_t get16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t get32(const unsigned char* p) { return get16(p) | (get16(p + 2) << 16); }

// The RIFF size leaves out its own first 8 bytes, so it is the 44-byte header less 8, plus the
// data. For 48000 Hz stereo the byte rate comes to 192000 and the frame size to 4.
void header(unsigned char* h, int rate, int channels, uint32_t dataBytes) {
  std::memcpy(h, "RIFF", 4), put32(h + 4, 36 + dataBytes), std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16), put16(h + 20, 1), put16(h + 22, channels), put32(h + 24, rate);
  put32(h + 28, rate * channels * 2), put16(h + 32, channels * 2), put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4), put32(h + 40, dataBytes);
}
}  // namespace

bool WavWriter::open(const std::string& path, int sampleRate, int channels, std::string* error) {
  close();
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  unsigned char h[44];
  header(h, sampleRate, channels, 0);
  failed_ = std::fwrite(h, 1, sizeof h, file_) != sizeof h;
  dataBytes_ = 0;
  rate_ = sampleRate, channels_ = channels;
  return true;
}

void WavWriter::write(std::span<const int16_t> samples) {
  if (!file_ || samples.empty()) return;
  // WAV is little-endian, as every machine this runs on.
  size_t n = std::fwrite(samples.data(), sizeof(int16_t), samples.size(), file_);
  failed_ |= n != samples.size();
  // Counts only what fwrite accepted, so a short write does not make the header claim the samples
  // it refused.
  dataBytes_ += n * sizeof(int16_t);
}

bool WavWriter::close() {
  // A repeated call, such as the destructor's after an explicit close, touches nothing and gives
  // the earlier result again.
  if (!file_) return !failed_;
  // A RIFF size is 32 bits: past 4 GiB (about 6 hours of stereo) the header says as much as fits.
  uint32_t bytes = dataBytes_ > 0xffffffd0u ? 0xffffffd0u : uint32_t(dataBytes_);
  unsigned char h[44];
  header(h, rate_, channels_, bytes);
  failed_ |= std::fseek(file_, 0, SEEK_SET) != 0;
  failed_ |= std::fwrite(h, 1, sizeof h, file_) != sizeof h;
  failed_ |= std::fclose(file_) != 0;
  file_ = nullptr;
  return !failed_;
}

bool readWav(const std::string& path, WavData* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto fail = [&](const char* why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  if (!in.good() && !in.eof()) return fail("cannot read");
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4))
    return fail("not a WAV file");
  bool haveFormat = false;
  for (size_t p = 12; p + 8 <= b.size();) {
    uint32_t size = get32(&b[p + 4]);
    // A chunk that claims more bytes than the file holds is cut at the file's end, so a truncated
    // recording still yields the samples present.
    size_t body = p + 8, end = std::min(b.size(), body + size);
    if (!std::memcmp(&b[p], "fmt ", 4) && size >= 16) {
      if (get16(&b[body]) != 1 || get16(&b[body + 14]) != 16) return fail("not 16-bit PCM");
      out->channels = int(get16(&b[body + 2]));
      out->sampleRate = int(get32(&b[body + 4]));
      haveFormat = out->channels > 0;
    } else if (!std::memcmp(&b[p], "data", 4)) {
      if (!haveFormat) return fail("data before format");
      out->samples.resize((end - body) / 2);
      std::memcpy(out->samples.data(), &b[body], out->samples.size() * 2);
      return true;
    }
    // Chunks start on even offsets: one at 12 with size 5 has its body at 20 and the next chunk at
    // 26, not 25.
    p = body + size + (size & 1);
  }
  return fail("no data");
}

}  // namespace hush
