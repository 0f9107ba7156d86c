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
  // A line that reports something gone wrong (bad data, an index out of range, a failed load).
  // It reads like any other line; tests fail on those they did not expect.
  void error(std::string_view line) {
    ++errorCount_;
    errorLines_.emplace_back(line);
    write(line);
  }
  const std::vector<std::string>& errors() const { return errorLines_; }
  // Every line written so far (tests and replays read it).
  const std::vector<std::string>& lines() const { return lines_; }
  bool contains(std::string_view text) const {
    for (auto& l : lines_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  void addSink(Sink sink) { sinks_.push_back(std::move(sink)); }
  void clear() {
    lines_.clear();
    errorLines_.clear();
  }

 private:
  std::vector<std::string> lines_;
  std::vector<std::string> errorLines_;
  int errorCount_ = 0;
  std::vector<Sink> sinks_;
};

}  // namespace hush
