#pragma once
// The services a run installs for its scene: the current app, input, touches,
// pointer, preferences and scheduler, the screen, the adverts, the sound and
// the settings.

namespace ht {

// Puts every one of them back as a process starts, so whatever comes next (a
// run, a test) finds none of the last one's state.
void resetServices();

}  // namespace ht
