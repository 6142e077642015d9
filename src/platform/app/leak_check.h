#pragma once
// Leak checks in the sanitizer build. Mesa's GL drivers leak a few blocks and
// are unloaded before the check at exit, so their frames have no names a
// suppression could match: a process that has opened a GL context skips the
// leak check, and every other process (headless runs, most tests, the
// fuzzers) keeps it. Nothing happens in other builds.
namespace ht {

void glDriversLoaded();

}  // namespace ht
