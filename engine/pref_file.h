// The preference store behind platform/prefs.h: a text file that a save replaces whole.
//
// File format (UTF-8 or any bytes; one entry a line, every line ends with '\n'):
//
//   # hush preferences 1
//   level=4
//   level2lock=1
//
// A line is `KEY=VALUE`: VALUE is a decimal 32-bit signed integer, KEY is the key with the
// bytes '\', '=', '#', DEL and every control byte (newline, NUL, ...) written as `\xHH` (two hex
// digits), so that a key can hold anything and the first '=' always ends it. Lines starting with
// '#' and empty lines are ignored. Entries are written sorted by key, so a file's text depends
// only on its values.
//
// A save writes every value to a temporary file beside the real one, flushes it to the disk,
// renames it over the real file and flushes the directory: the file on disk is always either the
// last save or the one before, never a mixture. A crash between writing and renaming may leave a
// "<file>.tmp-XXXXXX" beside it; the loader never reads those.
//
// Loading never fails: an unreadable file loads nothing, and a line that does not parse (a
// corrupt file, a last line cut short without its '\n') is skipped and reported, through
// loadProblems() and the log when one is attached (the first few lines and a count).
//
// Nothing the store could not read is lost to a save: a file that exists but could not be read
// whole (an I/O error, a directory, beyond the size limit) is moved aside to
// "<file>.unreadable" by the first save, and a file whose bad lines were skipped is kept once as
// "<file>.damaged" before the first save drops them (a "-N" suffix when the name is taken). When
// that cannot be done the save fails and leaves the file alone. tellKeptProgress() does the same
// at once, for the game to tell the player where the file went.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/log.h"
#include "platform/prefs.h"

namespace hush {

// Keys by string_view without building a std::string for each read.
struct PrefKeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using PrefMap = std::unordered_map<std::string, int32_t, PrefKeyHash, std::equal_to<>>;

class FilePrefs final : public Prefs {
 public:
  // Loads `path` when it exists. With a log, load problems are written to it at once.
  explicit FilePrefs(std::string path, Log* log = nullptr);

  int32_t getInt(std::string_view key, int32_t defaultValue = 0) const override;
  void setInt(std::string_view key, int32_t value) override;
  bool hasKey(std::string_view key) const override;
  bool save() override;
  KeptProgress tellKeptProgress() override;

  // Attaches the log for later save failures; load problems not yet logged are written to it.
  void setLog(Log* log);
  // Whether a save waits for the disk to hold the file (and its rename) before it counts as done:
  // the player's progress must outlive a power cut, a store in a folder removed at the end of the
  // run (a replay's own temporary one) need not, and the waits were most of such a run's time.
  void setDurable(bool durable) { durable_ = durable; }

  const std::string& path() const { return path_; }
  // One line for each line of the file that was skipped at load.
  const std::vector<std::string>& loadProblems() const { return loadProblems_; }
  // Why the last save failed; empty after a save that worked.
  const std::string& saveError() const { return saveError_; }

  // The file's text for a set of values, and the values read back from a text (problems, when
  static std::string format(const PrefMap& values);
  // asked, get a line each for the first few, then one with the count of all; `skipped` gets the count).
  static PrefMap parse(std::string_view text, const std::string& label, std::vector<std::string>* problems,
                       size_t* skipped = nullptr);
  // Where the first save kept the file it replaced (see above); empty when it did not.
  const std::string& keptAside() const { return keptAside_; }

 private:
  void load();
  bool keepAside(std::string* why);
  bool keptAs(const std::string& name);

  std::string path_;
  PrefMap values_;
  Log* log_ = nullptr;
  size_t problemsLogged_ = 0;
  std::vector<std::string> loadProblems_;
  std::string saveError_;
  bool unreadable_ = false, damaged_ = false;
  bool durable_ = true;
  std::string keptAside_;
  bool keptUnread_ = false;  // what was kept aside had not been read at all
  bool told_ = false;
};

// A store that lives in memory only, for tests: save() takes a snapshot of the values, so a test
// can tell what was saved from what was merely written.
class MemoryPrefs final : public Prefs {
 public:
  int32_t getInt(std::string_view key, int32_t defaultValue = 0) const override {
    auto it = values_.find(key);
    return it == values_.end() ? defaultValue : it->second;
  }
  void setInt(std::string_view key, int32_t value) override {
    if (auto it = values_.find(key); it != values_.end())
      it->second = value;
    else
      values_.emplace(std::string(key), value);
  }
  bool hasKey(std::string_view key) const override { return values_.find(key) != values_.end(); }
  bool save() override {
    ++saveCount_;
    if (failSaves) return false;
    saved_ = values_;
    return true;
  }

  int saveCount() const { return saveCount_; }
  // The value as of the last save that worked; nullopt when it was not saved.
  std::optional<int32_t> saved(std::string_view key) const {
    auto it = saved_.find(key);
    if (it == saved_.end()) return std::nullopt;
    return it->second;
  }
  // Makes every save fail (and keep the previous snapshot), as a full disk would.
  bool failSaves = false;

 private:
  PrefMap values_, saved_;
  int saveCount_ = 0;
};

}  // namespace hush
