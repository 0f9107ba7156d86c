/*
 * Runs the map command from its arguments to a finished picture. The arguments and the output path
 * are checked first, so a bad call ends before a scene is read. Then the scene is built into a
 * world, readPlan takes the plan from that world, layoutMap fits it to the picture size and
 * drawMap writes the file. A step that fails reports on `err` and ends the command with 2.
 */
#include "app/map/map_command.h"

#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "app/host/host.h"
#include "app/map/map_draw.h"
#include "app/map/map_plan.h"
#include "engine/pref_file.h"
#include "engine/scene_file.h"

namespace hush {

namespace {

const char* kMapUsage = "usage: hush map SCENE [--level N] --png FILE [--size WxH] [--scenes DIR]\n";

// Nine characters at most keep strtol clear of overflow even where long has 32 bits. The whole
// string must be used up, so "12x" fails at the x, and `out` is written only on success.
bool wholeNumber(const std::string& s, long lo, long hi, long* out) {
  if (s.empty() || s.size() > 9) return false;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (*end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Where the picture goes: a link's target (the link stays a link), and nothing that is there
// already but a regular file, so that a device node or a directory is never renamed over. False
// with the reason.
bool outputPath(const std::string& png, std::string* target, std::string* why) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path at = png;
  // Follows a chain of links one hop at a time; the count of 40 ends a chain that loops back on
  // itself.
  for (int hops = 0; fs::is_symlink(fs::symlink_status(at, ec)); ++hops) {
    fs::path next = fs::read_symlink(at, ec);
    if (ec || hops == 40) return *why = png + ": a link that cannot be followed", false;
    // A relative link is read from the link's own folder: /a/map.png pointing to b.png gives
    // /a/b.png.
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  fs::file_status st = fs::status(at, ec);
  if (fs::exists(st) && !fs::is_regular_file(st))
    return *why = png + " is there and is not a regular file; it is left as it is", false;
  *target = at.string();
  return true;
}

}  // namespace

int mapMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string scene, png, scenesDir;
  long level = 0, width = 1600, height = 1200;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the word after the option and moves `i` onto it, so that the loop does not read it
    // again as an argument.
    auto value = [&](std::string* v) {
      if (i + 1 >= args.size()) return false;
      *v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--level") {
      if (!value(&v) || !wholeNumber(v, 1, 1000000, &level)) {
        err << "hush map: --level takes a level number from 1\n";
        return 2;
      }
    } else if (a == "--png") {
      if (!value(&png) || png.empty()) {
        err << "hush map: --png takes a file name\n";
        return 2;
      }
    } else if (a == "--size") {
      // A missing value and a value without an x both end as npos and share one message. For
      // "1600x1200" x is 4, which splits it into "1600" and "1200".
      auto x = value(&v) ? v.find('x') : std::string::npos;
      if (x == std::string::npos || !wholeNumber(v.substr(0, x), 200, 8000, &width) ||
          !wholeNumber(v.substr(x + 1), 200, 8000, &height)) {
        err << "hush map: --size takes WIDTHxHEIGHT in pixels, 200 to 8000 each\n";
        return 2;
      }
    } else if (a == "--scenes") {
      if (!value(&scenesDir)) {
        err << "hush map: --scenes takes a directory\n";
        return 2;
      }
    } else if (scene.empty() && a.rfind("--", 0) != 0) {
      scene = a;
    } else {
      err << "hush map: unexpected argument '" << a << "'\n";
      return 2;
    }
  }
  if (scene.empty() || png.empty()) {
    err << kMapUsage;
    return 2;
  }
  std::string target, why;
  if (!outputPath(png, &target, &why)) {
    err << "hush map: cannot write " << why << "\n";
    return 2;
  }

  SceneFiles files(scenesDir.empty() ? Host::defaultScenesDir() : scenesDir);
  std::string error;
  auto data = files.read(scene, &error);
  if (!data) {
    err << "hush map: cannot load scene " << scene << ": " << error << "\n";
    return 2;
  }
  // Built, never stepped: nothing wakes, so the plan is the scene as the file sets it.
  MemoryPrefs prefs;
  RecordingAppServices app;
  World world{World::Services{&prefs, &app, nullptr}};
  files.build(world, *data);

  HousePlan plan;
  MapLayout layout;
  if (!readPlan(world, static_cast<int>(level), &plan, &error) ||
      !layoutMap(plan, static_cast<int>(width), static_cast<int>(height), &layout, &error)) {
    err << "hush map: " << scene << ": " << error << "\n";
    return 2;
  }
  // Level 0 means that none was given, since --level accepts numbers from 1.
  std::string title = scene + (level ? ", level " + std::to_string(level) : ", the building");
  if (!drawMap(plan, layout, title, target, &error)) {
    err << "hush map: " << error << "\n";
    return 2;
  }
  out << "map: " << png << " (" << width << "x" << height << ", " << layout.scale << " px a metre)\n";
  return 0;
}

}  // namespace hush
