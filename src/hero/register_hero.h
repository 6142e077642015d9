/*
 * Declares the call that registers the hero's component types; repeated calls change nothing.
 */
#pragma once

namespace ht {
void registerHeroTypes();
}
