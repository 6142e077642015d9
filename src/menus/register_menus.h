#pragma once

namespace ht {

// Adds the menu and scene-flow components to the reflection table; safe to call again.
void registerMenuTypes();

}  // namespace ht
