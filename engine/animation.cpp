// The animation controller: parameters by name and a state table read from the scene.
//
// Choices where the game leaves the controller open:
// - The table is read once, when the controller is first used (woken, or a parameter set before
//   that); a malformed line is one error naming the object and the line, and is left out.
// - Setting or reading a name that is not a parameter of the right kind is one error line naming
//   the object and the name (once per name), and changes nothing, so a typo in the game or the
//   scene shows up without flooding the log every frame.
// - "*" transitions never go from a state to itself, so a held condition does not restart it.
#include "platform/animation.h"
#include "platform/log.h"

#include <algorithm>
#include <utility>

#include "platform/world.h"

namespace hush {

HUSH_CLASS(Animator, Animator::kExecutionOrder) {
  HUSH_FIELD(Animator, bools);
  HUSH_FIELD(Animator, triggers);
  HUSH_FIELD(Animator, transitions);
  HUSH_FIELD(Animator, entryState);
  HUSH_FIELD(Animator, state);
}

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

const Animator::Parameter* Animator::find(std::string_view name) const {
  for (auto& p : parameters_)
    if (p.name == name) return &p;
  return nullptr;
}

Animator::Parameter* Animator::find(std::string_view name) {
  return const_cast<Parameter*>(std::as_const(*this).find(name));
}

bool Animator::build() {
  if (built_) return true;
  built_ = true;
  parameters_.clear();
  for (auto& b : bools) parameters_.push_back({b, false});
  for (auto& t : triggers) parameters_.push_back({t, true});
  table_.clear();
  for (const std::string& line : transitions) {
    std::string_view text = line;
    size_t arrow = text.find("->");
    size_t colon = text.find(':', arrow == std::string_view::npos ? 0 : arrow);
    Transition t;
    bool ok = arrow != std::string_view::npos;
    if (ok) {
      t.from = std::string(trim(text.substr(0, arrow)));
      std::string_view rest = text.substr(
          arrow + 2, colon == std::string_view::npos ? std::string_view::npos : colon - arrow - 2);
      t.to = std::string(trim(rest));
      ok = !t.from.empty() && !t.to.empty() && t.to != "*";
    }
    if (ok && colon != std::string_view::npos) {
      std::string_view conditions = text.substr(colon + 1);
      while (ok && !trim(conditions).empty()) {
        size_t comma = conditions.find(',');
        std::string_view one = trim(conditions.substr(0, comma));
        conditions = comma == std::string_view::npos ? std::string_view{} : conditions.substr(comma + 1);
        Condition c;
        if (!one.empty() && one.front() == '!') {
          c.wanted = false;
          one = trim(one.substr(1));
        }
        auto it = std::find_if(parameters_.begin(), parameters_.end(),
                               [&](const Parameter& p) { return p.name == one; });
        ok = it != parameters_.end() && !(it->trigger && !c.wanted);
        c.parameter = static_cast<int>(it - parameters_.begin());
        t.conditions.push_back(c);
      }
    }
    if (!ok) {
      world().log().error(objectFault(
          *this, "transitions",
          "'" + line + "' is not 'From -> To : condition, ...' over its own parameters; left out"));
      continue;
    }
    table_.push_back(std::move(t));
  }
  if (state.empty()) state = !entryState.empty() ? entryState : table_.empty() ? "" : table_.front().from;
  if (state == "*") state.clear();
  return true;
}

Animator::Parameter* Animator::expect(std::string_view name, bool trigger, const char* what) {
  build();
  Parameter* p = find(name);
  if (p && p->trigger == trigger) return p;
  // Reported once: the game sets its parameters every frame.
  std::string key = std::string(trigger ? "trigger " : "bool ") + std::string(name);
  if (std::find(reported_.begin(), reported_.end(), key) == reported_.end()) {
    reported_.push_back(key);
    world().log().error(objectFault(*this, "", "no " + key + " to " + what));
  }
  return nullptr;
}

void Animator::setBool(std::string_view name, bool value) {
  if (Parameter* p = expect(name, false, "set")) p->value = value;
}

bool Animator::getBool(std::string_view name) const {
  const Parameter* p = find(name);
  return p && !p->trigger && p->value;
}

void Animator::setTrigger(std::string_view name) {
  if (Parameter* p = expect(name, true, "fire")) {
    p->value = true;
    ++p->fired;
  }
}

void Animator::resetTrigger(std::string_view name) {
  if (Parameter* p = expect(name, true, "reset")) p->value = false;
}

bool Animator::getTrigger(std::string_view name) const {
  const Parameter* p = find(name);
  return p && p->trigger && p->value;
}

int Animator::triggerCount(std::string_view name) const {
  const Parameter* p = find(name);
  return p && p->trigger ? p->fired : 0;
}

bool Animator::hasParameter(std::string_view name) const {
  // The scene's lists, so that a figure not yet woken answers too.
  auto named = [&](const std::string& n) { return n == name; };
  return std::any_of(bools.begin(), bools.end(), named) ||
         std::any_of(triggers.begin(), triggers.end(), named);
}

void Animator::awake() { build(); }

void Animator::update() {
  build();
  for (Transition& t : table_) {
    if (t.from == "*" ? t.to == state : t.from != state) continue;
    bool holds = std::all_of(t.conditions.begin(), t.conditions.end(),
                             [&](const Condition& c) { return parameters_[c.parameter].value == c.wanted; });
    if (!holds) continue;
    for (const Condition& c : t.conditions)
      if (parameters_[c.parameter].trigger) parameters_[c.parameter].value = false;
    state = t.to;
    return;
  }
}

}  // namespace hush
