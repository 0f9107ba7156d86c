// The native plugin bridge: plugin classes by qualified name, each with a static "instance" that
// gives its object; calls by method name with typed arguments and results; and messages from the
// plugin by method name to the public operations of a named scene object, delivered between
// frames (at the start of the next frame, after the frame's starts).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hush {

class PluginObject;
using PluginValue = std::variant<std::monostate, bool, int32_t, std::string, std::shared_ptr<PluginObject>>;
using PluginArgs = std::vector<PluginValue>;

class PluginObject {
 public:
  virtual ~PluginObject() = default;
  // Calls a method by name; a method the plugin does not have gives the empty value.
  virtual PluginValue call(std::string_view method, const PluginArgs& args) = 0;
};

class PluginClass {
 public:
  virtual ~PluginClass() = default;
  virtual PluginValue callStatic(std::string_view method, const PluginArgs& args) = 0;
};

// What a plugin may do back: send a message to a scene object by its name.
class PluginMessenger {
 public:
  virtual ~PluginMessenger() = default;
  virtual void sendMessage(std::string objectName, std::string method, std::string argument = {}) = 0;
};

class Plugins : public PluginMessenger {
 public:
  using Factory = std::function<std::shared_ptr<PluginClass>(PluginMessenger&)>;

  // Plugins known to the process, by qualified class name (kits register theirs at start-up).
  static void registerClass(std::string qualifiedName, Factory factory);

  // The plugin class, or null when no plugin of that name is installed.
  virtual std::shared_ptr<PluginClass> findClass(std::string_view qualifiedName) = 0;
};

}  // namespace hush
