#include "engine/plugins.h"

#include <mutex>

#include "platform/web.h"
#include "platform/world.h"

namespace hush {

namespace {
// A function-local static is built on first use, so registering from another file's static
// initialiser works whatever the initialisation order.
std::map<std::string, Plugins::Factory, std::less<>>& registry() {
  static std::map<std::string, Plugins::Factory, std::less<>> r;
  return r;
}
}  // namespace

void Plugins::registerClass(std::string qualifiedName, Factory factory) {
  // Registering a name again replaces its factory, but a world that already cached the class keeps
  // its old instance.
  registry()[std::move(qualifiedName)] = std::move(factory);
}

std::shared_ptr<PluginClass> WorldPlugins::findClass(std::string_view qualifiedName) {
  if (auto it = classes_.find(qualifiedName); it != classes_.end()) return it->second;
  auto it = registry().find(qualifiedName);
  if (it == registry().end()) return nullptr;
  auto cls = it->second(*this);
  // The result is cached even when the factory returns null, so the factory is not tried again for
  // that name.
  classes_.emplace(std::string(qualifiedName), cls);
  return cls;
}

void WorldPlugins::sendMessage(std::string objectName, std::string method, std::string argument) {
  messages_.push_back({std::move(objectName), std::move(method), std::move(argument)});
}

void WorldPlugins::deliver() {
  if (messages_.empty()) return;
  // Taken whole: a receiver may make the plugin send more, which wait for the next frame.
  std::vector<Message> now;
  now.swap(messages_);
  for (auto& m : now) {
    GameObject* target = world_.find(m.object);
    bool delivered = false;
    if (target) {
      // There is no break after a success: each component that has the operation gets the message.
      for (auto& c : target->allComponents()) {
        const OperationInfo* op = c->classInfo().operation(m.method);
        if (!op) continue;
        Arg arg;
        // For an operation of another kind the argument text is dropped and arg stays
        // default-constructed.
        if (op->arg == ArgKind::String) arg = m.argument;
        std::string why;
        if (World::callOperation(*c, m.method, arg, &why))
          delivered = true;
        else
          world_.log().write("plugin message " + m.method + " to " + m.object + " not delivered: " + why);
      }
    }
    if (!delivered && !target)
      world_.log().write("plugin message " + m.method + ": no active object named " + m.object);
    else if (!delivered)
      world_.log().write("plugin message " + m.method + ": " + m.object + " has no receiver for it");
  }
}

namespace {
class OfflineWeb final : public Web {
 public:
  std::shared_ptr<WebRequest> get(const std::string& url) override { return getNow(url, 0); }
  std::shared_ptr<WebRequest> getNow(const std::string& url, double) override {
    auto r = std::make_shared<WebRequest>(url);
    // Finished before it is returned, so a caller need not wait a frame for the error.
    r->finish("Cannot connect to destination host (no network in this game)", 0, {}, {});
    return r;
  }
  bool resolveHost(const std::string& host, double, std::string* error) override {
    if (error) *error = "look-up of " + host + " failed: no network in this game";
    return false;
  }
  bool resource(std::string_view, std::string*) const override { return false; }
};
}  // namespace

std::unique_ptr<Web> makeOfflineWeb() { return std::make_unique<OfflineWeb>(); }

}  // namespace hush
