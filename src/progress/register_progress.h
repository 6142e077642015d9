#pragma once

namespace ht {

// Adds the progress and level-play components to the reflection table; safe to call again.
void registerProgressTypes();

}  // namespace ht
