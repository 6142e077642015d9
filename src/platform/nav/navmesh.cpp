#include "platform/nav/navmesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include "platform/core/log.h"
#include "platform/nav/recast_steps.h"

namespace ht {

namespace {

// Polygons the queries may walk on carry this flag.
constexpr unsigned short kWalkFlag = 1;

// Keeps Recast's own words for a failed step, so the error can give them.
class BuildContext : public rcContext {
 public:
  // Logging stays on because doLog is how the failure text arrives; only the timers are switched
  // off.
  BuildContext() : rcContext(true) { enableTimer(false); }
  std::string last;

 protected:
  void doLog(const rcLogCategory category, const char* msg, const int len) override {
    if (category == RC_LOG_ERROR) last.assign(msg, static_cast<std::size_t>(len));
  }
};

// Owns the intermediate Recast objects of one build, so an early return frees whatever was
// allocated so far. The free functions accept null, which covers the steps not reached.
struct Scratch {
  rcHeightfield* solid = nullptr;
  rcCompactHeightfield* compact = nullptr;
  rcContourSet* contours = nullptr;
  rcPolyMesh* poly = nullptr;
  ~Scratch() {
    rcFreeHeightField(solid);
    rcFreeCompactHeightfield(compact);
    rcFreeContourSet(contours);
    rcFreePolyMesh(poly);
  }
};

constexpr float kMinCell = 0.001f;
constexpr double kMaxCells = 16'000'000;

std::string settingsProblem(const NavBuildSettings& s) {
  auto bad = [](const char* name, float v) { return std::string(name) + " must be above 0, not " + numText(v); };
  if (!(s.agentRadius > 0)) return bad("agentRadius", s.agentRadius);
  if (!(s.agentHeight > 0)) return bad("agentHeight", s.agentHeight);
  if (!(s.cellSize > 0)) return bad("cellSize", s.cellSize);
  if (!(s.cellHeight > 0)) return bad("cellHeight", s.cellHeight);
  if (!(s.agentClimb >= 0)) return "agentClimb must not be below 0, not " + numText(s.agentClimb);
  if (!(s.agentSlope >= 0 && s.agentSlope < 90))
    return "agentSlope must be from 0 up to below 90 degrees, not " + numText(s.agentSlope);
  // Cells finer than a millimetre, or an agent taller or a step higher than a
  // column of cells can hold, have no grid: their counts would not fit Recast's integers.
  auto tooFine = [](const char* name, float v) {
    return std::string(name) + " must be at least " + numText(kMinCell) + ", not " + numText(v);
  };
  if (!(s.cellSize >= kMinCell && std::isfinite(s.cellSize))) return tooFine("cellSize", s.cellSize);
  if (!(s.cellHeight >= kMinCell && std::isfinite(s.cellHeight))) return tooFine("cellHeight", s.cellHeight);
  if (s.agentRadius / s.cellSize >= 254) return "agentRadius is too wide for cellSize";
  const float most = static_cast<float>(RC_SPAN_MAX_HEIGHT) * s.cellHeight;
  if (!(s.agentHeight <= most))
    return "agentHeight " + numText(s.agentHeight) + " is more than the " + numText(most) + " a column of cellHeight " +
           numText(s.cellHeight) + " holds";
  if (!(s.agentClimb <= most))
    return "agentClimb " + numText(s.agentClimb) + " is more than the " + numText(most) + " a column of cellHeight " +
           numText(s.cellHeight) + " holds";
  return "";
}

}  // namespace

// Collects each walkable span that lacks a walkable neighbour on one of its four sides, then
// clears them together. Of a flat 5 x 5 patch the outer 16 spans go and the inner 3 x 3 stays.
void nav::erodeOneCell(rcCompactHeightfield& chf) {
  const int w = chf.width;
  std::vector<int> edge;
  for (int y = 0; y < chf.height; ++y)
    for (int x = 0; x < w; ++x) {
      const rcCompactCell& c = chf.cells[x + y * w];
      for (int i = static_cast<int>(c.index), end = i + static_cast<int>(c.count); i < end; ++i) {
        if (chf.areas[i] == RC_NULL_AREA) continue;
        const rcCompactSpan& sp = chf.spans[i];
        for (int dir = 0; dir < 4; ++dir) {
          // The connection is the neighbour's offset within its own column, so that column's index
          // plus con gives its place in areas. Sides off the grid are not connected, which keeps
          // the cell lookup in range.
          const int con = rcGetCon(sp, dir);
          if (con == RC_NOT_CONNECTED ||
              chf.areas[static_cast<int>(chf.cells[x + rcGetDirOffsetX(dir) + (y + rcGetDirOffsetY(dir)) * w].index) +
                        con] == RC_NULL_AREA) {
            edge.push_back(i);
            break;
          }
        }
      }
    }
  // Cleared only once all are found: the spans inside the edge stay.
  for (int i : edge) chf.areas[i] = RC_NULL_AREA;
}

// Appends the point without looking for an equal one, so vertices are shared just where a caller
// reuses the returned index.
int NavGeometry::vertex(glm::vec3 p) {
  verts_.insert(verts_.end(), {p.x, p.y, p.z});
  return vertexCount() - 1;
}

void NavGeometry::addTriangle(glm::vec3 a, glm::vec3 b, glm::vec3 c) {
  tris_.insert(tris_.end(), {vertex(a), vertex(b), vertex(c)});
}

// Stores triangles a-b-c and a-c-d, so the corners must run in order round the edge. Swapping b
// and d reverses the winding and leaves the a-c diagonal where it was.
void NavGeometry::addQuad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 outward) {
  // Recast takes a face as walkable by the normal cross(b - a, c - a).
  if (glm::dot(glm::cross(b - a, c - a), outward) < 0) std::swap(b, d);
  const int ia = vertex(a), ib = vertex(b), ic = vertex(c), id = vertex(d);
  tris_.insert(tris_.end(), {ia, ib, ic, ia, ic, id});
}

// Becomes one block when m keeps the edges along the world axes, otherwise twelve triangles, two
// for each face.
void NavGeometry::addBox(const glm::mat4& m, glm::vec3 centre, glm::vec3 size) {
  const glm::vec3 h = size * 0.5f;
  // Takes corner signs: with centre 0 and size (2, 4, 6), at(1, 1, 1) is m applied to (1, 2, 3).
  auto at = [&](float x, float y, float z) { return glm::vec3(m * glm::vec4(centre + glm::vec3(x, y, z) * h, 1)); };
  // Square to the axes: every column of the rotation has one non-zero entry.
  bool square = true;
  for (int c = 0; c < 3 && square; ++c) {
    int nonZero = 0;
    // The limit is relative to the column's own sum, so scale does not matter. The 4e-8 that
    // rounding leaves in a quarter turn counts as zero; the 0.017 of a one degree turn does not.
    for (int r = 0; r < 3; ++r) nonZero += std::abs(m[c][r]) > 1e-6f * (std::abs(m[c][0]) + std::abs(m[c][1]) + std::abs(m[c][2]));
    square = nonZero == 1;
  }
  if (square) {
    // A turn or a mirror can change which corner is the lower one, hence the min and max for each
    // axis.
    const glm::vec3 a = at(-1, -1, -1), b = at(1, 1, 1);
    blocks_.push_back({glm::min(a, b), glm::max(a, b)});
    return;
  }
  const glm::vec3 mid(m * glm::vec4(centre, 1));
  // Each face: its four corners, and the direction from the middle as outward.
  const float s[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int axis = 0; axis < 3; ++axis)
    for (float side : {-1.0f, 1.0f}) {
      glm::vec3 q[4];
      for (int k = 0; k < 4; ++k) {
        float c[3];
        c[axis] = side;
        // The other two axes span the face, in cyclic order: for axis 1 they are 2 and then 0.
        c[(axis + 1) % 3] = s[k][0];
        c[(axis + 2) % 3] = s[k][1];
        q[k] = at(c[0], c[1], c[2]);
      }
      const glm::vec3 faceMid = (q[0] + q[2]) * 0.5f;
      addQuad(q[0], q[1], q[2], q[3], faceMid - mid);
    }
}

void NavGeometry::addUnwalkable(const glm::mat4& m, glm::vec3 centre, glm::vec3 size) {
  Block b{glm::vec3(1e30f), glm::vec3(-1e30f)};
  for (int i = 0; i < 8; ++i) {
    const glm::vec3 corner = centre + 0.5f * size * glm::vec3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
    const glm::vec3 p(m * glm::vec4(corner, 1));
    b.min = glm::min(b.min, p);
    b.max = glm::max(b.max, p);
  }
  if (glm::all(glm::lessThanEqual(glm::abs(b.min), glm::vec3(1e30f))) &&
      glm::all(glm::lessThanEqual(glm::abs(b.max), glm::vec3(1e30f))))
    unwalkable_.push_back(b);
}

// Leaves min and max untouched when it returns false. Otherwise it starts from an inside-out box,
// which the first vertex or block replaces.
bool NavGeometry::bounds(glm::vec3& min, glm::vec3& max) const {
  if (empty()) return false;
  min = glm::vec3(1e30f);
  max = glm::vec3(-1e30f);
  for (std::size_t i = 0; i + 2 < verts_.size(); i += 3) {
    const glm::vec3 p(verts_[i], verts_[i + 1], verts_[i + 2]);
    min = glm::min(min, p);
    max = glm::max(max, p);
  }
  for (const Block& b : blocks_) {
    min = glm::min(min, b.min);
    max = glm::max(max, b.max);
  }
  return true;
}

// Starting at 1 gives a length of 0 for an empty list or a single corner.
float pathLength(const std::vector<glm::vec3>& corners) {
  float len = 0;
  for (std::size_t i = 1; i < corners.size(); ++i) len += glm::distance(corners[i - 1], corners[i]);
  return len;
}

std::unique_ptr<NavMesh> NavMesh::build(const NavGeometry& g, const NavBuildSettings& s, std::string& error) {
  error.clear();
  if (std::string why = settingsProblem(s); !why.empty()) {
    error = why;
    return nullptr;
  }
  if (g.empty()) {
    error = "no static colliders to build on";
    return nullptr;
  }

  rcConfig cfg{};
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.agentSlope;
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / s.cellHeight));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / s.cellHeight));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
  cfg.maxEdgeLen = static_cast<int>(12 / s.cellSize);
  cfg.maxSimplificationError = 1.3f;
  // Islands under 2 m² go; regions under 10 m² join a neighbour.
  cfg.minRegionArea = std::max(1, static_cast<int>(2 / (s.cellSize * s.cellSize)));
  cfg.mergeRegionArea = std::max(1, static_cast<int>(10 / (s.cellSize * s.cellSize)));
  cfg.maxVertsPerPoly = 6;
  glm::vec3 lo, hi;
  g.bounds(lo, hi);
  if (s.clip) {
    lo = glm::max(lo, s.clipMin);
    hi = glm::min(hi, s.clipMax);
    if (lo.x >= hi.x || lo.y >= hi.y || lo.z >= hi.z) {
      error = "no static colliders inside the build volume";
      return nullptr;
    }
  }
  for (int k = 0; k < 3; ++k) {
    cfg.bmin[k] = lo[k];
    cfg.bmax[k] = hi[k];
  }
  // Counted in doubles first: a ground of 5e9 m has more cells than an int holds.
  const double across = std::ceil((static_cast<double>(hi.x) - lo.x) / cfg.cs);
  const double along = std::ceil((static_cast<double>(hi.z) - lo.z) / cfg.cs);
  if (!(across * along <= kMaxCells)) {
    error = "the ground spans " + numText(hi.x - lo.x) + " x " + numText(hi.z - lo.z) + " m, a grid of " +
            numText(across) + " x " + numText(along) + " cells at cellSize " + numText(cfg.cs) + ", more than " +
            numText(kMaxCells) + "; raise cellSize";
    return nullptr;
  }
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  if (cfg.width <= 0 || cfg.height <= 0) {
    error = "a grid of " + std::to_string(cfg.width) + " x " + std::to_string(cfg.height) + " cells has no room to walk";
    return nullptr;
  }

  BuildContext ctx;
  Scratch w;
  auto fail = [&](const char* step) {
    error = std::string(step) + " failed";
    if (!ctx.last.empty()) error += ": " + ctx.last;
    return nullptr;
  };

  w.solid = rcAllocHeightfield();
  if (!w.solid || !rcCreateHeightfield(&ctx, *w.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return fail("the height field");
  std::vector<unsigned char> areas(static_cast<std::size_t>(g.triangleCount()), 0);
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, g.vertices().data(), g.vertexCount(),
                          g.triangles().data(), g.triangleCount(), areas.data());
  if (g.triangleCount() > 0 &&
      !rcRasterizeTriangles(&ctx, g.vertices().data(), g.vertexCount(), g.triangles().data(), areas.data(),
                            g.triangleCount(), *w.solid, cfg.walkableClimb))
    return fail("rasterising the colliders");
  // A block fills the cells it covers from its bottom to its walkable top.
  for (const NavGeometry::Block& b : g.blocks()) {
    // Within a cell of the grid before it becomes an int: a block may reach far beyond it.
    auto cell = [&](float v, int k, float size) {
      const float extent = static_cast<float>(k == 1 ? RC_SPAN_MAX_HEIGHT : std::max(cfg.width, cfg.height));
      return std::clamp((v - cfg.bmin[k]) / size, -1.0f, extent + 1.0f);
    };
    const int x0 = std::max(0, static_cast<int>(std::floor(cell(b.min.x, 0, cfg.cs))));
    const int x1 = std::min(cfg.width - 1, static_cast<int>(std::ceil(cell(b.max.x, 0, cfg.cs))) - 1);
    const int z0 = std::max(0, static_cast<int>(std::floor(cell(b.min.z, 2, cfg.cs))));
    const int z1 = std::min(cfg.height - 1, static_cast<int>(std::ceil(cell(b.max.z, 2, cfg.cs))) - 1);
    const bool cutOff = b.max.y > cfg.bmax[1];
    if (b.min.y > cfg.bmax[1] || b.max.y < cfg.bmin[1]) continue;
    const float topY = std::min(b.max.y, cfg.bmax[1]);
    const int top = std::clamp(static_cast<int>(std::ceil(cell(topY, 1, cfg.ch))), 0, RC_SPAN_MAX_HEIGHT);
    const int bottom = std::clamp(static_cast<int>(std::floor(cell(b.min.y, 1, cfg.ch))), 0, top);
    const unsigned char area = s.agentSlope > 0 && !cutOff ? RC_WALKABLE_AREA : RC_NULL_AREA;
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x)
        if (!rcAddSpan(&ctx, *w.solid, x, z, static_cast<unsigned short>(bottom), static_cast<unsigned short>(top),
                       area, cfg.walkableClimb))
          return fail("filling the blocks");
  }
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *w.solid);
  // No ledge filter: the erosion below already keeps agents a radius from
  // any drop higher than a step, which is all the ledge pass would add here.
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *w.solid);

  w.compact = rcAllocCompactHeightfield();
  if (!w.compact || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *w.solid, *w.compact))
    return fail("the compact height field");
  // Before the erosion, so agents keep a radius from the water's edge as from a wall's.
  for (const NavGeometry::Block& b : g.unwalkable()) {
    // A little below the volume too: the floor it stands on is its own.
    const float lo[3] = {b.min.x, b.min.y - 0.5f, b.min.z}, hi[3] = {b.max.x, b.max.y, b.max.z};
    rcMarkBoxArea(&ctx, lo, hi, RC_NULL_AREA, *w.compact);
  }
  if (cfg.walkableRadius == 1) nav::erodeOneCell(*w.compact);
  else if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *w.compact)) return fail("eroding by the agent radius");
  // Monotone regions skip the distance field and the watershed: several times
  // cheaper, and the funnel still finds the shortest way through the polygons.
  if (!rcBuildRegionsMonotone(&ctx, *w.compact, 0, cfg.minRegionArea, cfg.mergeRegionArea))
    return fail("the regions");
  w.contours = rcAllocContourSet();
  if (!w.contours || !rcBuildContours(&ctx, *w.compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *w.contours))
    return fail("the contours");
  w.poly = rcAllocPolyMesh();
  if (!w.poly || !rcBuildPolyMesh(&ctx, *w.contours, cfg.maxVertsPerPoly, *w.poly)) return fail("the polygons");
  if (w.poly->npolys == 0) {
    error = "no walkable ground for an agent of radius " + numText(s.agentRadius) + " and height " +
            numText(s.agentHeight);
    return nullptr;
  }
  for (int i = 0; i < w.poly->npolys; ++i)
    w.poly->flags[i] = w.poly->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;

  dtNavMeshCreateParams p{};
  p.verts = w.poly->verts;
  p.vertCount = w.poly->nverts;
  p.polys = w.poly->polys;
  p.polyAreas = w.poly->areas;
  p.polyFlags = w.poly->flags;
  p.polyCount = w.poly->npolys;
  p.nvp = w.poly->nvp;
  // No detail mesh: Detour then takes each polygon's own plane for heights,
  // true for the flat floors and straight ramps levels are made of.
  p.walkableHeight = s.agentHeight;
  p.walkableRadius = s.agentRadius;
  p.walkableClimb = s.agentClimb;
  std::memcpy(p.bmin, w.poly->bmin, sizeof p.bmin);
  std::memcpy(p.bmax, w.poly->bmax, sizeof p.bmax);
  p.cs = cfg.cs;
  p.ch = cfg.ch;
  p.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&p, &data, &size)) {
    error = "the Detour mesh data failed (too many vertices per tile? raise cellSize)";
    return nullptr;
  }

  std::unique_ptr<NavMesh> nm(new NavMesh());
  nm->settings_ = s;
  nm->mesh_ = dtAllocNavMesh();
  if (!nm->mesh_ || dtStatusFailed(nm->mesh_->init(data, size, DT_TILE_FREE_DATA))) {
    dtFree(data);  // a mesh that failed to start never took the data
    error = "the Detour mesh failed to start";
    return nullptr;
  }
  nm->query_ = dtAllocNavMeshQuery();
  if (!nm->query_ || dtStatusFailed(nm->query_->init(nm->mesh_, 2048))) {
    error = "the Detour query failed to start";
    return nullptr;
  }
  nm->filter_ = std::make_unique<dtQueryFilter>();
  nm->filter_->setIncludeFlags(kWalkFlag);
  nm->filter_->setExcludeFlags(0);
  // Near enough to count as on the mesh: a body's middle above its feet, not a ledge overhead.
  nm->searchExtents = {2 * s.agentRadius + 0.5f, 0.75f * s.agentHeight, 2 * s.agentRadius + 0.5f};
  return nm;
}

// The query points into the mesh, so it goes first. Both calls accept null, which a NavMesh that
// build gave up on relies on.
NavMesh::~NavMesh() {
  dtFreeNavMeshQuery(query_);
  dtFreeNavMesh(mesh_);
}

int NavMesh::polygonCount() const {
  int n = 0;
  const dtNavMesh* m = mesh_;
  for (int i = 0; i < m->getMaxTiles(); ++i)
    if (const dtMeshTile* t = m->getTile(i); t && t->header) n += t->header->polyCount;
  return n;
}

// Detour can succeed with a reference of 0 when nothing lies in the search box, so both are
// tested. The outputs are written only on success.
bool NavMesh::nearest(glm::vec3 p, glm::vec3& onMesh, unsigned int* polyRef) const {
  dtPolyRef ref = 0;
  float out[3];
  if (dtStatusFailed(query_->findNearestPoly(&p.x, &searchExtents.x, filter_.get(), &ref, out)) || ref == 0)
    return false;
  onMesh = {out[0], out[1], out[2]};
  if (polyRef) *polyRef = ref;
  return true;
}

// Snaps both ends to the mesh, finds the chain of polygons between them, then pulls it tight into
// corners. corners is empty whenever this returns false. The search uses nodes kept in the query,
// so despite the const, calls on one NavMesh must not overlap.
bool NavMesh::findPath(glm::vec3 from, glm::vec3 to, std::vector<glm::vec3>& corners) const {
  corners.clear();
  dtPolyRef startRef = 0, endRef = 0;
  float start[3], end[3];
  if (dtStatusFailed(query_->findNearestPoly(&from.x, &searchExtents.x, filter_.get(), &startRef, start)) ||
      startRef == 0)
    return false;
  if (dtStatusFailed(query_->findNearestPoly(&to.x, &searchExtents.x, filter_.get(), &endRef, end)) || endRef == 0)
    return false;
  dtPolyRef polys[kMaxPathPolys];
  int count = 0;
  // A chain longer than kMaxPathPolys is cut short; the test of the last polygon below refuses
  // that as well.
  const dtStatus st = query_->findPath(startRef, endRef, start, end, filter_.get(), polys, &count, kMaxPathPolys);
  // A partial path ends somewhere else: for an agent that is no path at all.
  if (dtStatusFailed(st) || dtStatusDetail(st, DT_PARTIAL_RESULT) || count == 0 || polys[count - 1] != endRef)
    return false;
  float straight[kMaxPathPolys * 3];
  int n = 0;
  if (dtStatusFailed(query_->findStraightPath(start, end, polys, count, straight, nullptr, nullptr, &n,
                                              kMaxPathPolys)))
    return false;
  // The first and last corners are the snapped ends, so they can differ from from and to.
  corners.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) corners.emplace_back(straight[3 * i], straight[3 * i + 1], straight[3 * i + 2]);
  return true;
}

}  // namespace ht
