#include <algorithm>
#include <cstring>
#include <string>

#include "platform/log.h"

namespace hush {

std::string objectFault(std::string_view path, std::string_view className, std::string_view what,
                        std::string_view reason) {
  std::string line;
  line.reserve(path.size() + className.size() + what.size() + reason.size() + 5);
  line.append(path).append(": ").append(className);
  if (!what.empty()) line.append(".").append(what);
  return line.append(": ").append(reason);
}

std::string Log::escapeControls(std::string_view line) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(line.size() + 16);
  for (unsigned char d : line) {
    if (d < 0x20 || d == 0x7f) {
      escaped += "\\x";
      escaped += kDigits[d >> 4];
      escaped += kDigits[d & 15];
    } else {
      escaped += static_cast<char>(d);
    }
  }
  return escaped;
}

void Log::write(std::string_view line) {
  // Text from outside (a feed, a score string, a file name) may hold a newline that would forge
  // a line of its own, or escape sequences for the terminal that shows the log: every control
  // character is written as \xNN. Lines without one, nearly all, are passed on as they are.
  for (unsigned char c : line)
    if (c < 0x20 || c == 0x7f) return writePlain(escapeControls(line));
  writePlain(line);
}

void Log::writePlain(std::string_view line) {
  ++lineCount_;
  Recent& r = recent_[recentNext_];
  r.size = static_cast<uint16_t>(std::min(line.size(), kRecentLineBytes));
  std::memcpy(r.text, line.data(), r.size);
  recentNext_ = (recentNext_ + 1) % kRecentLines;
  recentCount_ = std::min(recentCount_ + 1, kRecentLines);
  for (auto& w : watches_)
    if (line.find(w.text) != std::string_view::npos) ++w.count;
  for (auto& s : sinks_) s(line);
}

void Log::writeParts(const std::string_view* parts, size_t n) {
  size_t total = 0;
  for (size_t i = 0; i < n; ++i) total += parts[i].size();
  char scratch[1024];
  char* out = scratch;
  if (total > sizeof scratch) {
    joined_.resize(total);
    out = joined_.data();
  }
  size_t at = 0;
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(out + at, parts[i].data(), parts[i].size());
    at += parts[i].size();
  }
  write(std::string_view(out, total));
}

std::string_view Log::recent(size_t i) const {
  if (i >= recentCount_) return {};
  size_t oldest = (recentNext_ + kRecentLines - recentCount_) % kRecentLines;
  const Recent& r = recent_[(oldest + i) % kRecentLines];
  return {r.text, r.size};
}

void Log::watch(std::string_view text) {
  for (auto& w : watches_)
    if (w.text == text) return;
  watches_.push_back({std::string(text), 0});
}

uint64_t Log::watchedCount(std::string_view text) const {
  for (auto& w : watches_)
    if (w.text == text) return w.count;
  return 0;
}

void Log::clear() {
  recentNext_ = recentCount_ = 0;
  lineCount_ = 0;
  errorLines_.clear();
  for (auto& w : watches_) w.count = 0;
}

}  // namespace hush
