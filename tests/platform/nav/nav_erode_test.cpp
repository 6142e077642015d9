// The one-cell erosion the mesh build uses in place of Recast's distance
// field must clear exactly the spans Recast's own erosion clears.
#include <memory>
#include <vector>

#include <Recast.h>
#include <gtest/gtest.h>

#include "platform/nav/recast_steps.h"
#include "test_support.h"

namespace ht::test {
namespace {

// Checks the mesh build's one-cell erosion against Recast's own at radius 1. A layout is a list of
// boxes in cells and voxel heights, which compactOf rasterises into a heightfield, filters and
// compacts. The test builds each layout twice, because both erosions write into the field's areas,
// and runs one on each copy. Equal input gives equal span order, so index i names the same span in
// both.
struct Column {
  int x0, z0, x1, z1;  // cells, inclusive
  int bottom, top;     // voxel heights
  unsigned char area = RC_WALKABLE_AREA;
};

struct ErodeCase {
  std::string name;
  std::vector<Column> columns;
};

constexpr int kGrid = 24;
constexpr int kWalkHeight = 9, kClimb = 2;

struct Compact {
  rcCompactHeightfield* chf = rcAllocCompactHeightfield();
  ~Compact() { rcFreeCompactHeightfield(chf); }
};

std::unique_ptr<Compact> compactOf(const std::vector<Column>& columns) {
  rcContext ctx(false);
  rcHeightfield* hf = rcAllocHeightfield();
  const float bmin[3] = {0, 0, 0}, bmax[3] = {kGrid * 0.5f, 20, kGrid * 0.5f};
  EXPECT_TRUE(rcCreateHeightfield(&ctx, *hf, kGrid, kGrid, bmin, bmax, 0.5f, 0.2f));
  for (const Column& c : columns)
    for (int z = c.z0; z <= c.z1; ++z)
      for (int x = c.x0; x <= c.x1; ++x)
        EXPECT_TRUE(rcAddSpan(&ctx, *hf, x, z, static_cast<unsigned short>(c.bottom),
                              static_cast<unsigned short>(c.top), c.area, kClimb));
  // This pass can turn a low unwalkable span walkable again, so it comes before the headroom pass,
  // which then clears spans with less than 9 voxels above them.
  rcFilterLowHangingWalkableObstacles(&ctx, kClimb, *hf);
  rcFilterWalkableLowHeightSpans(&ctx, kWalkHeight, *hf);
  auto out = std::make_unique<Compact>();
  EXPECT_TRUE(rcBuildCompactHeightfield(&ctx, kWalkHeight, kClimb, *hf, *out->chf));
  rcFreeHeightField(hf);
  return out;
}

class ErodeOneCellTest : public testing::TestWithParam<ErodeCase> {};

TEST_P(ErodeOneCellTest, ClearsTheSameSpansAsRecast) {
  auto ours = compactOf(GetParam().columns);
  auto recast = compactOf(GetParam().columns);
  const int n = ours->chf->spanCount;
  ASSERT_GT(n, 0);
  ASSERT_EQ(n, recast->chf->spanCount);
  rcContext ctx(false);
  ASSERT_TRUE(rcErodeWalkableArea(&ctx, 1, *recast->chf));
  nav::erodeOneCell(*ours->chf);
  int kept = 0, differ = 0;
  for (int i = 0; i < n; ++i) {
    // Counted so that a layout eroded to nothing cannot pass as agreement.
    kept += recast->chf->areas[i] != RC_NULL_AREA;
    differ += ours->chf->areas[i] != recast->chf->areas[i];
  }
  EXPECT_EQ(differ, 0) << "of " << n << " spans";
  EXPECT_GT(kept, 0) << "the layout keeps some walkable ground";
}

const Column kFloor{0, 0, kGrid - 1, kGrid - 1, 0, 5};

// The steps rise 5, 7, 9, each by the climb limit of 2, but the 9 also borders floor at 5, a drop
// of 4 that makes an edge. The slab leaves 16 - 5 = 11 voxels of room, more than the 9 needed. Of
// the strips only the three-wide one has an inside: x = 9, z = 2 to 19, so 18 spans stay.
INSTANTIATE_TEST_SUITE_P(
    Nav, ErodeOneCellTest,
    testing::Values(
        ErodeCase{"OpenFloorLosesItsRim", {kFloor}},
        ErodeCase{"PillarsAndAHole",
                  {{0, 0, 9, kGrid - 1, 0, 5}, {12, 0, kGrid - 1, kGrid - 1, 0, 5}, {4, 4, 5, 5, 0, 40},
                   {16, 10, 16, 10, 0, 40}}},
        ErodeCase{"StepsUpAndALedgeTooHighToClimb",
                  {kFloor, {4, 4, 8, 8, 0, 7}, {9, 4, 12, 8, 0, 9}, {15, 15, 20, 20, 0, 15}}},
        ErodeCase{"ASlabOverheadWithRoomUnderIt", {kFloor, {6, 6, 17, 17, 16, 18}}},
        ErodeCase{"StripsOneTwoAndThreeCellsWide",
                  {{1, 1, 1, 20, 0, 5}, {4, 1, 5, 20, 0, 5}, {8, 1, 10, 20, 0, 5}}},
        ErodeCase{"UnwalkableTopsAmongTheFloor",
                  {kFloor, {3, 3, 10, 6, 0, 12, RC_NULL_AREA}, {14, 2, 14, 21, 0, 30, RC_NULL_AREA}}}),
    CaseName());

}  // namespace
}  // namespace ht::test
