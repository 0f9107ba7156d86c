// The preference store: string keys, 32-bit integers, written to disk only on an explicit save.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hush {

// A file of earlier progress that the store could not read whole, kept under a name of its own
// so that no save loses what it holds.
struct KeptProgress {
  std::string path;    // where it is; empty when there is nothing to tell
  bool unread = true;  // nothing of it was read (otherwise only lines of it were skipped)
  bool kept = true;    // false: it could not be moved aside, so no save can replace it
  explicit operator bool() const { return !path.empty(); }
};

class Prefs {
 public:
  virtual ~Prefs() = default;
  virtual int32_t getInt(std::string_view key, int32_t defaultValue = 0) const = 0;
  virtual void setInt(std::string_view key, int32_t value) = 0;
  virtual bool hasKey(std::string_view key) const = 0;
  // Writes every value to disk so that it survives the process, whatever happens next.
  // Returns false (and logs) when the file could not be written; memory keeps the values.
  virtual bool save() = 0;
  // Where the file of earlier progress that the store could not read whole is kept, told once in
  // the life of the store so that the game can tell the player. Asking keeps it aside at once
  // when no save has done it yet. Nothing to tell when the store read its file whole.
  virtual KeptProgress tellKeptProgress() { return {}; }
};

}  // namespace hush
