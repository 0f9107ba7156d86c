/*
 * Plays a timed script against the game without a screen and reports the first thing that goes
 * wrong. parseReplay splits and checks the script before anything runs, so that Runner can index
 * an action's words without testing them again. runReplay then alternates between running the
 * lines that are due and stepping the world by a fixed time, and after a step it looks for failed
 * loads, unannounced errors and a quit. replayMain wraps this as a command, while ReplayActor
 * offers the same Runner to a caller that steps the world itself.
 */
#include "app/replay/replay.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "app/host/host.h"
#include "engine/pref_file.h"
#include "engine/refs.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/ui.h"

namespace hush {

namespace {

// Splits on spaces; "quoted text" is one word, in which \n and \t stand for a line break and a
// tab, and \" and \\ for themselves.
bool tokenize(const std::string& line, std::vector<std::string>* words, std::string* error) {
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    // A # opens a comment only where a word would start; inside a word, as in a#b, it is an
    // ordinary character.
    if (line[i] == '#') break;
    std::string word;
    // A quote likewise counts only at the start of a word. The word ends at the closing quote even
    // without a space after it, so "a"b gives two words.
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        // A backslash that is the line's last character escapes nothing: it is kept as text, and
        // the quote is then reported as unclosed.
        if (c == '\\' && i < line.size()) {
          char e = line[i++];
          word += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          word += c;
        }
      }
      if (!closed) return *error = "unclosed quote", false;
      // Marks the word as quoted, so "true" in quotes stays text.
      word.insert(word.begin(), '\x01');
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
    }
    words->push_back(word);
  }
  return true;
}

// The mark is part of the stored word, so a quoted word has to go through unquote before it is
// used as a name or shown in a message.
bool isQuoted(const std::string& w) { return !w.empty() && w[0] == '\x01'; }
std::string unquote(const std::string& w) { return isQuoted(w) ? w.substr(1) : w; }

// The whole word has to be used up, so 12s is no number. strtod also reads nan and inf, which is
// why values from a script go through isFinite instead.
bool isNumber(const std::string& s, double* v = nullptr) {
  if (s.empty() || isQuoted(s)) return false;
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  if (*end) return false;
  if (v) *v = d;
  return true;
}

// What a script may give as a number: NaN passes every comparison and infinity poisons whatever
// it reaches, so neither is one.
bool isFinite(const std::string& s, double* v = nullptr) {
  double d;
  if (!isNumber(s, &d) || !std::isfinite(d)) return false;
  if (v) *v = d;
  return true;
}

// from_chars refuses what does not fit, so 2147483648 is rejected rather than wrapped, and a word
// with anything after the digits is rejected as well. *v is written only on success.
bool isInt32(const std::string& s, int32_t* v = nullptr) {
  if (isQuoted(s)) return false;
  int32_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return false;
  if (v) *v = n;
  return true;
}

// A script's lines can be any length; messages quote them cut short.
std::string excerpt(std::string_view text, size_t most = 160) {
  if (text.size() <= most) return std::string(text);
  // With the default limit a 200-byte text becomes its first 160 bytes followed by "... (200
  // bytes)".
  return std::string(text.substr(0, most)) + "... (" + std::to_string(text.size()) + " bytes)";
}

// Longer runs are a typo (a time in milliseconds) or an attempt to hang the runner.
constexpr double kMaxTime = 86400;
// Finer steps than this would make even a short script take billions of frames.
constexpr double kMinStep = 1e-4;

// The upper bound is the clock's own, so a scale that passes here is within the range the clock
// names as its maximum.
bool isTimeScale(const std::string& s) {
  double v;
  return isFinite(s, &v) && v >= 0 && v <= Clock::kMaxTimeScale;
}

// Argument counts per verb (after the verb itself), checked before the run.
bool checkShape(const std::vector<std::string>& w, std::string* error) {
  // w holds at least the verb, since parseReplay refuses a line without one. What passes here is
  // what Runner relies on: a new verb or a changed argument count has to be altered in both
  // places.
  const std::string& verb = w[0];
  size_t n = w.size() - 1;
  // Hands back ok so that a branch can return it directly, and writes the expected form only when
  // the check fails.
  auto need = [&](bool ok, const char* form) {
    if (!ok) *error = std::string("expected: ") + form;
    return ok;
  };
  if (verb == "load") return need(n == 1, "load SCENE");
  if (verb == "pref") return need(n == 2 && isInt32(w[2]), "pref KEY N (a 32-bit integer)");
  if (verb == "press") return need(n == 1, "press REF");
  if (verb == "call") return need(n == 1 || n == 2, "call [REF:]Class.Operation [arg]");
  // The count is tested first in these conditions: && stops there, so a word that is not present
  // is never read.
  if (verb == "move") return need(n == 2 && isFinite(w[1]) && isFinite(w[2]), "move X Y");
  if (verb == "hold" || verb == "release")
    return need(n == 1 && (w[1] == "run" || w[1] == "crouch"), "hold run|crouch");
  if (verb == "look") return need(n == 2 && isFinite(w[1]) && isFinite(w[2]), "look YAW PITCH");
  if (verb == "key") return need(n == 1 && w[1] == "back", "key back");
  if (verb == "touch") {
    static const std::set<std::string> phases = {"began", "moved", "stationary", "ended", "canceled"};
    bool numbers = true;
    // Words 3 and up are X Y and, when given, DX DY. The loop goes no further than n, so it is
    // harmless on a short line, which the count test below then refuses.
    for (size_t i = 3; i <= n; ++i) numbers = numbers && isFinite(w[i]);
    return need((n == 4 || n == 6) && isInt32(w[1]) && phases.count(w[2]) && numbers,
                "touch ID began|moved|stationary|ended|canceled X Y [DX DY]");
  }
  if (verb == "timescale") return need(n == 1 && isTimeScale(w[1]), "timescale N (0 to 100)");
  if (verb == "platform")
    return need(n == 1 && (w[1] == "android" || w[1] == "iphone" || w[1] == "linux" || w[1] == "editor"),
                "platform android|iphone|linux|editor");
  if (verb == "reachability")
    return need(n == 1 && (w[1] == "0" || w[1] == "1" || w[1] == "2"), "reachability 0|1|2");
  if (verb == "show" || verb == "hide") return need(n == 1, "show REF");
  if (verb == "put")
    return need((n == 4 && isFinite(w[2]) && isFinite(w[3]) && isFinite(w[4])) || (n == 3 && w[2] == "at"),
                "put REF X Y Z | put REF at REF2");
  if (verb == "expect") {
    if (n < 1) return need(false, "expect WHAT ...");
    const std::string& what = w[1];
    static const std::set<std::string> oneRef = {"active",      "inactive", "pressable",
                                                 "unpressable", "playing",  "silent"};
    if (oneRef.count(what)) return need(n == 2, "expect active REF");
    if (what == "text") return need(n == 3, "expect text REF \"...\"");
    if (what == "near")
      return need(n == 6 && isFinite(w[3]) && isFinite(w[4]) && isFinite(w[5]) && isFinite(w[6]),
                  "expect near REF X Y Z R");
    if (what == "field") {
      // Text is allowed as a value, but a bare word that reads as a number must be finite: open
      // and 1.5 pass, inf does not.
      bool finite = true;
      for (size_t i = 3; i < w.size(); ++i) finite = finite && (isFinite(w[i]) || !isNumber(w[i]));
      return need(n >= 3 && finite, "expect field [REF:]Class.field VALUE (finite numbers)");
    }
    if (what == "timescale") return need(n == 2 && isTimeScale(w[2]), "expect timescale N (0 to 100)");
    if (what == "pref")
      return need(n == 3 && (isInt32(w[3]) || w[3] == "none"), "expect pref KEY N|none (a 32-bit integer)");
    if (what == "log" || what == "nolog") return need(n == 2, "expect log \"...\"");
    // The text must be quoted here, unlike that of log and nolog.
    if (what == "error") return need(n == 2 && isQuoted(w[2]), "expect error \"...\"");
    if (what == "scene") return need(n == 2, "expect scene NAME");
    if (what == "anim")
      return need(n == 4 && (w[4] == "true" || w[4] == "false" || isFinite(w[4])),
                  "expect anim REF NAME true|false|N");
    *error = "unknown expectation '" + excerpt(what) + "'";
    return false;
  }
  *error = "unknown verb '" + excerpt(verb) + "'";
  return false;
}

std::string numberText(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// Compares a formatted field with an expected text: numbers (and lists of them) within 1e-4,
// anything else exactly.
bool sameValue(const std::string& found, const std::string& expected) {
  std::istringstream a(found), b(expected);
  std::vector<std::string> fa, fb;
  for (std::string t; a >> t;) fa.push_back(t);
  for (std::string t; b >> t;) fb.push_back(t);
  // Lists are compared as numbers only when they have the same number of entries. "1 2 3" equals
  // "1 2 3.00005", since the last pair differs by less than 1e-4; "1 2" against "1 2 3" falls
  // through to the exact comparison of text and fails.
  bool numeric = !fa.empty() && fa.size() == fb.size();
  for (size_t i = 0; numeric && i < fa.size(); ++i) {
    double x, y;
    numeric = isNumber(fa[i], &x) && isNumber(fb[i], &y);
    if (numeric && std::fabs(x - y) > 1e-4) return false;
  }
  return numeric || found == expected;
}

// Carries out one script line at a time on the host's world. Its own state is the last failure and
// the fingers on the screen; everything else lives in the world and the host, which must outlive
// it. Actions have to come from parseReplay, because the words are indexed here without further
// checks.
class Runner {
 public:
  explicit Runner(Host& host) : host_(host), world_(host.world()) {}

  // False with `failure_` set when the action could not run or its expectation did not hold.
  bool run(const ReplayAction& a) {
    const auto& w = a.words;
    const std::string& verb = w[0];
    if (verb == "load") {
      // This line counts as run whatever the loader makes of it; runReplay compares the loader's
      // count of failed loads after a step.
      world_.scenes().load(w[1]);
    } else if (verb == "pref") {
      int32_t value = 0;
      isInt32(w[2], &value);
      host_.prefs().setInt(unquote(w[1]), value);
      // Saved at once because expect pref reads the file on disk, not the store in memory.
      host_.prefs().save();
    } else if (verb == "press") {
      GameObject* o = object(w[1]);
      // object() has already set the failure text, so its callers just pass the false on.
      if (!o) return false;
      auto* b = o->component<Button>();
      if (!b) return fail(w[1] + " has no button");
      // A press a person could not make is a script that no longer matches the game: a panel
      // drawn over the button takes the touch.
      if (GameObject* cover = b->coveredBy())
        return fail("cannot press " + unquote(w[1]) + ": covered by " + cover->path());
      b->press();
    } else if (verb == "call") {
      MemberRef m;
      std::string error;
      if (!resolveMember(world_, w[1], &m, &error)) return fail(error);
      // A quoted argument stays text, a bare one is interpreted by parseArg, and a missing one
      // becomes an empty Arg. So "1" in quotes and a bare 1 can reach the operation as different
      // kinds.
      Arg arg = w.size() > 2 ? (isQuoted(w[2]) ? Arg(unquote(w[2])) : parseArg(w[2])) : Arg{};
      // An operation that takes a scene object (a door's opener) is given a REF.
      if (const OperationInfo* op = m.component->classInfo().operation(m.member);
          op && op->arg == ArgKind::Object && w.size() > 2) {
        // Here the word is a reference whether or not it was quoted, and it replaces the value
        // worked out above.
        GameObject* o = object(w[2]);
        if (!o) return false;
        arg = Ref<GameObject>(o);
      }
      if (!World::callOperation(*m.component, m.member, arg, &error)) return fail(error);
    } else if (verb == "move") {
      return setKitFields("FpsInputReader", {{"moveX", w[1]}, {"moveY", w[2]}});
    } else if (verb == "hold" || verb == "release") {
      std::string value = verb == "hold" ? "true" : "false";
      // Both verbs write the same field: hold sets it to true and release to false.
      return setKitFields("FpsInputReader", {{w[1] == "run" ? "sprintHold" : "crouchHold", value}});
    } else if (verb == "look") {
      return setKitFields("FpsCameraLook", {{"lookYaw", w[1]}, {"lookPitch", w[2]}});
    } else if (verb == "key") {
      world_.input().releaseBackKey();
    } else if (verb == "touch") {
      touch(w);
    } else if (verb == "timescale") {
      world_.clock().setTimeScale(std::strtof(w[1].c_str(), nullptr));
    } else if (verb == "platform") {
      // The last case stands for editor, the one other word checkShape lets through.
      host_.app().runningPlatform = w[1] == "android"  ? RuntimePlatform::Android
                                    : w[1] == "iphone" ? RuntimePlatform::IPhonePlayer
                                    : w[1] == "linux"  ? RuntimePlatform::LinuxPlayer
                                                       : RuntimePlatform::WindowsEditor;
    } else if (verb == "reachability") {
      // checkShape admits just 0, 1 and 2, so the single digit is the whole value; the cast
      // depends on Reachability keeping those numbers.
      host_.app().networkReachability = static_cast<Reachability>(w[1][0] - '0');
    } else if (verb == "show" || verb == "hide") {
      GameObject* o = object(w[1]);
      if (!o) return false;
      o->setActive(verb == "show");
    } else if (verb == "put") {
      GameObject* o = object(w[1]);
      if (!o) return false;
      if (w[2] == "at") {
        GameObject* to = object(w[3]);
        if (!to) return false;
        // Only the position is copied; the object's rotation is left as it was.
        o->setPosition(to->position());
      } else {
        o->setPosition({std::strtof(w[2].c_str(), nullptr), std::strtof(w[3].c_str(), nullptr),
                        std::strtof(w[4].c_str(), nullptr)});
      }
    } else if (verb == "expect") {
      return expect(w);
    }
    return true;
  }

  const std::string& failure() const { return failure_; }

  // After a frame: fingers that were lifted are gone, the others stay down without moving until
  // a touch line moves or lifts them.
  void afterFrame() {
    // Without fingers the input is left alone. When the last finger has just been lifted the list
    // is not yet empty here, so the call at the end still runs once and clears the touches.
    if (fingers_.empty()) return;
    std::erase_if(fingers_, [](const Touch& t) {
      return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    // Movement belongs to the frame it was given for; if the deltas stayed, a resting finger would
    // go on dragging.
    for (Touch& t : fingers_) {
      t.phase = TouchPhase::Stationary;
      t.dx = t.dy = 0;
    }
    world_.input().setTouches(fingers_);
  }

 private:
  // Returns false so that a caller can record the reason and leave in one statement.
  bool fail(std::string why) {
    failure_ = std::move(why);
    return false;
  }

  // Looks the reference up afresh on each call, as scenes change during a run. Null means the
  // failure has been recorded.
  GameObject* object(const std::string& ref) {
    std::string error;
    GameObject* o = resolveObject(world_, unquote(ref), &error);
    if (!o) fail("reference " + unquote(ref) + ": " + error);
    return o;
  }

  // The touch lines of one time make up the next frame's touches, in the order the fingers first
  // touched the screen.
  void touch(const std::vector<std::string>& w) {
    Touch t;
    t.fingerId = static_cast<int>(std::strtol(w[1].c_str(), nullptr, 10));
    static const std::pair<const char*, TouchPhase> kPhases[] = {{"began", TouchPhase::Began},
                                                                 {"moved", TouchPhase::Moved},
                                                                 {"stationary", TouchPhase::Stationary},
                                                                 {"ended", TouchPhase::Ended},
                                                                 {"canceled", TouchPhase::Canceled}};
    for (auto& [word, phase] : kPhases)
      if (w[2] == word) t.phase = phase;
    t.x = std::strtof(w[3].c_str(), nullptr);
    t.y = std::strtof(w[4].c_str(), nullptr);
    // Seven words are the verb, ID, phase, X, Y, DX and DY. Without the last two, dx and dy keep
    // the values a new Touch has.
    if (w.size() > 6) {
      t.dx = std::strtof(w[5].c_str(), nullptr);
      t.dy = std::strtof(w[6].c_str(), nullptr);
    }
    // A later line for the same finger replaces its whole touch but keeps its place in the order.
    // Began and moved for one finger at the same time therefore reach the game as moved alone.
    auto same = std::find_if(fingers_.begin(), fingers_.end(),
                             [&](const Touch& f) { return f.fingerId == t.fingerId; });
    if (same != fingers_.end())
      *same = t;
    else
      fingers_.push_back(t);
    world_.input().setTouches(fingers_);
  }

  bool setKitFields(const std::string& className, std::vector<std::pair<std::string, std::string>> values) {
    // The class must have exactly one component in the loaded scenes: with none there is nothing
    // to drive, and with several the line would not say which.
    auto all = world_.componentsOfClass(className);
    if (all.empty()) return fail("not available yet: no " + className + " in the loaded scenes");
    if (all.size() > 1) return fail(std::to_string(all.size()) + " components of class " + className);
    // Fields are written one after the other, so if the second fails the first keeps its new
    // value; the run ends on that failure anyway.
    for (auto& [name, value] : values) {
      const FieldInfo* f = all[0]->classInfo().field(name);
      std::string error;
      if (!f) return fail("not available yet: " + className + " has no field " + name);
      if (!parseField(*all[0], *f, value, &error)) return fail(error);
    }
    return true;
  }

  // found is what the game really had; it appears only in the message and plays no part in the
  // verdict.
  bool expected(bool ok, const std::string& what, const std::string& found) {
    if (!ok) return fail("expected " + what + ", found " + found);
    return true;
  }

  bool expect(const std::vector<std::string>& w) {
    const std::string& what = w[1];
    if (what == "active" || what == "inactive") {
      GameObject* o = object(w[2]);
      if (!o) return false;
      bool active = o->activeInHierarchy();
      // One comparison serves both words: for inactive the right-hand side is false, so the check
      // passes when the object is not active. The pressable, playing and log pairs work the same
      // way.
      return expected(active == (what == "active"), what + " " + unquote(w[2]),
                      active ? "active" : "inactive");
    }
    if (what == "text") {
      GameObject* o = object(w[2]);
      if (!o) return false;
      auto* t = o->component<Text>();
      if (!t) return fail(unquote(w[2]) + " has no text widget");
      return expected(t->text == unquote(w[3]), "text \"" + unquote(w[3]) + "\"", "\"" + t->text + "\"");
    }
    if (what == "pressable" || what == "unpressable") {
      GameObject* o = object(w[2]);
      if (!o) return false;
      auto* b = o->component<Button>();
      if (!b) return fail(unquote(w[2]) + " has no button");
      // What a person could press: on, enabled, pressable and under no panel.
      bool reachable = b->reachable();
      // This text only explains the result in the message; the verdict is reachable above. The
      // causes are tried in order and the first one that applies is named.
      std::string found = "pressable";
      if (!o->activeInHierarchy())
        found = "unpressable (switched off)";
      else if (!b->enabled() || !b->interactable)
        found = "unpressable (not interactable)";
      else if (GameObject* cover = b->coveredBy())
        found = "unpressable (covered by " + cover->path() + ")";
      return expected(reachable == (what == "pressable"), what + " " + unquote(w[2]), found);
    }
    if (what == "playing" || what == "silent") {
      GameObject* o = object(w[2]);
      if (!o) return false;
      auto* s = o->component<AudioSource>();
      if (!s) return fail(unquote(w[2]) + " has no audio player");
      bool playing = s->isPlaying();
      return expected(playing == (what == "playing"), what + " " + unquote(w[2]),
                      playing ? "playing" : "silent");
    }
    if (what == "near") {
      GameObject* o = object(w[2]);
      if (!o) return false;
      Vec3 p{std::strtof(w[3].c_str(), nullptr), std::strtof(w[4].c_str(), nullptr),
             std::strtof(w[5].c_str(), nullptr)};
      Vec3 at = o->position();
      float r = std::strtof(w[6].c_str(), nullptr);
      // The radius is inclusive: an object exactly R away is still near.
      return expected(Vec3::distance(at, p) <= r,
                      "near " + w[3] + " " + w[4] + " " + w[5] + " within " + w[6],
                      numberText(at.x) + " " + numberText(at.y) + " " + numberText(at.z));
    }
    if (what == "field") {
      std::string value, found;
      // The remaining words are joined with single spaces, so a list can be written without
      // quotes: the words 1 2 3 become the value "1 2 3".
      for (size_t i = 3; i < w.size(); ++i) value += (i > 3 ? " " : "") + unquote(w[i]);
      if (formatClassField(unquote(w[2]), &found))
        return expected(sameValue(found, value), "field " + unquote(w[2]) + " = " + value, found);
      // Reached when formatClassField did not take the name; the reference is then resolved to a
      // component and one of its fields, with m.index passed on to the formatting.
      MemberRef m;
      std::string error;
      if (!resolveMember(world_, unquote(w[2]), &m, &error)) return fail(error);
      const FieldInfo* f = m.component->classInfo().field(m.member);
      if (!f) return fail("no field " + m.member + " on class " + m.component->classInfo().name);
      found = formatField(*m.component, *f, m.index);
      return expected(sameValue(found, value), "field " + unquote(w[2]) + " = " + value, found);
    }
    if (what == "timescale") {
      double v = std::strtod(w[2].c_str(), nullptr);
      float s = world_.clock().timeScale();
      // The clock gives a float and the script's number is a double, so 0.1 would not match
      // exactly; hence the tolerance.
      return expected(std::fabs(s - v) <= 1e-4, "time scale " + w[2], numberText(s));
    }
    if (what == "pref") {
      // As saved on disk: a fresh store read from the file.
      FilePrefs disk(host_.prefsPath());
      std::string key = unquote(w[2]);
      bool has = disk.hasKey(key);
      std::string found = has ? std::to_string(disk.getInt(key, 0)) : "none";
      if (w[3] == "none") return expected(!has, "pref " + key + " none", found);
      int32_t want = 0;
      isInt32(w[3], &want);
      // has is needed because a missing key reads as the fallback 0: without it, expecting 0 would
      // pass for a key that was never saved.
      return expected(has && disk.getInt(key, 0) == want, "pref " + key + " " + w[3], found);
    }
    if (what == "log" || what == "nolog") {
      // Counts are kept for watched texts, which runReplay registers before the first frame. They
      // cover the run up to this line, so nolog says nothing about what is logged later.
      bool seen = world_.log().watchedCount(unquote(w[2])) > 0;
      return expected(seen == (what == "log"),
                      (what == "log" ? "a log line with \"" : "no log line with \"") + unquote(w[2]) + "\"",
                      seen ? "one" : "none");
    }
    if (what == "error") {
      std::string text = unquote(w[2]);
      // The text may stand anywhere in an error line. runReplay also collects these texts
      // beforehand, so that the error does not fail the run when it is written.
      const auto& errors = world_.log().errors();
      bool seen = std::any_of(errors.begin(), errors.end(),
                              [&](const std::string& e) { return e.find(text) != std::string::npos; });
      return expected(seen, "an error line with \"" + text + "\"", "none");
    }
    if (what == "scene") {
      const std::string& active = world_.scenes().activeScene();
      return expected(active == unquote(w[2]), "scene " + unquote(w[2]), active.empty() ? "none" : active);
    }
    if (what == "anim") {
      GameObject* o = object(w[2]);
      if (!o) return false;
      auto* a = o->component<Animator>();
      if (!a) return fail(unquote(w[2]) + " has no animation controller");
      std::string name = unquote(w[3]);
      // An unknown parameter is reported as such, so that a misspelt name cannot pass as false or
      // as zero fires.
      if (!a->hasParameter(name)) return fail(unquote(w[2]) + " has no animation parameter " + name);
      // A number counts a trigger's fires; true/false is a bool's value or a trigger still pending.
      if (isNumber(w[4])) {
        // The count must match exactly: with a trigger that fired twice, 2 passes and 1 fails.
        int fired = a->triggerCount(name);
        return expected(fired == std::atoi(w[4].c_str()), "anim " + name + " fired " + w[4] + " times",
                        std::to_string(fired));
      }
      bool value = a->getBool(name) || a->getTrigger(name);
      return expected(value == (w[4] == "true"), "anim " + name + " " + w[4], value ? "true" : "false");
    }
    // Reached only if checkShape accepts a word that has no branch here.
    return fail("unknown expectation " + what);
  }

  Host& host_;
  World& world_;
  std::string failure_;
  std::vector<Touch> fingers_;  // on the screen, in the order they touched it
};

}  // namespace

// Errors have the form "LINE: reason", to which replayMain puts the file name in front. On failure
// out may already hold the lines before the bad one.
bool parseReplay(const std::string& source, std::vector<ReplayAction>* out, std::string* error) {
  std::istringstream in(source);
  std::string line;
  int number = 0;
  double last = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so the number is the one an editor shows.
    ++number;
    // The file is read in binary, so a line ending in CR LF still carries its CR here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> words;
    std::string why;
    if (!tokenize(line, &words, &why)) {
      *error = std::to_string(number) + ": " + why;
      return false;
    }
    if (words.empty()) continue;
    double t;
    if (!isFinite(words[0], &t) || t < 0 || t > kMaxTime) {
      *error = std::to_string(number) + ": a line starts with its time in seconds (0 to " +
               numberText(kMaxTime) + ")";
      return false;
    }
    // Equal times are allowed and keep their order in the file. runReplay only ever looks at the
    // next action, so a time that went backwards would be held up behind a later one.
    if (t < last) {
      *error = std::to_string(number) + ": times must not decrease";
      return false;
    }
    last = t;
    // With the time gone, words[0] is the verb, as checkShape and Runner expect.
    words.erase(words.begin());
    if (words.empty()) {
      *error = std::to_string(number) + ": no action after the time";
      return false;
    }
    if (!checkShape(words, &why)) {
      *error = std::to_string(number) + ": " + why;
      return false;
    }
    out->push_back({t, number, std::move(words), line});
  }
  return true;
}

// Keeps Runner, which is local to this source, behind a type that can be named outside it.
struct ReplayActor::Impl {
  explicit Impl(Host& host) : runner(host) {}
  Runner runner;
};

ReplayActor::ReplayActor(Host& host) : impl_(std::make_unique<Impl>(host)) {}
// Defined here, where Impl is complete, because destroying the owned Impl needs its full type.
ReplayActor::~ReplayActor() = default;
bool ReplayActor::run(const ReplayAction& action) { return impl_->runner.run(action); }
// Whoever uses ReplayActor has to call this after each world step; otherwise a lifted finger stays
// in the list and a moved one keeps its movement.
void ReplayActor::afterFrame() { impl_->runner.afterFrame(); }
const std::string& ReplayActor::failure() const { return impl_->runner.failure(); }

// Returns 0 when the lines have run and held, and 1 with the reason in *failure otherwise.
int runReplay(Host& host, const std::vector<ReplayAction>& actions, const ReplayOptions& options,
              std::string* failure) {
  World& world = host.world();
  const SceneLoader& loader = world.scenes();
  Runner runner(host);
  // A scene that could not be loaded leaves the run in the wrong place: whatever it checks after
  // that means nothing, so the run fails with the loader's reason.
  size_t failedLoads = loader.failedLoads();
  auto loadFailed = [&] {
    if (loader.failedLoads() == failedLoads) return false;
    *failure = excerpt(loader.lastFailure(), 400);
    return true;
  };
  // The log keeps only recent lines: the texts the script expects are watched from the start.
  for (auto& a : actions)
    if (a.words[0] == "expect" && (a.words[1] == "log" || a.words[1] == "nolog"))
      world.log().watch(unquote(a.words[2]));
  // From the main menu, unless the script's first line loads another scene.
  bool loadsFirst = !actions.empty() && actions[0].time == 0 && actions[0].words[0] == "load";
  if (!loadsFirst) world.scenes().load("MainMenu");
  uint64_t localFrames = 0;
  // The counters in options are optional. Binding a reference to the caller's variable or to a
  // local one spares the loop a null test, and the caller can read the values even after a failed
  // run.
  uint64_t& frames = options.frames ? *options.frames : localFrames;
  frames = 0;
  size_t next = 0;
  // An error the script did not announce fails the run where it is written, as a test fails on
  // one: a replay that passes while the game reports a fault would hide it.
  std::vector<std::string> announced;
  // An announcement holds for the whole run, wherever its line stands: an error at 2 s is accepted
  // when the script expects it at 5 s.
  for (auto& a : actions)
    if (a.words[0] == "expect" && a.words[1] == "error") announced.push_back(unquote(a.words[2]));
  // Index of the first error not yet judged, so each one is looked at once. It starts at 0, so
  // errors already in the log when the run begins are judged as well.
  size_t errorsSeen = 0;
  auto unannounced = [&] {
    const auto& errors = world.log().errors();
    for (; errorsSeen < errors.size(); ++errorsSeen) {
      const std::string& e = errors[errorsSeen];
      bool told = std::any_of(announced.begin(), announced.end(),
                              [&](const std::string& text) { return e.find(text) != std::string::npos; });
      if (!told) {
        *failure = "at " + numberText(static_cast<double>(frames) * options.step) +
                   " s: an error the script does not announce (expect error \"...\"): " + excerpt(e, 400);
        return true;
      }
    }
    return false;
  };
  // A quit ends the run where it happens, as it ends the game: no further line runs.
  auto quit = [&](const std::string& where) {
    // Lets the host finish before the result is decided, so a preference store that cannot be
    // saved fails the run even when no line is left.
    if (!host.finish()) {
      *failure = "the game quit " + where + ", and the preference store could not be saved";
      return 1;
    }
    // next already points past the last line that ran. With 10 lines and next at 7, the eighth is
    // named as never reached and 10 - 7 - 1 = 2 later ones are counted.
    if (next >= actions.size()) return 0;
    const ReplayAction& a = actions[next];
    size_t more = actions.size() - next - 1;
    *failure = "line " + std::to_string(a.line) + " (" + a.text + "): never reached: the game quit " + where +
               (more ? " (" + std::to_string(more) + " later lines not reached either)" : "");
    return 1;
  };
  // A `load` line builds the scene at once and its first frame bakes the navigation: for --stats,
  // both count as the load's time. A load the game asks for itself (a menu's button, a level's
  // end) is applied at the start of the next frame and baked in it: that whole frame counts.
  double localLoad = 0;
  double& loadSeconds = options.loadSeconds ? *options.loadSeconds : localLoad;
  loadSeconds = 0;
  int localLoadCount = 0;
  int& loadCount = options.loads ? *options.loads : localLoadCount;
  loadCount = 0;
  // Set when a load was run or is pending, so that the next step's time is added to the load time.
  bool timeNextFrame = false;
  using Clock = std::chrono::steady_clock;
  auto since = [](Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); };
  while (next < actions.size()) {
    // Multiplied out rather than summed up, so rounding does not build up over a long run. A line
    // runs before the first frame at or after its time: with a step of 0.02, one at 0.05 runs at
    // 0.06.
    double now = static_cast<double>(frames) * options.step;
    // The 1e-9 takes in rounding of the product: 100 frames of 0.29 come to 28.999999999999996,
    // and without it a line at 29 would run one frame late.
    while (next < actions.size() && actions[next].time <= now + 1e-9) {
      // Moved on before the action runs, so that quit finds the following line in next.
      const ReplayAction& a = actions[next++];
      bool load = a.words[0] == "load";
      auto t0 = Clock::now();
      bool ran = runner.run(a);
      if (load) {
        loadSeconds += since(t0);
        ++loadCount;
        timeNextFrame = true;
      }
      if (!ran) {
        *failure = "line " + std::to_string(a.line) + " (" + excerpt(a.text) +
                   "): " + excerpt(runner.failure(), 400);
        return 1;
      }
      // Checked after each line, so that an error caused by this one ends the run before the next
      // can act on a faulty state.
      if (unannounced()) return 1;
      if (host.quitRequested()) return quit("at line " + std::to_string(a.line));
    }
    // A load asked by the last lines is applied, so that its failure is seen.
    if (next >= actions.size() && !loader.pending()) break;
    // (A script's load may itself wait for this frame: it is counted once.)
    if (loader.pending() && !timeNextFrame) {
      // The load was asked for by the game itself, so no script line has counted it.
      ++loadCount;
      timeNextFrame = true;
    }
    auto t0 = Clock::now();
    world.step(options.step);
    if (timeNextFrame) loadSeconds += since(t0);
    timeNextFrame = false;
    // Has to follow the step: the touches set by the script must last for one whole frame before
    // they are aged.
    runner.afterFrame();
    // Counted before the checks, so the times in their messages are those at the end of the step.
    ++frames;
    if (loadFailed() || unannounced()) return 1;
    // The caller's hook can end the run by returning false; this counts as a failure because lines
    // or loads may still be outstanding.
    if (options.afterStep && !options.afterStep()) {
      *failure =
          "stopped at " + numberText(static_cast<double>(frames) * options.step) + " s, before its end";
      return 1;
    }
    if (host.quitRequested())
      return quit("at " + numberText(static_cast<double>(frames) * options.step) + " s");
  }
  return 0;
}

namespace {
const char* kReplayUsage =
    "usage: hush replay FILE [--prefs DIR] [--step SECONDS] [--scenes DIR] [--stats]\n"
    "  Plays the game headless as FILE says, printing every log line; --stats ends with the\n"
    "  frames, the wall time and the multiple of real time.\n";
}

// Returns 0 when the replay passed, 1 when it failed, and 2 when the arguments or the script could
// not be used, in which case nothing was played.
int replayMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string file;
  Host::Options hostOptions;
  ReplayOptions replayOptions;
  bool stats = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves i on to the value, so the loop does not take it for an argument of its own. Null means
    // the message has been printed.
    auto value = [&](const char* name) -> const std::string* {
      if (i + 1 >= args.size()) {
        err << "hush: " << name << " needs a value\n";
        return nullptr;
      }
      return &args[++i];
    };
    if (a == "--prefs") {
      auto* v = value("--prefs");
      if (!v) return 2;
      hostOptions.prefsDir = *v;
    } else if (a == "--scenes") {
      auto* v = value("--scenes");
      if (!v) return 2;
      hostOptions.scenesDir = *v;
    } else if (a == "--step") {
      auto* v = value("--step");
      if (!v) return 2;
      double s;
      // isFinite comes first because s has no value when it fails.
      if (!isFinite(*v, &s) || s < kMinStep || s > 1) {
        err << "hush: --step takes seconds between 0.0001 and 1\n";
        return 2;
      }
      replayOptions.step = s;
    } else if (a == "--stats") {
      stats = true;
    } else if (file.empty() && a.rfind("--", 0) != 0) {
      file = a;
    } else {
      // Reached by an unknown option and also by a second file name, since file is then no longer
      // empty.
      err << "hush: unexpected argument '" << a << "'\n" << kReplayUsage;
      return 2;
    }
  }
  if (file.empty()) {
    err << kReplayUsage;
    return 2;
  }
  std::error_code ec;
  // On some platforms a directory opens as a stream and fails only on reading, so it is refused by
  // kind. A path that does not exist goes on to the open below, which reports it.
  if (std::filesystem::exists(file, ec) && !std::filesystem::is_regular_file(file, ec)) {
    err << "hush: cannot read " << file << ": not a file\n";
    return 2;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    err << "hush: cannot read " << file << "\n";
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    err << "hush: cannot read " << file << "\n";
    return 2;
  }
  std::vector<ReplayAction> actions;
  std::string error;
  // Parsed before the host exists, so a mistyped script is reported without starting the game or
  // opening its preferences.
  if (!parseReplay(text.str(), &actions, &error)) {
    err << file << ":" << error << "\n";
    return 2;
  }
  // Before the host is built: what the preference store says while it starts is seen too.
  hostOptions.console = [&out](std::string_view line) { out << line << "\n" << std::flush; };
  Host host(hostOptions);
  std::string failure;
  uint64_t frames = 0;
  double loads = 0;
  int loadCount = 0;
  // These locals are filled in by runReplay and stay valid when it fails, so --stats reports on a
  // failed run too.
  replayOptions.frames = &frames;
  replayOptions.loadSeconds = &loads;
  replayOptions.loads = &loadCount;
  auto t0 = std::chrono::steady_clock::now();
  int status = runReplay(host, actions, replayOptions, &failure);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (status != 0)
    err << file << ": " << failure << "\n";
  else
    out << "replay passed: " << file << "\n";
  if (stats) {
    // The run itself, from its first frame to its last line: the host's start-up is not in it.
    double played = static_cast<double>(frames) * replayOptions.step;
    // The scene loads, the script's and the game's own, are told apart: a load costs the same in a
    // 3 s run as in a 300 s one.
    double frameWall = wall - loads;
    // snprintf cuts the line to fit the buffer. The divisions are guarded, so a run without
    // frames, or one spent wholly in loads, prints 0.
    char line[256];
    std::snprintf(line, sizeof line,
                  "stats: %llu frames, %.3f s played in %.3f ms of wall time, %.0f times real time; "
                  "%.3f ms of it in %d scene load%s, %.0f times real time without them\n",
                  static_cast<unsigned long long>(frames), played, wall * 1e3, wall > 0 ? played / wall : 0.0,
                  loads * 1e3, loadCount, loadCount == 1 ? "" : "s",
                  frameWall > 0 ? played / frameWall : 0.0);
    out << line;
  }
  return status;
}

}  // namespace hush
