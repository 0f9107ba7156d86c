// The preference store: string keys, 32-bit integers, written to disk only on an explicit save.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hush {

class Prefs {
 public:
  virtual ~Prefs() = default;
  virtual int32_t getInt(std::string_view key, int32_t defaultValue = 0) const = 0;
  virtual void setInt(std::string_view key, int32_t value) = 0;
  virtual bool hasKey(std::string_view key) const = 0;
  // Writes every value to disk so that it survives the process, whatever happens next.
  // Returns false (and logs) when the file could not be written; memory keeps the values.
  virtual bool save() = 0;
};

}  // namespace hush
