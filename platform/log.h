// The debug log: plain lines, no levels.
//
// Some lines are written every frame (the neighbour's sight ray names what it hit), so a write
// costs no heap allocation: the log keeps only a bounded ring of recent lines and hands every
// line, whole, to its sinks as it is written. Whoever needs more keeps it: the replay printer is
// a sink, the test stage records every line through a sink, and a replay's `expect log` texts are
// watched, each counting the lines that contain it from the moment it is watched on.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hush {

// A fault of one component, always written one way so that the line names the object first, as a
// scene file's refusal does: "<object path>: <Class>.<what>: <reason>", where `what` is the field
// or operation at fault, or "<object path>: <Class>: <reason>" when `what` is empty.
std::string objectFault(std::string_view path, std::string_view className, std::string_view what,
                        std::string_view reason);
// The same for a component: its object's path and its class as the scene names it. A template
// only so that this header stays below the object model.
template <class C>
std::string objectFault(const C& component, std::string_view what, std::string_view reason) {
  return objectFault(component.gameObject().path(), component.classInfo().name, what, reason);
}

class Log {
 public:
  using Sink = std::function<void(std::string_view)>;
  static constexpr size_t kRecentLines = 256;
  static constexpr size_t kRecentLineBytes = 192;  // a longer line is cut in the ring, not in sinks

  void write(std::string_view line);
  // The pieces joined into one line, without building a string first.
  template <class... More>
  void write(std::string_view first, std::string_view second, More... more) {
    const std::string_view parts[] = {first, second, std::string_view(more)...};
    writeParts(parts, sizeof...(More) + 2);
  }
  // A line that reports something gone wrong (bad data, an index out of range, a failed load).
  // It reads like any other line; tests fail on those they did not expect. Error lines are also
  // kept whole, as faults are rare.
  void error(std::string_view line) {
    errorLines_.push_back(escapeControls(line));
    write(line);
  }
  // The line with every control character written as \xNN, as every line is written.
  static std::string escapeControls(std::string_view line);
  const std::vector<std::string>& errors() const { return errorLines_; }

  // Lines written since the start (or the last clear).
  uint64_t lineCount() const { return lineCount_; }
  // The most recent lines (up to kRecentLines), oldest first, for front ends.
  size_t recentCount() const { return recentCount_; }
  std::string_view recent(size_t i) const;

  // Counts the lines containing `text` from now on; watching a text twice changes nothing.
  void watch(std::string_view text);
  // How many lines since `text` was first watched contain it; 0 for a text never watched.
  uint64_t watchedCount(std::string_view text) const;

  void addSink(Sink sink) { sinks_.push_back(std::move(sink)); }
  // Forgets the recent lines, the errors and the counts (watches stay, at zero).
  void clear();

 private:
  struct Recent {
    uint16_t size = 0;
    char text[kRecentLineBytes];
  };
  struct Watch {
    std::string text;
    uint64_t count = 0;
  };
  void writeParts(const std::string_view* parts, size_t n);
  void writePlain(std::string_view line);

  std::array<Recent, kRecentLines> recent_{};
  size_t recentNext_ = 0, recentCount_ = 0;
  uint64_t lineCount_ = 0;
  std::vector<Watch> watches_;
  std::vector<std::string> errorLines_;
  std::vector<Sink> sinks_;
  std::string joined_;  // for pieces longer than the scratch line; kept, so it rarely grows
};

}  // namespace hush
