/*
 * Declares the call that registers the advert components; repeat calls add nothing.
 */
#pragma once

namespace ht {
void registerAdsTypes();
}
