// Navigation in the shipped challenge level 1:
// - a path query through our mesh against the same query made on Detour
//   directly, same mesh, same points (goal <= 1.2);
// - building the level's navigation mesh against loading the level (the scene
//   load and its first frame, which builds the mesh too) (goal <= 0.1).
// The load is the game's own: the scene file read and built, the level in
// play started. Each runs five times and the fastest counts, so a busy
// machine slowing one of the pair does not decide the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <DetourNavMeshQuery.h>

#include "app/game_types.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/nav/nav.h"
#include "platform/physics/physics.h"
#include "platform/prefs/prefs.h"
#include "platform/frame.h"
#include "progress/Preferences.h"
#include "ratio_report.h"

namespace {

using namespace ht;

struct Level {
  std::unique_ptr<PrefStore> prefs;
  Engine engine;
  PhysicsWorld world{engine};
  int challenge = -1;
  NavMeshSurface* surface = nullptr;
  std::vector<std::pair<glm::vec3, glm::vec3>> queries;  // from, to

  Level() {
    wireFrame(engine);
    Log::get().setSink(nullptr);
    registerGameTypes();
    const auto dir = std::filesystem::temp_directory_path() / "herotrials-nav-bench";
    std::filesystem::create_directories(dir);
    prefs = std::make_unique<PrefStore>(dir.string());
    PrefStore::setCurrent(prefs.get());
    Preferences::ResetForTests();
    Preferences::Instance().Level(1);
    Preferences::Instance().Itemselected(1);
    engine.setContentDir(HT_CONTENT_DIR);
    engine.loadBuildList();
    const auto& list = engine.buildList();
    challenge = static_cast<int>(std::find(list.begin(), list.end(), "Challenge") - list.begin());
    load();
    // From the spawn and from each quarter to spots all over the level.
    const glm::vec3 starts[] = {{0, 0, 0}, {-12, 0, -12}, {12, 0, 12}, {12, 0, -12}};
    for (glm::vec3 s : starts)
      for (int i = 0; i < 16; ++i) {
        const float a = 0.3927f * static_cast<float>(i);
        queries.push_back({s, {15 * std::cos(a), 0, 15 * std::sin(a)}});
      }
  }
  void load() {
    engine.loadSceneNow(challenge);
    engine.frame(1.0 / 60);
    surface = engine.findPath("Levels/Level1")->GetComponent<NavMeshSurface>();
  }
};

Level& level() {
  static Level l;
  return l;
}

void BM_PathQuery(benchmark::State& state) {
  Level& l = level();
  const NavMesh* mesh = l.surface->mesh();
  if (!mesh) return state.SkipWithError("level 1 has no mesh");
  std::vector<glm::vec3> corners;
  std::size_t k = 0, found = 0;
  for (auto _ : state) {
    const auto& [from, to] = l.queries[k++ % l.queries.size()];
    found += mesh->findPath(from, to, corners);
    benchmark::DoNotOptimize(corners.data());
  }
  if (found != static_cast<std::size_t>(state.iterations())) state.SkipWithError("a query found no path");
}
BENCHMARK(BM_PathQuery)->Repetitions(5);

void BM_PathQuery_BaselineRawDetour(benchmark::State& state) {
  Level& l = level();
  const NavMesh* mesh = l.surface->mesh();
  if (!mesh) return state.SkipWithError("level 1 has no mesh");
  dtNavMeshQuery* q = mesh->query();
  const dtQueryFilter* filter = &mesh->filter();
  const glm::vec3 ext = mesh->searchExtents;
  dtPolyRef polys[NavMesh::kMaxPathPolys];
  float straight[NavMesh::kMaxPathPolys * 3];
  std::size_t k = 0, found = 0;
  for (auto _ : state) {
    const auto& [from, to] = l.queries[k++ % l.queries.size()];
    dtPolyRef a = 0, b = 0;
    float pa[3], pb[3];
    q->findNearestPoly(&from.x, &ext.x, filter, &a, pa);
    q->findNearestPoly(&to.x, &ext.x, filter, &b, pb);
    int count = 0, n = 0;
    const dtStatus st = q->findPath(a, b, pa, pb, filter, polys, &count, NavMesh::kMaxPathPolys);
    if (dtStatusSucceed(st) && !dtStatusDetail(st, DT_PARTIAL_RESULT) && count > 0) {
      q->findStraightPath(pa, pb, polys, count, straight, nullptr, nullptr, &n, NavMesh::kMaxPathPolys);
      found += n > 0;
    }
    benchmark::DoNotOptimize(straight);
  }
  if (found != static_cast<std::size_t>(state.iterations())) state.SkipWithError("a query found no path");
}
BENCHMARK(BM_PathQuery_BaselineRawDetour)->Repetitions(5);

void BM_NavMeshBuild(benchmark::State& state) {
  Level& l = level();
  for (auto _ : state)
    if (!l.surface->Build()) return state.SkipWithError("the build failed");
  state.counters["polys"] = l.surface->mesh()->polygonCount();
}
BENCHMARK(BM_NavMeshBuild)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_NavMeshBuild_BaselineLevelLoad(benchmark::State& state) {
  Level& l = level();
  for (auto _ : state) {
    l.load();
    if (!l.surface->built()) return state.SkipWithError("the level built no mesh");
  }
}
BENCHMARK(BM_NavMeshBuild_BaselineLevelLoad)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  return bench::runRatios(
      argc, argv,
      {{"path query / raw Detour", "BM_PathQuery", "BM_PathQuery_BaselineRawDetour", 1.2},
       {"nav mesh build / level load", "BM_NavMeshBuild", "BM_NavMeshBuild_BaselineLevelLoad", 0.1}});
}
