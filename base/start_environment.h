#pragma once
// The environment the process was started with, kept for the programs it starts: the host
// sets variables for its own engine and display (engine switches, no GL), and a browser or
// viewer started from here must not run with them.

namespace qm {

// Keeps a copy of the current environment. Called once on the main thread before the process
// changes its environment and before other threads start; later calls keep the first copy.
void keep_start_environment();

// The kept environment as a null-ended vector for posix_spawn and exec, or the current one
// when none was kept. Any thread; valid for the life of the process.
char* const* start_environment();

}  // namespace qm
