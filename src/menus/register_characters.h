#pragma once

namespace ht {

// Adds the character selection components to the reflection table; safe to call again.
void registerCharacterTypes();

}  // namespace ht
