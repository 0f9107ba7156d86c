// 16-bit PCM WAV files: a writer that streams frames as they are mixed (the sizes in the header are
// filled in when it closes), and a reader for checking what was written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace hush {

class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter() { close(); }

  // False (with the reason in `error`) when the file cannot be created.
  bool open(const std::string& path, int sampleRate, int channels, std::string* error);
  bool isOpen() const { return file_ != nullptr; }
  // Interleaved samples, a whole number of frames.
  void write(std::span<const int16_t> samples);
  // Fills in the header's sizes; false when any write failed (a full disk, say).
  bool close();

 private:
  std::FILE* file_ = nullptr;
  uint64_t dataBytes_ = 0;
  int rate_ = 0, channels_ = 0;
  bool failed_ = false;
};

struct WavData {
  int sampleRate = 0;
  int channels = 0;
  std::vector<int16_t> samples;  // interleaved
};
// False (with the reason) for a file that is not 16-bit PCM WAV.
bool readWav(const std::string& path, WavData* out, std::string* error);

}  // namespace hush
