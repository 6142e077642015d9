#pragma once
// What differs between running on a machine and in a browser page.
#include <functional>

namespace ht::port {

// Plays frames: step() once a frame until it returns false, then finish(),
// whose value is the exit status. On a machine this loops and returns that
// status. In a browser each step is a callback of the page's frame timer, so
// the page stays responsive; the call never returns, and the program exits
// with the status when the frames end.
int runFrames(std::function<bool()> step, std::function<int()> finish);

// The files of the save folder changed (a save just finished). A browser keeps
// the folder in memory and writes it back to its persistent store here.
void savesChanged();

}  // namespace ht::port
