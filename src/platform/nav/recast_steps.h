#pragma once
// Recast steps done our own way where the levels allow a cheaper route to
// exactly Recast's result. Kept apart so tests can hold them against Recast.
struct rcCompactHeightfield;

namespace ht::nav {

// Recast's erosion for an agent radius of one cell: Recast's distance field
// then keeps every span not on the edge of the walkable area, so only the
// edge needs finding, in one pass instead of three.
void erodeOneCell(rcCompactHeightfield& chf);

}  // namespace ht::nav
