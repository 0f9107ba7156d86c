// The plugin bridge behind platform/plugin.h. Engine-internal.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/plugin.h"

namespace hush {

class World;

class WorldPlugins final : public Plugins {
 public:
  explicit WorldPlugins(World& world) : world_(world) {}
  std::shared_ptr<PluginClass> findClass(std::string_view qualifiedName) override;
  void sendMessage(std::string objectName, std::string method, std::string argument) override;

  // Frame phase: hands the messages sent so far to their objects' operations.
  void deliver();
  size_t pendingMessages() const { return messages_.size(); }

 private:
  struct Message {
    std::string object, method, argument;
  };
  World& world_;
  std::map<std::string, std::shared_ptr<PluginClass>, std::less<>> classes_;
  std::vector<Message> messages_;
};

// An application without network: every request ends at once with an error.
std::unique_ptr<class Web> makeOfflineWeb();

}  // namespace hush
