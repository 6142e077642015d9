/*
 * Declares the call that makes the world components known by name.
 */
#pragma once

namespace ht {
void registerWorldTypes();
}
