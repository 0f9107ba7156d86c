// The debug log: plain lines, no levels.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hush {

class Log {
 public:
  using Sink = std::function<void(std::string_view)>;

  void write(std::string_view line) {
    lines_.emplace_back(line);
    for (auto& s : sinks_) s(line);
  }
  // Every line written so far (tests and replays read it).
  const std::vector<std::string>& lines() const { return lines_; }
  bool contains(std::string_view text) const {
    for (auto& l : lines_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  void addSink(Sink sink) { sinks_.push_back(std::move(sink)); }
  void clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
  std::vector<Sink> sinks_;
};

}  // namespace hush
