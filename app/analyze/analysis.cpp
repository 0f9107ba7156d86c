/*
 * Measures one level and gathers the results in a LevelAnalysis. prepareLevel reads the plan, runs
 * a simulation to the level's start for its navigation mesh, and from that mesh gets the route,
 * the walkable cells and the level's own findings. analyzeLevel calls it first, then has the cells
 * simulated, folds their anomalies into findings and, if asked, runs the solver; analysisJson
 * writes out whatever was filled. A cell is known by its index in cells, and per-run lists are
 * indexed by cell * 2 + stance, so the order of the cells must not change once they are made.
 */
#include "app/analyze/analysis.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "app/analyze/danger_runs.h"
#include "app/analyze/solver.h"
#include "platform/navigation.h"

namespace hush {

namespace {

float pathLength(const std::vector<Vec3>& corners) {
  float d = 0;
  for (size_t i = 1; i < corners.size(); ++i) d += Vec3::distance(corners[i - 1], corners[i]);
  return d;
}

// He pauses this long at both ends of his route.
constexpr double kEndPauseSeconds = 3;

// Ignores height, so both callers test y separately with a tolerance of their own.
float xzDistance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Distance from a point to a polyline.
float distanceToRoute(Vec3 p, const std::vector<Vec3>& route) {
  if (route.empty()) return INFINITY;
  float best = Vec3::distance(p, route.front());
  for (size_t i = 1; i < route.size(); ++i) {
    Vec3 a = route[i - 1], b = route[i], ab = b - a;
    float len2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
    // Projects p onto the segment. For a = (0,0,0), b = (10,0,0) and p = (3,0,4), t is 30 / 100 =
    // 0.3, the nearest point is (3,0,0) and the distance 4. Two equal corners give len2 = 0, and t
    // = 0 avoids the division.
    float t = len2 > 0 ? ((p - a).x * ab.x + (p - a).y * ab.y + (p - a).z * ab.z) / len2 : 0;
    // Without the clamp, a point beyond an end would be measured to the endless line and not to
    // the segment.
    t = std::clamp(t, 0.0f, 1.0f);
    best = std::min(best, Vec3::distance(p, a + ab * t));
  }
  return best;
}

std::string metres(Vec3 p) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%.1f, %.1f, %.1f)", p.x, p.y, p.z);
  return buf;
}

}  // namespace

// Only simulated cells count: with 4 simulated and 3 never caught the share is 0.75. A result of 0
// can also mean that nothing was simulated in this stance. A run that completes the level uncaught
// counts as safe.
double LevelAnalysis::safeShare(int stance) const {
  size_t simulated = 0, safe = 0;
  for (auto& c : cells)
    if (c.stance[stance].simulated) {
      ++simulated;
      if (c.stance[stance].caughtAt < 0) ++safe;
    }
  return simulated ? static_cast<double>(safe) / static_cast<double>(simulated) : 0;
}

// Fills *out as it goes, so after a false return it may be half filled. The error pointer is
// written through without a check and must not be null.
bool prepareLevel(const AnalyzeSettings& settings, const SharedScenes& scenes, LevelAnalysis* out,
                  std::string* error) {
  LevelAnalysis& a = *out;
  a.level = settings.level;
  a.cell = settings.cell;
  // The plan of the scene as the file sets it: built, never stepped.
  {
    auto data = scenes.read(settings.scene, error);
    if (!data) return false;
    // Declared before the world, which is given their addresses: locals are destroyed in reverse
    // order, so both outlive it.
    MemoryPrefs prefs;
    RecordingAppServices app;
    World world{World::Services{&prefs, &app, nullptr}};
    scenes.build(world, *data);
    if (!readPlan(world, settings.level, &a.plan, error)) return false;
  }
  if (!a.plan.level) {
    *error = "no level " + std::to_string(settings.level);
    return false;
  }
  const PlanLevel& L = *a.plan.level;
  // A first run to the level's start: it bakes the navigation mesh (and fills the bake cache that
  // every later simulation reads), and its mesh answers the questions below.
  LevelSim sim(scenes, settings.level);
  if (!sim.reachStart(error)) return false;
  // A reference into the simulation's world, so sim has to stay alive until the last path query
  // below.
  const Navigation& nav = sim.world().navigation();
  Vec3 start = sim.player()->position();

  // His route, out along the waypoints and back, and the time a cycle of it takes.
  float walkSpeed = 2;
  // The floor of 0.1 keeps the division for the patrol cycle finite when his speed is zero.
  if (sim.neighbour()) walkSpeed = std::max(0.1f, sim.neighbourWalkSpeed());
  std::vector<Vec3> out_;
  for (size_t i = 1; i < L.waypoints.size(); ++i) {
    std::vector<Vec3> leg;
    if (nav.findPath(L.waypoints[i - 1].position, L.waypoints[i].position, &leg)) {
      // Two legs found one after the other meet at a waypoint; dropping the later leg's first
      // corner keeps that point from being listed twice.
      if (!out_.empty() && !leg.empty()) leg.erase(leg.begin());
      out_.insert(out_.end(), leg.begin(), leg.end());
    }
  }
  // When no leg can be walked, or there is just one waypoint, the route is that single point, so
  // that distances to it can still be measured.
  if (out_.empty() && !L.waypoints.empty()) out_.push_back(L.waypoints.front().position);
  a.route = out_;
  float length = pathLength(out_);
  // A 20 m route at 2 m/s gives 2 * 20 / 2 + 2 * 3 = 26 s. With fewer than two waypoints there is
  // no cycle and the value is 0.
  a.patrolCycle = L.waypoints.size() > 1 ? 2 * length / walkSpeed + 2 * kEndPauseSeconds : 0;
  // Without a length in the settings, a cycle of 26 s is raised to 30 s and one of 35.2 s is
  // rounded up to 36 s.
  a.seconds = settings.seconds > 0 ? settings.seconds : std::max(30.0, std::ceil(a.patrolCycle));

  // Walkable cells: cell centres over each storey's floors that lie on the mesh and that the player
  // can walk to from his start.
  for (float storey : a.plan.storeys) {
    float x0 = INFINITY, x1 = -INFINITY, z0 = INFINITY, z1 = -INFINITY;
    for (auto& b : a.plan.boxes) {
      if (b.kind != PlanBox::Kind::Floor && b.kind != PlanBox::Kind::Ramp) continue;
      // Storey heights are floats, so they are compared with a small tolerance.
      if (std::fabs(a.plan.storeyOf(b.yMax) - storey) > 0.01f) continue;
      for (auto& p : b.outline)
        x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]), z0 = std::min(z0, p[1]), z1 = std::max(z1, p[1]);
    }
    // No floor or ramp on this storey leaves the bounds infinite, and the loops below need finite
    // ones.
    if (!std::isfinite(x0)) continue;
    float c = settings.cell;
    // Snaps the grid to multiples of the cell size, whatever the floor's own edge. With c = 0.5
    // and x0 = 1.3 the first centre is 1.0 + 0.25 = 1.25; a centre that falls outside the floor is
    // left to the mesh test.
    for (float x = std::floor(x0 / c) * c + c / 2; x < x1; x += c)
      for (float z = std::floor(z0 / c) * c + c / 2; z < z1; z += c) {
        Vec3 onMesh;
        if (!nav.samplePosition({x, storey + 0.2f, z}, 0.6f, &onMesh)) continue;
        // The sample may be found up to 0.6 m away. A point outside this cell's own square belongs
        // to a neighbouring cell, and the next test drops points that landed on another storey.
        if (std::fabs(onMesh.x - x) > c / 2 || std::fabs(onMesh.z - z) > c / 2) continue;
        if (std::fabs(a.plan.storeyOf(onMesh.y) - storey) > 0.01f) continue;
        std::vector<Vec3> path;
        // A path that is found can still end short of its target, so its last corner is checked
        // too. The height test catches an end directly above or below the point.
        if (!nav.findPath(start, onMesh, &path) || path.empty() || xzDistance(path.back(), onMesh) > 0.3f ||
            std::fabs(path.back().y - onMesh.y) > 0.5f)
          continue;
        CellResult cell;
        cell.at = onMesh;
        cell.storey = storey;
        // The index given here is what onlyCells and the unit and result files refer to, so the
        // order of the loops and the cell size decide what those numbers mean.
        a.cells.push_back(cell);
      }
  }

  // The level's own faults.
  for (size_t i = 0; i < L.destinations.size(); ++i) {
    const PlanPlace& d = L.destinations[i];
    std::vector<Vec3> path;
    // The same test as for cells, with wider tolerances: the path may end 1 m to the side and 1.5
    // m above or below.
    if (!nav.findPath(start, d.position, &path) || path.empty() ||
        xzDistance(path.back(), d.position) > 1.0f || std::fabs(path.back().y - d.position.y) > 1.5f)
      a.findings.push_back({"unreachable destination",
                            "destination " + std::to_string(i + 1) + " (" + d.path + ") at " +
                                metres(d.position) + " cannot be walked to from the start",
                            d.position, 0});
  }
  if (L.hasNeighbour && !a.route.empty()) {
    // A level that sets no positive range is judged with 9.
    float range = L.minFollowRange > 0 ? L.minFollowRange : 9;
    for (auto& h : L.hidingSpots) {
      float d = distanceToRoute(h.position, a.route);
      // Measured straight to the route, with no regard to walls. A spot at exactly the range is
      // not reported.
      if (d > range) {
        char buf[96];
        std::snprintf(buf, sizeof buf,
                      " is never useful: his route passes no nearer than %.1f m (notices at %.1f m)", d,
                      range);
        a.findings.push_back(
            {"useless hiding spot", h.path + " at " + metres(h.position) + buf, h.position, 0});
      }
    }
  }
  return true;
}

StanceResult simulateCell(const SharedScenes& scenes, int level, const CellResult& cell, int stance,
                          double seconds, std::vector<NeighbourAnomaly>* anomalies) {
  StanceResult r;
  LevelSim sim(scenes, level);
  std::string error;
  // The result still has simulated = false here, which makes safeShare and analysisJson pass over
  // it.
  if (!sim.reachStart(&error)) return r;
  sim.act(putPlayerLine(cell.at));
  if (stance == 1) {
    sim.act("hold crouch");
    // The key needs a frame in which it is down; without this step it would be released before the
    // game ever ran with it held.
    sim.step();
    sim.act("release crouch");
  }
  // Rounded, because a quotient a hair below a whole number would lose a frame if cut off.
  uint64_t frames = static_cast<uint64_t>(std::llround(seconds / LevelSim::kStep));
  // A catch ends the run through the loop's condition, completion through the break, so a run can
  // be shorter than the time asked for.
  for (uint64_t i = 0; i < frames && sim.caughtAt < 0; ++i) {
    sim.step();
    if (sim.completed()) {
      r.completed = true;
      break;
    }
  }
  r.simulated = true;
  r.noticedAt = sim.noticedAt;
  r.caughtAt = sim.caughtAt;
  r.chaseSeconds = sim.chaseSeconds;
  r.frames = sim.frames();
  if (anomalies) *anomalies = sim.anomalies;
  return r;
}

// Entry i of perCell belongs to cell i / 2 in stance i % 2: entry 7 is cell 3, crouched. The text
// and place of a finding come from the first entry that shows its kind; later ones only raise the
// count.
void addFindings(LevelAnalysis* a, const std::vector<std::vector<NeighbourAnomaly>>& perCell) {
  // One finding per kind of fault, with where it first showed and how many cells showed it.
  std::map<NeighbourAnomaly::Kind, Finding> byKind;
  for (size_t i = 0; i < perCell.size(); ++i)
    for (auto& n : perCell[i]) {
      if (i / 2 < a->cells.size()) a->cells[i / 2].stance[i % 2].anomalies.push_back(anomalyName(n.kind));
      auto it = byKind.find(n.kind);
      if (it == byKind.end()) {
        Finding f;
        f.kind = anomalyName(n.kind);
        f.where = n.where;
        char buf[200];
        std::snprintf(buf, sizeof buf, "he %s at %s, %.1f s into the level, with the player still at %s",
                      n.kind == NeighbourAnomaly::Kind::FrozenChase ? "stands in a chase for more than 2 s"
                      : n.kind == NeighbourAnomaly::Kind::Flicker
                          ? "switches between patrol and chase more than 4 times a second"
                          : "leaves the navigation mesh",
                      metres(n.where).c_str(), n.at, metres(a->cells[i / 2].at).c_str());
        f.text = buf;
        it = byKind.emplace(n.kind, f).first;
      }
      ++it->second.cells;
    }
  // The map is sorted by kind, so the findings come out in the same order however the cells were
  // hit.
  for (auto& [kind, f] : byKind) a->findings.push_back(f);
}

bool analyzeLevel(const AnalyzeSettings& settings, LevelAnalysis* out, std::string* error) {
  auto t0 = std::chrono::steady_clock::now();
  SharedScenes scenes(settings.scenesDir.empty() ? Host::defaultScenesDir() : settings.scenesDir);
  if (!prepareLevel(settings, scenes, out, error)) return false;
  LevelAnalysis& a = *out;
  a.jobs = settings.jobs > 0 ? settings.jobs : machineCores();
  if (settings.dangerMap) {
    std::vector<size_t> cells = settings.onlyCells;
    if (cells.empty())
      for (size_t i = 0; i < a.cells.size(); ++i) cells.push_back(i);
    // Indices past the end are dropped after the default is filled in, so a list with none in
    // range simulates nothing and does not fall back to every cell.
    std::erase_if(cells, [&](size_t i) { return i >= a.cells.size(); });
    // Sized for all cells even when few are simulated, so that the index still leads back to the
    // cell.
    std::vector<std::vector<NeighbourAnomaly>> seen(a.cells.size() * 2);
    simulateDangerCells(scenes, a, cells, a.jobs, settings.fromStart, &seen, &a.runs);
    // Counts the runs asked for, including those that are settled without being simulated.
    a.simulations += cells.size() * 2;
    // Appended after prepareLevel's findings, so the level's own faults get the lower numbers in
    // the report and the picture.
    addFindings(&a, seen);
  }
  if (settings.solve) {
    solveLevel(settings, scenes, a, &a.solve);
    a.simulations += static_cast<uint64_t>(a.solve.candidates);
  }
  a.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return true;
}

std::string analysisJson(const LevelAnalysis& a, const std::string& scene) {
  using nlohmann::ordered_json;
  auto point = [](Vec3 p) {
    auto r = [](float v) { return std::round(v * 1000) / 1000; };
    return ordered_json::array({r(p.x), r(p.y), r(p.z)});
  };
  // Times use -1 for never, which becomes null here; 0 is a real time and stays a number.
  auto seconds = [](double v) {
    return v < 0 ? ordered_json(nullptr) : ordered_json(std::round(v * 1000) / 1000);
  };
  // The ordered type keeps the keys in the order in which they are set below.
  ordered_json j;
  j["scene"] = scene;
  j["level"] = a.level;
  j["cell"] = a.cell;
  j["seconds"] = a.seconds;
  j["patrolCycle"] = std::round(a.patrolCycle * 100) / 100;
  j["walkableArea"] = a.walkableArea();
  j["safeShare"] = {{"standing", std::round(a.safeShare(0) * 1000) / 1000},
                    {"crouched", std::round(a.safeShare(1) * 1000) / 1000}};
  j["simulations"] = a.simulations;
  ordered_json route = ordered_json::array();
  for (auto& p : a.route) route.push_back(point(p));
  j["route"] = route;
  ordered_json cells = ordered_json::array();
  for (auto& c : a.cells) {
    ordered_json cj;
    cj["at"] = point(c.at);
    cj["storey"] = c.storey;
    for (int s = 0; s < 2; ++s) {
      const StanceResult& r = c.stance[s];
      // A stance that was not simulated has no key at all, so it can't be mistaken for a safe one.
      if (!r.simulated) continue;
      cj[kStanceNames[s]] = {{"noticed", seconds(r.noticedAt)},
                             {"chased", r.chaseSeconds > 0},
                             {"chaseSeconds", std::round(r.chaseSeconds * 100) / 100},
                             {"caught", seconds(r.caughtAt)},
                             {"completesLevel", r.completed}};
      if (!r.anomalies.empty()) cj[kStanceNames[s]]["anomalies"] = r.anomalies;
    }
    cells.push_back(cj);
  }
  j["cells"] = cells;
  ordered_json findings = ordered_json::array();
  for (auto& f : a.findings) {
    ordered_json fj = {{"kind", f.kind}, {"text", f.text}, {"at", point(f.where)}};
    if (f.cells) fj["cells"] = f.cells;
    findings.push_back(fj);
  }
  // These are the level's findings; the key of the same name inside a cell's stance lists only the
  // kinds seen in that run.
  j["anomalies"] = findings;
  if (a.solve.tried) {
    ordered_json s;
    s["won"] = a.solve.won;
    if (a.solve.won) {
      s["seconds"] = std::round(a.solve.winSeconds * 100) / 100;
      s["needs"] = a.solve.needs;
      // An empty verified string means the replay passed; otherwise it holds the reason, written
      // as replayFailure.
      s["replayPasses"] = a.solve.verified.empty();
      if (!a.solve.verified.empty()) s["replayFailure"] = a.solve.verified;
    } else {
      s["error"] = a.solve.error;
    }
    s["candidates"] = a.solve.candidates;
    ordered_json track = ordered_json::array();
    for (auto& p : a.solve.track) track.push_back(point(p));
    s["route"] = track;
    if (a.solve.lost) {
      s["lose"] = {{"caught", std::round(a.solve.caughtAt * 100) / 100}};
    }
    j["solve"] = s;
  }
  return j.dump(1) + "\n";
}

}  // namespace hush
