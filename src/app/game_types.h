#pragma once

namespace ht {
// Every component type the content may name, platform and game alike.
void registerGameTypes();
}
