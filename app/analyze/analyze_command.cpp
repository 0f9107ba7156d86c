/*
 * Runs the analyze command: it parses the arguments, picks one of the modes and turns the outcome
 * into an exit code, 0 for no fault, 1 for a level with a fault and 2 for bad arguments or a
 * failure. The plain mode analyses each level in this process and reports it. The split mode takes
 * three calls: --plan writes lines that each name some cells, --unit simulates one such line, and
 * --merge joins the result lines into full analyses. Each of the three calls prepareLevel to make
 * the cell list anew, so the indices in the files hold only for the same scene and cell size.
 */
#include "app/analyze/analyze_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/analyze/analysis.h"
#include "app/analyze/danger_runs.h"
#include "app/analyze/solver.h"

namespace hush {

namespace {

const char* kUsage =
    "usage: hush analyze SCENE --level N [--png FILE] [--json FILE] [--jobs N] [--seconds S] [--cell M]\n"
    "                    [--solve [--replay-out FILE] [--lose]] [--scenes DIR]\n"
    "       hush analyze SCENE --all [--jobs N] [--seconds S] [--cell M] [--png-dir DIR] [--markdown FILE]\n"
    "  (either form: [--ignore KIND] reports anomalies of KIND without failing on them;\n"
    "   --from-start simulates every cell from the level's start, the slow way, to check the quick one)\n"
    "       hush analyze SCENE (--level N | --all) --plan FILE [--unit-cells K]\n"
    "       hush analyze --unit FILE|- [--jobs N]   (one unit's line in, its result's line out)\n"
    "       hush analyze SCENE --merge FILE... [--png FILE] [--json FILE]\n";

// Accepts the text only if all of it is a finite number within lo and hi, both included. "12x"
// stops at the x and fails, as do "nan" and an empty string. On failure *out keeps its old value.
bool number(const std::string& s, double lo, double hi, double* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (*end || !std::isfinite(v) || v < lo || v > hi) return false;
  *out = v;
  return true;
}

std::string fixed(double v, int decimals) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Rounds to whole percents, so a share of 0.996 reads as 100% although some cells are not safe.
std::string percent(double share) { return fixed(share * 100, 0) + "%"; }

std::string join(const std::vector<std::string>& words, const char* sep) {
  std::string s;
  for (auto& w : words) s += (s.empty() ? "" : sep) + w;
  return s;
}

// Writes to a side file and renames it at the end, so that a failed write does not leave a
// half-written file under the real name.
bool writeFile(const std::string& path, const std::string& text, std::ostream& err) {
  std::string part = path + ".part";
  {
    std::ofstream f(part, std::ios::binary);
    f << text;
    // A file that could not be opened fails here too, since the stream is already in a failed
    // state. Flushing brings out errors that buffering would hide until the stream is closed.
    if (!f.flush()) {
      err << "hush analyze: cannot write " << path << "\n";
      std::remove(part.c_str());
      return false;
    }
  }
  // The block above has closed the stream by now, so the complete file is what gets renamed.
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    err << "hush analyze: cannot write " << path << "\n";
    std::remove(part.c_str());
    return false;
  }
  return true;
}

// Whether the level has a fault a designer must look at; kinds named by --ignore are reported but
// do not count.
bool faulty(const LevelAnalysis& a, const std::vector<std::string>& ignored) {
  // Kinds are compared as whole strings, so --ignore needs the exact kind that the report prints.
  for (auto& f : a.findings)
    if (std::find(ignored.begin(), ignored.end(), f.kind) == ignored.end()) return true;
  // A solver that was not run is no fault. One that found no win, or a win whose replay fails,
  // always is, and --ignore has no effect on it.
  return a.solve.tried && (!a.solve.won || !a.solve.verified.empty());
}

void report(const LevelAnalysis& a, std::ostream& out) {
  // 1200 simulations in 10 s with 4 jobs are 30 a second a core. A merged analysis has no wall
  // time, which gives 0 here and leaves the line out below.
  double perCore = a.wallSeconds > 0 ? static_cast<double>(a.simulations) / a.wallSeconds / a.jobs : 0;
  out << "level " << a.level << ": " << a.cells.size() << " cells of " << fixed(a.cell, 2) << " m ("
      << fixed(a.walkableArea(), 0) << " m2 walkable), a still player for " << fixed(a.seconds, 0)
      << " s (his patrol cycle " << fixed(a.patrolCycle, 1) << " s)\n";
  out << "  safe: standing " << percent(a.safeShare(0)) << ", crouched " << percent(a.safeShare(1)) << "\n";
  if (a.wallSeconds > 0)
    out << "  " << a.simulations << " simulations in " << fixed(a.wallSeconds, 1) << " s with " << a.jobs
        << " jobs, " << fixed(perCore, 1) << " a second a core\n";
  const DangerRunStats& r = a.runs;
  // Merging does not fill in these counters, so a merged level takes the other branch.
  if (r.quiet + r.fromSnapshot + r.fromStart > 0)
    out << "  cell runs: " << r.quiet << " the undisturbed patrol, " << r.fromSnapshot
        << " from its snapshots (" << r.endedEarly << " ended once nothing could change), " << r.fromStart
        << " from the start; " << r.frames << " frames stepped\n";
  else
    out << "  " << a.simulations << " simulations merged\n";
  for (size_t i = 0; i < a.findings.size(); ++i) {
    const Finding& f = a.findings[i];
    out << "  anomaly !" << i + 1 << " " << f.kind << ": " << f.text;
    // Findings about the level itself have a count of 0 and get no such note.
    if (f.cells) out << " (" << f.cells << " cell runs)";
    out << "\n";
  }
  if (a.solve.tried) {
    if (a.solve.won) {
      out << "  solved: a win in " << fixed(a.solve.winSeconds, 1) << " s, needing "
          << (a.solve.needs.empty() ? std::string("nothing but walking") : join(a.solve.needs, ", ")) << "; "
          << a.solve.candidates << " candidate routes simulated; "
          << (a.solve.verified.empty() ? "its replay passes" : "its replay FAILS: " + a.solve.verified)
          << "\n";
    } else {
      out << "  NOT solved after " << a.solve.candidates << " candidate routes: " << a.solve.error << "\n";
    }
    if (a.solve.lost) out << "  a losing route: caught after " << fixed(a.solve.caughtAt, 1) << " s\n";
  }
}

std::string winText(const LevelAnalysis& a) {
  if (!a.solve.won) return "none";
  return fixed(a.solve.winSeconds, 1) + " s";
}

std::string table(const std::vector<LevelAnalysis>& all) {
  std::ostringstream t;
  t << "| Level | Walkable | Safe standing | Safe crouched | Shortest win | It needs | Candidates | "
       "Anomalies |\n"
    << "|---:|---:|---:|---:|---:|---|---:|---|\n";
  for (auto& a : all) {
    // Each kind once, with how many there are.
    std::vector<std::string> kinds;
    // For findings of kinds A, B, A the first loop leaves A, B in the order first seen and counts
    // 2 and 1; the second turns them into "2 x A" and "B".
    std::map<std::string, int> counts;
    for (auto& f : a.findings)
      if (counts[f.kind]++ == 0) kinds.push_back(f.kind);
    for (auto& k : kinds)
      if (counts[k] > 1) k = std::to_string(counts[k]) + " x " + k;
    // Not a finding, so it is added by hand to show up in the same column.
    if (a.solve.tried && a.solve.won && !a.solve.verified.empty()) kinds.push_back("win's replay fails");
    t << "| " << a.level << " | " << fixed(a.walkableArea(), 0) << " m2 | " << percent(a.safeShare(0))
      << " | " << percent(a.safeShare(1)) << " | " << winText(a) << " | "
      << (a.solve.won ? (a.solve.needs.empty() ? "walking" : join(a.solve.needs, ", ")) : "-") << " | "
      << a.solve.candidates << " | " << (kinds.empty() ? "none" : join(kinds, ", ")) << " |\n";
  }
  return t.str();
}

// A unit of a split analysis: some cells of one level.
nlohmann::json unitJson(const std::string& scene, const std::string& scenesDir, const LevelAnalysis& a,
                        size_t from, size_t to) {
  // Takes the cells from up to but not including to, so neighbouring units share none.
  nlohmann::json cells = nlohmann::json::array();
  for (size_t i = from; i < to; ++i) cells.push_back(i);
  // The seconds are the length that prepareLevel worked out, not the raw setting, so each unit of
  // a level runs for the same time.
  nlohmann::json u = {
      {"scene", scene}, {"level", a.level}, {"cell", a.cell}, {"seconds", a.seconds}, {"cells", cells}};
  // Written only when a directory was given; without the key, runUnit uses the default one.
  if (!scenesDir.empty()) u["scenes"] = scenesDir;
  return u;
}

// Keeps -1 for never as a plain number, unlike analysisJson, because stanceFrom reads it straight
// back.
nlohmann::json stanceJson(const StanceResult& r) {
  return {{"noticed", r.noticedAt},
          {"caught", r.caughtAt},
          {"chase", r.chaseSeconds},
          {"completes", r.completed}};
}

// The reverse of stanceJson. A key that is absent falls back to the value for never, and a result
// that is present counts as simulated. Anomalies travel beside these fields and are read by the
// merge.
StanceResult stanceFrom(const nlohmann::json& j) {
  StanceResult r;
  r.simulated = true;
  r.noticedAt = j.value("noticed", -1.0);
  r.caughtAt = j.value("caught", -1.0);
  r.chaseSeconds = j.value("chase", 0.0);
  r.completed = j.value("completes", false);
  return r;
}

// Simulates one line of a plan and prints one line of results. Its messages go to err, so that out
// carries nothing but the result.
int runUnit(const std::string& file, int jobs, bool fromStart, std::ostream& out, std::ostream& err) {
  std::string line;
  if (file == "-") {
    std::getline(std::cin, line);
  } else {
    std::ifstream f(file);
    if (!f || !std::getline(f, line)) {
      err << "hush analyze: cannot read a unit from " << file << "\n";
      return 2;
    }
  }
  // With these arguments a parse error yields a discarded value and not an exception, and the
  // check below turns that into a message.
  nlohmann::json u = nlohmann::json::parse(line, nullptr, false);
  if (u.is_discarded() || !u.is_object() || !u.contains("level") || !u.contains("cells") ||
      !u["cells"].is_array()) {
    err << "hush analyze: not a unit line: " << line.substr(0, 120) << "\n";
    return 2;
  }
  AnalyzeSettings settings;
  settings.scene = u.value("scene", std::string("MainGame"));
  settings.scenesDir = u.value("scenes", std::string());
  settings.level = u.value("level", 0);
  settings.cell = u.value("cell", 0.5f);
  settings.seconds = u.value("seconds", 0.0);
  SharedScenes scenes(settings.scenesDir.empty() ? Host::defaultScenesDir() : settings.scenesDir);
  LevelAnalysis a;
  std::string error;
  // Makes the level's cell list again, as the unit holds only indices into it.
  if (!prepareLevel(settings, scenes, &a, &error)) {
    err << "hush analyze: " << error << "\n";
    return 2;
  }
  std::vector<size_t> cells;
  // Keeps whole, non-negative indices that exist in this level; others, such as -1 or 2.5, are
  // dropped without a message.
  for (auto& c : u["cells"])
    if (c.is_number_unsigned() && c.get<size_t>() < a.cells.size()) cells.push_back(c.get<size_t>());
  std::vector<std::vector<NeighbourAnomaly>> seen;
  DangerRunStats runs;
  simulateDangerCells(scenes, a, cells, jobs > 0 ? jobs : machineCores(), fromStart, &seen, &runs);
  nlohmann::json results = nlohmann::json::array();
  for (size_t i : cells) {
    nlohmann::json r = {{"i", i}};
    for (int st = 0; st < 2; ++st) {
      nlohmann::json j = stanceJson(a.cells[i].stance[st]);
      nlohmann::json an = nlohmann::json::array();
      // Indexed by the cell's number in the level, not by its position in this unit's list.
      for (auto& n : seen[i * 2 + st])
        an.push_back(
            {{"kind", static_cast<int>(n.kind)}, {"t", n.at}, {"at", {n.where.x, n.where.y, n.where.z}}});
      j["anomalies"] = an;
      r[kStanceNames[st]] = j;
    }
    results.push_back(r);
  }
  // Dumped without indentation, because --merge reads one result from each line.
  out << nlohmann::json{{"level", a.level}, {"cell", a.cell}, {"seconds", a.seconds}, {"results", results}}
             .dump()
      << "\n";
  return 0;
}

// The losing route's replay beside the win's: "win.replay" gives "win-lose.replay".
std::string loseName(const std::string& file) {
  size_t dot = file.rfind('.');
  size_t slash = file.rfind('/');
  // A dot before the last slash belongs to a directory: "runs.d/win" has its dot at 4 and its
  // slash at 6, and becomes "runs.d/win-lose".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return file + "-lose";
  return file.substr(0, dot) + "-lose" + file.substr(dot);
}

}  // namespace

int analyzeMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  AnalyzeSettings settings;
  std::string scene, png, json, replayOut, planFile, unitFile, pngDir, markdown;
  std::vector<std::string> mergeFiles, ignored;
  bool all = false, merging = false;
  double unitCells = 64;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument and moves i past it, so the loop does not see it as an option. It
    // fails if there is none or if it is empty.
    auto value = [&](std::string* v) {
      if (i + 1 >= args.size()) return false;
      *v = args[++i];
      return !v->empty();
    };
    std::string v;
    double d = 0;
    // Names the option even after value has moved i on, since a was bound to the option's own
    // string. Returns the exit code so that callers can return it directly.
    auto bad = [&](const char* what) {
      err << "hush analyze: " << a << " takes " << what << "\n";
      return 2;
    };
    if (a == "--level") {
      // Levels start at 1 because 0 stands for no level given in the check after the loop. The
      // comparison with floor turns away values such as 1.5.
      if (!value(&v) || !number(v, 1, 1000, &d) || d != std::floor(d)) return bad("a level number from 1");
      settings.level = static_cast<int>(d);
    } else if (a == "--all") {
      all = true;
    } else if (a == "--png") {
      if (!value(&png)) return bad("a file name");
    } else if (a == "--json") {
      if (!value(&json)) return bad("a file name");
    } else if (a == "--replay-out") {
      if (!value(&replayOut)) return bad("a file name");
    } else if (a == "--png-dir") {
      if (!value(&pngDir)) return bad("a directory");
    } else if (a == "--markdown") {
      if (!value(&markdown)) return bad("a file name");
    } else if (a == "--jobs") {
      if (!value(&v) || !number(v, 1, 1024, &d) || d != std::floor(d))
        return bad("a thread count, 1 to 1024");
      settings.jobs = static_cast<int>(d);
    } else if (a == "--seconds") {
      if (!value(&v) || !number(v, 1, 3600, &d)) return bad("seconds, 1 to 3600");
      settings.seconds = d;
    } else if (a == "--cell") {
      if (!value(&v) || !number(v, 0.1, 10, &d)) return bad("metres, 0.1 to 10");
      settings.cell = static_cast<float>(d);
    } else if (a == "--ignore") {
      if (!value(&v)) return bad("an anomaly's kind, such as \"useless hiding spot\"");
      ignored.push_back(v);
    } else if (a == "--solve") {
      settings.solve = true;
    } else if (a == "--from-start") {
      settings.fromStart = true;
    } else if (a == "--lose") {
      settings.lose = true;
    } else if (a == "--scenes") {
      if (!value(&settings.scenesDir)) return bad("a directory");
    } else if (a == "--plan") {
      if (!value(&planFile)) return bad("a file name");
    } else if (a == "--unit-cells") {
      // The lower bound of 1 matters: the count becomes the step of the loop that cuts units, and
      // a step of 0 would never end.
      if (!value(&v) || !number(v, 1, 1e6, &d)) return bad("a cell count");
      unitCells = d;
    } else if (a == "--unit") {
      if (!value(&unitFile)) return bad("a file name or -");
    } else if (a == "--merge") {
      merging = true;
      while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) mergeFiles.push_back(args[++i]);
      // Every argument up to the next one starting with "--" was taken as a file, so the scene's
      // name has to come before --merge or after a later option.
      if (mergeFiles.empty()) return bad("result files");
    } else if (scene.empty() && a.rfind("--", 0) != 0) {
      // The first free word is the scene; a second one falls through to the error below.
      scene = a;
    } else {
      err << "hush analyze: unexpected argument '" << a << "'\n" << kUsage;
      return 2;
    }
  }
  // Handled before the check for a scene, because the unit's line brings its own scene and level.
  if (!unitFile.empty()) return runUnit(unitFile, settings.jobs, settings.fromStart, out, err);
  if (scene.empty() || (!all && settings.level == 0 && !merging)) {
    err << kUsage;
    return 2;
  }
  // The losing route comes from the solver, so asking for one turns the solver on.
  if (settings.lose) settings.solve = true;
  settings.scene = scene;
  const std::string scenesDir = settings.scenesDir.empty() ? Host::defaultScenesDir() : settings.scenesDir;

  // The levels of the scene, for --all: as many as its level manager has.
  std::vector<int> levels;
  if (all) {
    SharedScenes scenes(scenesDir);
    std::string error;
    auto data = scenes.read(scene, &error);
    if (!data) {
      err << "hush analyze: cannot load scene " << scene << ": " << error << "\n";
      return 2;
    }
    MemoryPrefs prefs;
    RecordingAppServices app;
    World world{World::Services{&prefs, &app, nullptr}};
    scenes.build(world, *data);
    HousePlan plan;
    readPlan(world, 0, &plan, &error);
    // Only the number of levels is used from this plan; each level's own plan is read later by
    // prepareLevel.
    for (int l = 1; l <= plan.levelCount; ++l) levels.push_back(l);
    if (levels.empty()) {
      err << "hush analyze: " << scene << " has no levels\n";
      return 2;
    }
  } else if (settings.level) {
    // With --merge the list may stay empty, since the levels then come from the result files.
    levels.push_back(settings.level);
  }

  if (!planFile.empty()) {
    SharedScenes scenes(scenesDir);
    std::string text;
    for (int l : levels) {
      AnalyzeSettings s = settings;
      s.level = l;
      LevelAnalysis a;
      std::string error;
      // Gives the cells and the run length without simulating them. Nothing is written until every
      // level has been prepared, so a failure leaves no partial plan.
      if (!prepareLevel(s, scenes, &a, &error)) {
        err << "hush analyze: " << scene << ": " << error << "\n";
        return 2;
      }
      // Any fraction is cut off. 150 cells in steps of 64 give the units 0 to 63, 64 to 127 and
      // 128 to 149, the last cut short by the min.
      size_t step = static_cast<size_t>(unitCells);
      for (size_t from = 0; from < a.cells.size(); from += step)
        text +=
            unitJson(scene, settings.scenesDir, a, from, std::min(a.cells.size(), from + step)).dump() + "\n";
    }
    if (!writeFile(planFile, text, err)) return 2;
    out << "plan: " << planFile << "\n";
    return 0;
  }

  if (merging) {
    // Results by level, then each level put together as one analysis.
    std::map<int, std::vector<nlohmann::json>> byLevel;
    for (auto& file : mergeFiles) {
      std::ifstream f(file);
      if (!f) {
        err << "hush analyze: cannot read " << file << "\n";
        return 2;
      }
      std::string line;
      while (std::getline(f, line)) {
        if (line.empty()) continue;
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.contains("level") || !j.contains("results")) {
          err << "hush analyze: " << file << ": not a result line: " << line.substr(0, 120) << "\n";
          return 2;
        }
        // Lines of one level may be spread over several files in any order. The map also sorts the
        // levels, which fixes the order of the reports.
        byLevel[j["level"].get<int>()].push_back(j);
      }
    }
    SharedScenes scenes(scenesDir);
    bool anyFault = false;
    std::vector<LevelAnalysis> done;
    for (auto& [level, parts] : byLevel) {
      AnalyzeSettings s = settings;
      s.level = level;
      // The cell size comes from the results and not from the command line, as the indices mean
      // something only on the grid they were made with. The first part speaks for all parts of its
      // level.
      s.cell = parts.front().value("cell", settings.cell);
      s.seconds = parts.front().value("seconds", 0.0);
      LevelAnalysis a;
      std::string error;
      if (!prepareLevel(s, scenes, &a, &error)) {
        err << "hush analyze: " << scene << ": " << error << "\n";
        return 2;
      }
      std::vector<std::vector<NeighbourAnomaly>> seen(a.cells.size() * 2);
      for (auto& part : parts)
        for (auto& r : part["results"]) {
          // A result without an index gets the number of cells, which the next line rejects
          // together with indices past the end.
          size_t i = r.value("i", a.cells.size());
          if (i >= a.cells.size()) continue;
          for (int st = 0; st < 2; ++st) {
            const auto& sj = r[kStanceNames[st]];
            a.cells[i].stance[st] = stanceFrom(sj);
            // Counts the results read, two for each cell entry.
            ++a.simulations;
            for (auto& n : sj.value("anomalies", nlohmann::json::array())) {
              auto at = n["at"];
              seen[i * 2 + st].push_back({static_cast<NeighbourAnomaly::Kind>(n.value("kind", 0)),
                                          n.value("t", 0.0),
                                          Vec3{at[0].get<float>(), at[1].get<float>(), at[2].get<float>()}});
            }
          }
        }
      // Waits until all parts are in, so that a kind seen in several units still becomes one
      // finding.
      addFindings(&a, seen);
      report(a, out);
      anyFault |= faulty(a, ignored);
      // There is one name for the picture and one for the JSON, so they are written only when the
      // results cover a single level.
      if (byLevel.size() == 1) {
        std::string error2;
        if (!png.empty() && !drawAnalysis(a, scene, png, &error2)) {
          err << "hush analyze: " << error2 << "\n";
          return 2;
        }
        if (!json.empty() && !writeFile(json, analysisJson(a, scene), err)) return 2;
      }
      done.push_back(std::move(a));
    }
    if (done.size() > 1) out << "\n" << table(done);
    // Decided after the loop, so that a fault in one level does not keep the others from being
    // reported.
    return anyFault ? 1 : 0;
  }

  bool anyFault = false;
  std::vector<LevelAnalysis> done;
  for (int l : levels) {
    AnalyzeSettings s = settings;
    s.level = l;
    // The table at the end has columns for the win and what it needs, so --all runs the solver
    // without being asked.
    if (all) s.solve = true;
    LevelAnalysis a;
    std::string error;
    if (!analyzeLevel(s, &a, &error)) {
      err << "hush analyze: " << scene << ": " << error << "\n";
      // A level that cannot be analysed ends the command. Findings don't: they only set the exit
      // code.
      return 2;
    }
    report(a, out);
    // Levels can take long, and this shows each report before the next level starts.
    out.flush();
    anyFault |= faulty(a, ignored);
    std::string levelPng = png, levelJson = json;
    // A directory for pictures gives each level its own file, in place of the name from --png.
    if (all && !pngDir.empty()) levelPng = pngDir + "/level-" + std::to_string(l) + "-danger.png";
    if (!levelPng.empty()) {
      if (!drawAnalysis(a, scene, levelPng, &error)) {
        err << "hush analyze: " << error << "\n";
        return 2;
      }
      out << "  picture: " << levelPng << "\n";
    }
    if (!levelJson.empty() && !all && !writeFile(levelJson, analysisJson(a, scene), err)) return 2;
    if (!replayOut.empty() && !all) {
      // Writes the lines under a heading that says what the route is. It returns false after
      // writeFile has reported the failure, and the callers then only return the code.
      auto write = [&](const std::vector<std::string>& lines, const std::string& file, const char* what) {
        std::string text =
            "# " + scene + " level " + std::to_string(l) + ": " + what + ", found by hush analyze\n";
        for (auto& line : lines) text += line + "\n";
        if (!writeFile(file, text, err)) return false;
        out << "  replay: " << file << " (" << what << ")\n";
        return true;
      };
      // The two replays don't depend on each other: the losing route is written even if no win was
      // found.
      if (a.solve.won && !write(a.solve.replay, replayOut, "the solver's win")) return 2;
      if (a.solve.lost && !write(a.solve.loseReplay, loseName(replayOut), "a route that gets caught"))
        return 2;
    }
    done.push_back(std::move(a));
  }
  if (all) {
    // Built once, so the printed table and the Markdown file are the same text.
    std::string t = table(done);
    out << "\n" << t;
    if (!markdown.empty() && !writeFile(markdown, t, err)) return 2;
  }
  return anyFault ? 1 : 0;
}

}  // namespace hush
